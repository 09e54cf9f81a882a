#include "print/Quendrix_Imagesave.h"

#include "platform/core/FileAccess.h"
#include "platform/os/FileOps.h"
#include "print/QuendrixInterpreter.h"
#include "print/QuendrixPictureFile.h"
#include "print/QuendrixServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <algorithm>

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

// Copies a file the print data names into the saved preview's folder as
// `name`; false when it is not copied (the failure logged).
// The source is read only when it is a regular file of a picture's size at
// most (a device or a pipe named there is refused without waiting); the copy
// stays inside the folder (no separator, no link out) and replaces an older
// copy only once it is whole, so a source that is that older copy under
// another name is never lost.
bool copyInto(const QString& source, const QDir& folder, const QString& name)
{
    QString why;
    const QString target = platform::fileops::pathInside(folder.absolutePath(), name, &why);
    QByteArray bytes;
    if (!target.isEmpty() && QdrReadPictureFile(source, kQdrMaxPictureBytes, bytes, &why)) {
        QSaveFile out(target);
        if (platform::OpenForWriting(out) && out.write(bytes) == bytes.size() && out.commit())
            return true;
        why = out.errorString();
    }
    WritePrintErrorLog(QStringLiteral("PREVIEW.Text作成:%1 -> %2 %3").arg(source, name, why));
    return false;
}

// The last part of a name the print data gives, "/" or "\\" (a file written
// elsewhere) separating the parts.
QString lastPart(const QString& name)
{
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(cut + 1);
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
    const QString formName = base + QStringLiteral(".qdf");

    QStringList out;
    out.reserve(lines.size());
    int subForms = 0;
    // The copies' names in use: a picture whose file name another picture
    // or a sub-form copy has taken (or may take) gets a number. A picture
    // shown again (a logo on every page) is copied once.
    QSet<QString> used{formName};
    QHash<QString, QString> pictures;   // source -> copy's path, empty when not copied
    const QString subFormPrefix = base + QStringLiteral("_FORMAT-");
    auto taken = [&](const QString& name) {
        if (used.contains(name))
            return true;
        if (!name.startsWith(subFormPrefix) || !name.endsWith(QStringLiteral(".qdf")))
            return false;
        bool number = false;
        name.mid(subFormPrefix.size(), name.size() - subFormPrefix.size() - 4).toUInt(&number);
        return number;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (i < 26 && line.startsWith(QStringLiteral("*FORMFILE="))) {
            out << QStringLiteral("*FORMFILE=") + (form.isEmpty() ? QString() : folder.filePath(formName));
            continue;
        }
        QStringList f = line.split(u';');
        const QString cmd = f.value(0).trimmed().toUpper();
        if (cmd == u"FORM" && f.size() > 1 && !f[1].trimmed().isEmpty()) {
            const QString name = QStringLiteral("%1_FORMAT-%2.qdf").arg(base).arg(++subForms);
            used.insert(name);
            if (copyInto(f[1].trimmed(), folder, name))
                f[1] = folder.filePath(name);
            out << f.join(u';');
        } else if (cmd == u"IMAGE" && f.size() > 5 && !f[5].trimmed().isEmpty()) {
            const QString source = f[5].trimmed();
            if (!pictures.contains(source)) {
                const QFileInfo leaf(lastPart(source));
                QString name = base + u'_' + leaf.fileName();
                for (int n = 2; taken(name); ++n)
                    name = QStringLiteral("%1_%2-%3%4").arg(base, leaf.completeBaseName()).arg(n).arg(
                        leaf.suffix().isEmpty() ? QString() : u'.' + leaf.suffix());
                used.insert(name);
                pictures.insert(source, copyInto(source, folder, name) ? folder.filePath(name) : QString());
            }
            if (const QString copy = pictures.value(source); !copy.isEmpty())
                f[5] = copy;
            out << f.join(u';');
        } else {
            // A chart has no host to save it from here: its line stays and draws nothing.
            out << line;
        }
    }
    if (!form.isEmpty())
        copyInto(form, folder, formName);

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
