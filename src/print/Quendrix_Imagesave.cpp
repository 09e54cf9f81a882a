#include "print/Quendrix_Imagesave.h"
#include "platform/core/FileAccess.h"

#include "print/QuendrixInterpreter.h"
#include "print/QuendrixServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

QStringList readRawLines(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = !path.isEmpty() && f.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    QString t = QdrDecodeText(f.readAll());
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Copies source over target (an older copy is replaced); logs a failure.
bool copyOver(const QString& source, const QString& target)
{
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return true;
    QFile::remove(target);
    if (QFile::copy(source, target)) {
        platform::GiveNewAccess(target);
        return true;
    }
    WritePrintErrorLog(QStringLiteral("PREVIEW.Text作成:%1 -> %2").arg(source, target));
    return false;
}

int headerInt(const QString& value, int fallback)
{
    bool ok = false;
    const int v = value.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

TQdrColor headerColour(const QString& value)
{
    const QString t = value.trimmed();
    bool ok = false;
    if (t.startsWith(u'$')) {
        const uint v = t.mid(1).toUInt(&ok, 16);
        return ok ? TQdrColor(v) : 0;
    }
    const int v = t.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

bool SaveQdrPreview(const QString& dataFile, const QString& formFile, const QString& qdrPath, QString* error)
{
    bool ok = false;
    const QStringList lines = readRawLines(dataFile, &ok);
    if (!ok) {
        if (error)
            *error = QStringLiteral("<%1> が見つかりません。").arg(dataFile);
        return false;
    }
    const QFileInfo target(qdrPath);
    const QDir folder = target.absoluteDir();
    const QString base = target.completeBaseName();
    const QString form = formFile.trimmed();
    const QString formCopy = folder.filePath(base + QStringLiteral(".qdf"));

    QStringList out;
    out.reserve(lines.size());
    int subForms = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (i < 26 && line.startsWith(QStringLiteral("*FORMFILE="))) {
            out << QStringLiteral("*FORMFILE=") + (form.isEmpty() ? QString() : formCopy);
            continue;
        }
        QStringList f = line.split(u';');
        const QString cmd = f.value(0).trimmed().toUpper();
        if (cmd == u"FORM" && f.size() > 1 && !f[1].trimmed().isEmpty()) {
            const QString copy = folder.filePath(QStringLiteral("%1_FORMAT-%2.qdf").arg(base).arg(++subForms));
            if (copyOver(f[1].trimmed(), copy))
                f[1] = copy;
            out << f.join(u';');
        } else if (cmd == u"IMAGE" && f.size() > 5 && !f[5].trimmed().isEmpty()) {
            const QString source = f[5].trimmed();
            const QString copy = folder.filePath(base + u'_' + QFileInfo(source).fileName());
            if (copyOver(source, copy))
                f[5] = copy;
            out << f.join(u';');
        } else {
            // A chart has no host to save it from here: its line stays and draws nothing.
            out << line;
        }
    }
    if (!form.isEmpty())
        copyOver(form, formCopy);

    QSaveFile file(qdrPath);
    if (!platform::OpenForWriting(file)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    for (const QString& l : out)
        bytes += l.toUtf8() + "\r\n";
    file.write(bytes);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool ReadQdrHeader(const QString& path, TQdrSavedHeader& h)
{
    bool ok = false;
    const QStringList lines = readRawLines(path, &ok);
    if (!ok || !lines.value(0).startsWith(QStringLiteral("*QUENDRIX*")))
        return false;
    h = TQdrSavedHeader();
    for (int i = 1; i < std::min<qsizetype>(26, lines.size()); ++i) {
        const QString& l = lines[i];
        const qsizetype eq = l.indexOf(u'=');
        if (!l.startsWith(u'*') || eq < 0)
            continue;
        const QString key = l.mid(1, eq - 1).toUpper();
        const QString value = l.mid(eq + 1);
        if (key == u"FORMFILE")
            h.FormFile = value.trimmed();
        else if (key == u"PAPERSIZE")
            h.PaperSize = headerInt(value, 9);
        else if (key == u"OUTPUTPAPER")
            h.OutPutPaper = headerInt(value, 9);
        else if (key == u"ORIENTATION")
            h.Orientation = headerInt(value, 0);
        else if (key == u"TOPMARGIN")
            h.TopMargin = headerInt(value, 0);
        else if (key == u"LEFTMARGIN")
            h.LeftMargin = headerInt(value, 0);
        else if (key == u"NETC1")
            h.NetColor1 = headerColour(value);
        else if (key == u"NETC2")
            h.NetColor2 = headerColour(value);
        else if (key == u"USERC1")
            h.UserColor1 = headerColour(value);
        else if (key == u"USERC2")
            h.UserColor2 = headerColour(value);
        else if (key == u"FORMPRINT")
            h.FormPrint = value.trimmed().toUpper() == u"TRUE";
    }
    return true;
}
