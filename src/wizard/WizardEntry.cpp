/*
 * Decides whether the wizard may start. The parser splits the parent's single argument and accepts
 * it only as a whole; a refused command line keeps the default numbers and path. Acquire tests
 * three named locks in turn with short-lived probes, then takes and keeps the wizard's own,
 * answering with an empty text or the message to show.
 */
#include "wizard/WizardEntry.h"

#include <QDebug>

#include <array>

namespace {

bool wholeNumber(const QString& text, qint64 max, qint64& value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // toLongLong alone would also accept a sign such as "+5"; here only the digits 0 to 9 pass.
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return false;  // no sign: a negative number is refused as well
    }
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v > max)
        return false;
    value = v;
    return true;
}

} // namespace

TWizardCommandLine fnParseWizardCommandLine(const QStringList& args)
{
    TWizardCommandLine r;
    if (args.isEmpty())
        return r;
    // From here every early return is a refusal; Valid is set again only after all four parts have
    // passed.
    r.Valid = false;
    if (args.size() != 1)
        return r;
    const QString& a = args.first();
    // For "12,1024,3,/tmp/a,b.xml" the commas are at 2, 7 and 9, and the path is "/tmp/a,b.xml". A
    // missing comma passes -1 on, so testing c3 covers all three.
    const qsizetype c1 = a.indexOf(u',');
    const qsizetype c2 = c1 < 0 ? -1 : a.indexOf(u',', c1 + 1);
    const qsizetype c3 = c2 < 0 ? -1 : a.indexOf(u',', c2 + 1);
    if (c3 < 0)
        return r;
    qint64 handle = 0, message = 0, function = 0;
    // The limits match the field types, so the casts below lose nothing.
    if (!wholeNumber(a.left(c1), 0xFFFFFFFFLL, handle) || handle == 0
        || !wholeNumber(a.mid(c1 + 1, c2 - c1 - 1), 0x7FFFFFFFLL, message)
        || !wholeNumber(a.mid(c2 + 1, c3 - c2 - 1), 0x7FFFFFFFLL, function))
        return r;
    const QString path = a.mid(c3 + 1);
    if (path.trimmed().isEmpty())
        return r;
    r.PHandle = static_cast<uint32_t>(handle);
    r.MessageID = static_cast<int32_t>(message);
    r.FunctionID = static_cast<int32_t>(function);
    r.ExpFilePath = path;
    r.Valid = true;
    return r;
}

QString fnInvalidArgumentsMessage()
{
    return QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
}

bool fnNamedLockHeld(const QString& name)
{
    platform::NamedLock probe(name);
    if (probe.tryAcquire() != platform::NamedLock::State::Held)
        return true;
    probe.unlock();
    return false;
}

QString fnLockFailedMessage()
{
    return QStringLiteral("起動状態の確認に使うロックファイルを開くことができませんでした。\r"
                          "ロックファイルのフォルダの所有者と権限を確認して下さい。");
}

QString TWizardInstance::Acquire()
{
    // rules[2] is used again below, so the wizard's own entry has to stay third.
    static const std::array<std::pair<const char*, const char*>, 3> rules{{
        {"PELMORA000", "Fenmor財務が起動しています。同時に起動することは出来ません。"},
        {"PELMORA2_TOOLS", "Fenmor財務ツールが起動しています。同時に起動することは出来ません。"},
        {"SORVEL_RENDO", "アプリケーションは既に起動しています。"},
    }};
    if (Holds())
        return QString();
    // A lock that cannot even be opened is reported as such, never as a
    // program that runs.
    for (const auto& [name, message] : rules) {
        // The probe is destroyed at the end of each turn, so the test of "SORVEL_RENDO" is over
        // before FOwn tries the same name.
        platform::NamedLock probe(QString::fromLatin1(name));
        switch (probe.tryAcquire()) {
        case platform::NamedLock::State::Held:
            break;
        case platform::NamedLock::State::Busy:
            return QString::fromUtf8(message);
        case platform::NamedLock::State::Failed:
            qWarning().noquote() << "start-up lock:" << probe.errorString();
            return fnLockFailedMessage();
        }
    }
    FOwn = std::make_unique<platform::NamedLock>(QStringLiteral("SORVEL_RENDO"));
    switch (FOwn->tryAcquire()) {
    case platform::NamedLock::State::Held:
        return QString();
    case platform::NamedLock::State::Busy:
        // Another copy took it between the test and now.
        FOwn.reset();
        return QString::fromUtf8(rules[2].second);
    case platform::NamedLock::State::Failed:
        break;
    }
    qWarning().noquote() << "start-up lock:" << FOwn->errorString();
    FOwn.reset();
    return fnLockFailedMessage();
}
