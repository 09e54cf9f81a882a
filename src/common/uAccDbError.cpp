#include "common/uAccDbError.h"
#include "common/uAccDataFileCopy.h"
#include "common/uAccErrDatabase.h"
#include "platform/core/FileAccess.h"
#include "platform/db/DbFileCopy.h"
#include "platform/db/EnginePath.h"

#include "common/TextCipher.h"
#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccRecord.h"

#include "platform/core/Currency.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/ServerSilence.h"
#include "platform/db/IBError.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/SaveFile.h"
#include "platform/os/FileOps.h"
#include "platform/os/Folders.h"
#include "platform/text/Codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <exception>
#include <new>
#include <vector>

Q_LOGGING_CATEGORY(lcAccDbError, "nv.common.error")

namespace {

const QString CRLF = QStringLiteral("\r\n");

const QString TerminateEnding = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）\r"
    "アプリケーションが終了しましたら再起動して下さい。\r");

const QString NetworkLostMessage = QStringLiteral(
    "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。")
    + TerminateEnding;

const QString StandAloneNote = QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

// The databases named by TErrDatabaseScope on this thread, innermost last.
thread_local QStringList tErrDatabases;

QString openDataSetName()
{
    if (!tErrDatabases.isEmpty())
        return tErrDatabases.last();
    const TIBDatabase* db = AccDbLink().IBDatabaseDAT;
    return db ? db->DatabaseName : QString();
}

// The database the error concerns as the client attached to it ("host/port:
// path" on a server, the path when opened directly); the server alone when no
// data set is open. The attach name already holds the host: it is not added
// a second time.
QString loggedDatabaseName()
{
    const QString name = openDataSetName();
    return name.isEmpty() ? SystemDef.SERVERNAME : name;
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

// A log line never spans lines: line breaks inside a field (a server message
// often has several lines) become blanks.
QString oneLine(QString text)
{
    text.replace(CRLF, QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QByteArray ansiLines(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += platform::encodeText(QString(line + CRLF), platform::TextEncoding::ShiftJis);
    return bytes;
}

void reportLogFailure(const QString& file, const QString& reason)
{
    const QByteArray text = QStringLiteral("error log %1 not written: %2").arg(file, reason).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
}

// A log folder that is not set names no place to write to (never the root).
bool folderSet(const QString& folder, const QString& what)
{
    if (!folder.trimmed().isEmpty())
        return true;
    reportLogFailure(what, QStringLiteral("its folder is not set"));
    return false;
}

// Appends the lines to the file (created when missing). False on failure.
bool appendLines(const QString& file, const QStringList& lines)
{
    QFile f(file);
    const bool made = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        reportLogFailure(file, f.errorString());
        return false;
    }
    // A log names taxpayers: a new one is nobody else's, whatever the umask.
    if (made)
        platform::GiveNewAccess(static_cast<int>(f.handle()));
    const QByteArray bytes = ansiLines(lines);
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        reportLogFailure(file, f.errorString());
        return false;
    }
    return true;
}

// Replaces the whole file with the lines. False on failure.
bool rewriteLines(const QString& file, const QStringList& lines)
{
    QString error;
    if (!platform::SaveFileWhole(file, ansiLines(lines), &error)) {
        reportLogFailure(file, error);
        return false;
    }
    return true;
}

// Splits a text into lines as a string list takes it: CR LF, CR or LF end a
// line; a break at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << cur;
            cur.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        lines << cur;
    return lines;
}

bool isDriveRootText(const QString& path)
{
    if (path.size() != 2 && path.size() != 3)
        return false;
    const QChar letter = path.at(0).toUpper();
    if (letter < u'A' || letter > u'Z' || path.at(1) != u':')
        return false;
    return path.size() == 2 || path.at(2) == u'\\';
}

bool hasWildcard(const QString& name)
{
    return name.contains(u'*') || name.contains(u'?');
}

// One source of a copy or move into `destination` (shell semantics: an
// existing folder receives the source inside it).
bool copyMoveOne(const QString& source, const QString& destination, bool move, QString* error, QStringList* skipped)
{
    QString target = destination;
    const QFileInfo di(destination);
    if (di.isDir())
        target = joinPath(destination, QFileInfo(source).fileName());
    else
        QDir().mkpath(di.absolutePath());
    // A database is copied under the engine's backup lock, never torn.
    // (A link is judged by the guarded copy: never read as a database.)
    if (!move && !QFileInfo(source).isSymLink() && QFileInfo(source).isFile() && platform::IsDatabaseFile(source)) {
        if (platform::fileops::isDangerousPath(target)) {
            if (error)
                *error = QStringLiteral("%1 is no place to copy to").arg(target);
            return false;
        }
        return fnCopyDataSetFile(source, target, error);
    }
    return move ? platform::fileops::movePath(source, target, true, error)
                : platform::fileops::copyPath(source, target, true, error, skipped);
}

} // namespace

TErrDatabaseScope::TErrDatabaseScope(const QString& database)
{
    tErrDatabases.append(database);
}

TErrDatabaseScope::~TErrDatabaseScope()
{
    tErrDatabases.removeLast();
}

void pcErrFbAccess(const EIBError& error, const QString& tag, const QString& message, bool /*reconnect*/)
{
    if (DBErrorAbort)
        return;

    const QString explanation = fnGetFbErrorText(error.IBErrorCode(), error.SQLCode());

    const QString context = QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
        .arg(nowText(), SystemDef.PCNAME, QString::number(SystemDef.OPCODE),
             QStringLiteral("Serial=") + SystemDef.SERIAL,
             QStringLiteral("AppVer=") + SystemDef.AppVersion,
             QStringLiteral("DBName=") + loggedDatabaseName(),
             QStringLiteral("DataVer=") + LogDataVersion);
    const QString errorLine = QStringLiteral("Error=%1 [%2] (%3) %4,%5")
        .arg(tag, QString::number(error.IBErrorCode()), QString::number(error.SQLCode()), explanation,
             error.Message());
    const QStringList lines{oneLine(context), oneLine(errorLine)};

    // The log is written first; whatever happens to it, the error is still
    // shown and a fatal error still ends the application.
    try {
        if (folderSet(SystemDef.LOG, QStringLiteral("ErrFbAccess.log"))) {
            const QString base = joinPath(SystemDef.LOG, QStringLiteral("ErrFbAccess"));
            appendLines(base + QStringLiteral(".log"), lines);
            rewriteLines(base + QStringLiteral(".txt"), lines);
        }
    } catch (const std::exception& e) {
        reportLogFailure(SystemDef.LOG, QString::fromLocal8Bit(e.what()));
    }

    QString text = message;
    // Any lost connection (the network, the server or the database gone)
    // ends the application with the same message.
    if (error.IBErrorCode() == FbErrNetworkLost || error.ConnectionLost()) {
        DBErrorAbort = true;
        text = NetworkLostMessage;
        // The program ends: whatever still waits on the server (a worker, a
        // run's mark, the way out) meets the end at once, not the silence
        // limit once more on each connection.
        platform::EndServerConnections();
    } else if (error.IBErrorCode() == FbErrInternalCheck) {
        DBErrorAbort = true;
        text = explanation + TerminateEnding;
    }

    if (!text.isEmpty()) {
        if (DBErrorAbort) {
            if (AppType == nvatSA)
                text += StandAloneNote;
            fnMessageDlg(text, mtError, TMsgDlgButtons{mbOK}, 0);
        } else {
            const QString detail = QStringLiteral("IBXエラーコード:") + QString::number(error.IBErrorCode())
                + u'\r' + error.Message() + u'\r' + explanation;
            pcMessageDlgDetail(text, detail, mtError);
        }
    }

    if (DBErrorAbort)
        pcApplicationTerminate();
}

bool fnIsUnreadableDatabaseError(const EIBError& error)
{
    // isc_bad_db_format, isc_db_corrupt, isc_io_error, isc_wrong_ods
    static const int codes[] = {335544323, 335544335, 335544344, 335544379};
    for (int c : codes)
        if (error.IBErrorCode() == c || error.HasGDSCode(c))
            return true;
    return false;
}

bool fnIsDamagedDatabaseError(const EIBError& error)
{
    // isc_io_open_err, isc_io_access_err: the file could not be opened at all.
    if (error.HasGDSCode(335544734) || error.HasGDSCode(335544739))
        return false;
    // isc_bad_db_format, isc_db_corrupt, isc_io_error (a read failed),
    // isc_page_type_err, isc_badpage, isc_bad_checksum, isc_bug_check
    static const int codes[] = {335544323, 335544335, 335544344, 335544650, 335544405, 335544649, 335544333};
    for (int c : codes)
        if (error.IBErrorCode() == c || error.HasGDSCode(c))
            return true;
    return false;
}

void pcMessageDlgDetail(const QString& message, const QString& detail, TMsgDlgType dlgType)
{
    if (message.isEmpty() && detail.isEmpty())
        return;
    QString text = message;
    if (!detail.isEmpty())
        text += QStringLiteral("\r\r[詳細情報]\r") + detail;
    fnMessageDlg(text, dlgType, TMsgDlgButtons{mbOK}, 0);
}

namespace {

// A text meant for the user already: it holds Japanese (kana or kanji).
bool isJapaneseText(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() != 0xFEFF)
            return true;
    return false;
}

} // namespace

QString fnUserErrorText(const std::exception& error)
{
    const QString own = QString::fromUtf8(error.what());
    const auto* acc = dynamic_cast<const EAccError*>(&error);
    if (acc)
        qCWarning(lcAccDbError).noquote() << "error:" << acc->Place() << own;
    else
        qCWarning(lcAccDbError).noquote() << "error:" << own;
    // A name the engine cannot take is said in its own words: nothing was
    // handed to the engine.
    if (dynamic_cast<const platform::EEnginePathTooLong*>(&error))
        return own;
    if (const auto* ib = dynamic_cast<const EIBError*>(&error)) {
        // The engine's own limit of 255 bytes for an item of a maintenance
        // call, met on a server whose security database lies too deep (the
        // calls ask before they start; this is what a server that did not
        // say its path leaves).
        if (ib->Message().contains(QLatin1String("clumplet with maximum size")))
            return QStringLiteral("データベースサーバーの内部の制限（255バイト）を超えたため、処理を行えませんでした。\r"
                                  "サーバーのセキュリティデータベースのパスが長すぎないか、サーバーの設定（SecurityDatabase）を確認して下さい。");
        // The disk filled up under the engine (a restore, a rebuild, a
        // write): its input-output error carries the system's own words.
        for (const int full : {ENOSPC, EDQUOT})
            if (ib->Message().contains(QString::fromLocal8Bit(std::strerror(full)))
                || ib->Message().contains(QLatin1String(full == ENOSPC ? "No space left on device" : "Disk quota exceeded")))
                return QStringLiteral("ディスクの空き容量が不足しているため、データベースに書き込めませんでした。\r"
                                      "空き容量を確保してから、もう一度実行して下さい。");
        const QString explanation = fnFbErrorSentence(ib->IBErrorCode(), ib->SQLCode());
        return QStringLiteral("データベースの処理でエラーが発生しました。(エラーコード:%1)%2")
            .arg(ib->IBErrorCode())
            .arg(explanation);
    }
    if (dynamic_cast<const platform::CurrencyOverflow*>(&error))
        return QStringLiteral("金額が扱える範囲（±922兆円）を超えました。金額を確認して下さい。");
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("メモリが不足しています。他のアプリケーションを終了してから再度実行して下さい。");
    if (dynamic_cast<const platform::TextCipherError*>(&error))
        return QStringLiteral("暗号化の鍵ファイルを扱うことができませんでした。鍵ファイルの場所と権限を確認して下さい。");
    if (dynamic_cast<const platform::IniError*>(&error))
        return QStringLiteral("設定ファイルの読み書きに失敗しました。ファイルの場所と書き込み権限を確認して下さい。");
    if (isJapaneseText(own))
        return own;
    if (dynamic_cast<const ENotConnectedError*>(&error))
        return QStringLiteral("データベースに接続されていません。データを選択し直してから再度実行して下さい。");
    if (dynamic_cast<const EFileAccessError*>(&error))
        return QStringLiteral("ファイルの読み書きに失敗しました。ファイルの場所と権限、空き容量を確認して下さい。");
    if (dynamic_cast<const EDataFormError*>(&error))
        return QStringLiteral("データの内容が正しくないため、処理を続けることができませんでした。");
    return QStringLiteral("予期しないエラーが発生しました。詳しい内容はログに記録されています。");
}

void pcMessageDlgError(const QString& message, const std::exception& error, TMsgDlgType dlgType)
{
    pcMessageDlgDetail(message, fnUserErrorText(error), dlgType);
}

void pcFbError(const EIBError& error, const QString& message, bool withoutServerMessage)
{
    const QString explanation = fnGetFbErrorText(error.IBErrorCode(), error.SQLCode());

    QString text = message + CRLF
        + QStringLiteral("ErrCode<%1>  SQLCODE<%2>").arg(error.IBErrorCode()).arg(error.SQLCode()) + CRLF;
    if (!withoutServerMessage)
        text += error.Message() + u'\r' + CRLF;
    text += explanation + CRLF;

    fnMessageDlg(text, mtError, TMsgDlgButtons{mbOK}, 0);

    QStringList lines = splitLines(text);
    lines << QStringLiteral("PG_VERSION[") + SystemDef.AppVersion + u']'
          << QStringLiteral("DB_VERSION[") + LogDataVersion + u']'
          << QStringLiteral("Serial[") + SystemDef.SERIAL + u']'
          << QStringLiteral("Server[") + SystemDef.SERVERNAME + u']'
          << QStringLiteral("DatabaseName[") + openDataSetName() + u']'
          << nowText()
          << SystemDef.PCNAME
          << QString::number(SystemDef.OPCODE);

    try {
        if (folderSet(SystemDef.ROOT, QStringLiteral("FB_ERROR.LOG"))) {
            rewriteLines(joinPath(SystemDef.ROOT, QStringLiteral("FB_ERROR.TXT")), lines);
            appendLines(joinPath(SystemDef.ROOT, QStringLiteral("FB_ERROR.LOG")), lines);
        }
    } catch (const std::exception& e) {
        reportLogFailure(SystemDef.ROOT, QString::fromLocal8Bit(e.what()));
    }
}

void pcMessageDlgComma(const QString& text, TMsgDlgType dlgType)
{
    // As many slots as the text can produce items, so no count of commas fails.
    std::vector<QString> items(static_cast<std::size_t>(text.count(u',')) + 1);
    const int32_t last = fnSplitText(text, QStringLiteral(","), std::span<QString>(items));
    QString shown;
    if (!text.isEmpty()) {
        for (int32_t i = 0; i <= last && i < static_cast<int32_t>(items.size()); ++i)
            shown += items[static_cast<std::size_t>(i)] + u'\r';
    }
    fnMessageDlg(shown, dlgType, TMsgDlgButtons{mbOK}, 0);
}

QString fnGetSystemDirectory()
{
    return platform::folders::system();
}

bool fnIsSafeDir(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    if (isDriveRootText(path))
        return false;
    const QString system = fnGetSystemDirectory();
    if (!system.isEmpty() && platform::fileops::canonicalize(path) == platform::fileops::canonicalize(system))
        return false;
    return !platform::fileops::isDangerousPath(path);
}

bool fnShellDelete(const QString& path, int operation, bool toRecycleBin, bool showErrors)
{
    if (operation != 3 && operation != 4)
        return false;
    if (!fnIsSafeDir(path)) {
        const QString fmt = operation == 3 ? QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ")
                                           : QStringLiteral("ルート・システムディレクトリは、変更できません。<%1> ");
        pcMessageDlgComma(fmt.arg(path), mtError);
        return false;
    }

    QString error;
    bool ok = false;
    try {
        if (operation == 4) {
            error = QStringLiteral("no new name given for %1").arg(path);
        } else if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
            error = QStringLiteral("%1 does not exist").arg(path);
        } else if (toRecycleBin) {
            ok = QFile::moveToTrash(path);
            if (!ok)
                error = QStringLiteral("%1 could not be moved to the trash").arg(path);
        } else {
            ok = platform::fileops::removePath(path, &error);
        }
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromLocal8Bit(e.what());
    }
    if (!ok) {
        qCWarning(lcAccDbError).noquote() << "delete failed:" << error;
        if (showErrors)
            fnMessageDlg(QStringLiteral("削除できませんでした。<%1>\r使用中でないか、書き込み権限があるかを確認して下さい。").arg(path),
                         mtError, TMsgDlgButtons{mbOK}, 0);
    }
    return ok;
}

bool fnShellCopyMove(const QString& source, const QString& destination, int operation)
{
    if (operation != 1 && operation != 2)
        return false;
    if (!fnIsSafeDir(source) || !fnIsSafeDir(destination)) {
        pcMessageDlgComma(QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ").arg(source, destination),
                          mtError);
        return false;
    }

    const bool move = operation == 1;
    QString error;
    QStringList skipped;  // links the copy left out: they lead out of what it copies
    bool ok = true;
    try {
        const QFileInfo si(source);
        if (hasWildcard(si.fileName())) {
            const QDir dir = si.dir();
            const QStringList names = dir.entryList(QStringList{si.fileName()},
                                                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
            if (names.isEmpty()) {
                ok = false;
                error = QStringLiteral("no file matches %1").arg(source);
            } else {
                // Several sources always go into the destination folder.
                if (!QDir().mkpath(destination)) {
                    ok = false;
                    error = QStringLiteral("%1 could not be created").arg(destination);
                }
                for (const QString& name : names) {
                    if (!ok)
                        break;
                    ok = copyMoveOne(dir.filePath(name), destination, move, &error, &skipped);
                }
            }
        } else if (!si.exists() && !si.isSymLink()) {
            ok = false;
            error = QStringLiteral("%1 does not exist").arg(source);
        } else {
            ok = copyMoveOne(source, destination, move, &error, &skipped);
        }
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromLocal8Bit(e.what());
    }
    if (!skipped.isEmpty()) {
        qCWarning(lcAccDbError).noquote() << "links leading out of the copy were not copied:" << skipped;
        fnMessageDlg(QStringLiteral("次のリンクは複写するフォルダの外を指しているため、複写しませんでした。\r　%1")
                         .arg(skipped.join(QStringLiteral("\r　"))),
                     mtWarning, TMsgDlgButtons{mbOK}, 0);
    }
    if (!ok && !error.isEmpty()) {
        qCWarning(lcAccDbError).noquote() << (move ? "move failed:" : "copy failed:") << error;
        fnMessageDlg(QStringLiteral("%1できませんでした。<%2->%3>\r元のファイルがあるか、複写先に書き込み権限と空き容量があるかを確認して下さい。")
                         .arg(move ? QStringLiteral("移動") : QStringLiteral("複写"), source, destination),
                     mtError, TMsgDlgButtons{mbOK}, 0);
    }
    return ok;
}

bool fnCopyFile(const QString& source, const QString& destination, QString* error)
{
    if (!QFileInfo(source).isFile()) {
        if (error)
            *error = QStringLiteral("%1 is not a file").arg(source);
        return false;
    }
    // Copied beside the destination first and renamed over it, so a failed
    // copy never destroys the existing destination.
    const QFileInfo di(destination);
    const QString temp = di.absolutePath() + QStringLiteral("/.") + di.fileName()
        + QStringLiteral(".copy-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    if (!fnCopyDataSetFile(source, temp, error)) {
        QFile::remove(temp);
        return false;
    }
    if (!platform::PlaceOver(temp, destination)) {
        if (error)
            *error = QStringLiteral("%1 cannot be put in place of %2: %3").arg(temp, destination, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temp);
        return false;
    }
    return true;
}

bool fnReportConnectionLoss(const std::exception& e, const QString& tag, const QString& message)
{
    const auto* ib = dynamic_cast<const EIBError*>(&e);
    if (!ib || !(ib->ConnectionLost() || ib->IBErrorCode() == FbErrNetworkLost))
        return false;
    pcErrFbAccess(*ib, tag, message);
    return true;
}
