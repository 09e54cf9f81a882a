// Local and server-side file services of the data module.
//
// Stand-alone installations act on this machine's file system. Client/server
// and server-based installations keep their data on the database server's
// machine, which the client cannot reach through its own file system: there
// the selectable procedures FILEOPERATION and DIRECTORYTEST of the system
// database act for it (confined by the server to its data folder).

#include "database/DataModule.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "platform/db/IBError.h"
#include "platform/os/FileOps.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

const QString ModeFExist = QStringLiteral("FExist");
const QString ModeFCopy = QStringLiteral("FCopy");
const QString ModeFDel = QStringLiteral("FDel");
const QString ModeDExist = QStringLiteral("DExist");
const QString ModeMkDir = QStringLiteral("MkDir");
const QString ModeRmDir = QStringLiteral("RmDir");

bool isServerMode(TNvAppType appType)
{
    return appType == nvatCS || appType == nvatSBC;
}

// Connects the system database for one call when it is not connected and
// disconnects it again when the call is over; a connection that was open
// before stays open.
class SystemDbForCall {
public:
    explicit SystemDbForCall(TDM& dm) : m_dm(dm), m_wasConnected(dm.IBDatabaseDEF.Connected())
    {
        if (!m_wasConnected)
            m_dm.fnAccDefConnected(SystemDef.SERVERNAME, true);
    }
    ~SystemDbForCall()
    {
        if (m_wasConnected || !m_dm.IBDatabaseDEF.Connected())
            return;
        try {
            m_dm.IBDatabaseDEF.Close();
        } catch (const EIBError& e) {
            qCWarning(lcDataModule) << "closing the system database after a file operation failed:" << e.Message();
        }
    }
    SystemDbForCall(const SystemDbForCall&) = delete;
    SystemDbForCall& operator=(const SystemDbForCall&) = delete;

    bool Connected() const { return m_dm.IBDatabaseDEF.Connected(); }

private:
    TDM& m_dm;
    bool m_wasConnected;
};

} // namespace

bool TDM::ServerFileOperation(const QString& AMode, const QString& AFilePath1, const QString& AFilePath2)
{
    const QString mode = AMode.toUpper();
    const bool fileMode = mode == QStringLiteral("FEXIST") || mode == QStringLiteral("FCOPY") || mode == QStringLiteral("FDEL");
    const bool directory = mode == QStringLiteral("DEXIST") || mode == QStringLiteral("MKDIR") || mode == QStringLiteral("RMDIR");
    // A malformed request never reaches the server.
    if ((!fileMode && !directory) || AFilePath1.trimmed().isEmpty()
        || (mode == QStringLiteral("FCOPY") && AFilePath2.trimmed().isEmpty()))
        return false;

    SystemDbForCall systemDb(*this);
    if (!systemDb.Connected())
        return false;  // fnAccDefConnected has shown why
    const QString message = QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(mode);
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        if (directory) {
            q.SQL.Add(QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)"));
        } else {
            q.SQL.Add(QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));
            q.ParamByName(QStringLiteral("FILEPATH2")).SetAsString(AFilePath2);
        }
        q.ParamByName(QStringLiteral("MODE")).SetAsString(mode);
        q.ParamByName(QStringLiteral("FILEPATH1")).SetAsString(AFilePath1);
        q.ExecQuery();
        const bool result = !q.Eof() && q.FieldByName(QStringLiteral("WBOOL")).AsInteger() == 1;
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.ServerFileOperation"), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    return false;
}

QString TDM::ServerLongToShortFileName(const QString& AFilePath1)
{
    if (AFilePath1.trimmed().isEmpty())
        return QString();
    SystemDbForCall systemDb(*this);
    if (!systemDb.Connected())
        return QString();
    const QString message = QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。");
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SQL.Add(QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"));
        q.ParamByName(QStringLiteral("LONGNAME")).SetAsString(AFilePath1);
        q.ExecQuery();
        const QString result = q.Eof() ? QString() : q.FieldByName(QStringLiteral("SHORTNAME")).AsString();
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.ServerLongToShortFileName"), message, true);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    return QString();
}

bool TDM::AccDirectoryExists(const QString& AFilePath, TNvAppType AAppType)
{
    if (AAppType == nvatSA)
        return QFileInfo(AFilePath).isDir();
    return isServerMode(AAppType) && ServerFileOperation(ModeDExist, AFilePath, QString());
}

bool TDM::AccMakeDirectory(const QString& AFilePath, TNvAppType AAppType)
{
    if (AAppType == nvatSA)
        return fnForceDir(AFilePath);
    return isServerMode(AAppType) && ServerFileOperation(ModeMkDir, AFilePath, QString());
}

bool TDM::AccDeleteDirectory(const QString& AFilePath, TNvAppType AAppType, bool AGomiBako)
{
    if (AAppType == nvatSA)
        return fnShellDelete(AFilePath, 3, AGomiBako, true);
    return isServerMode(AAppType) && ServerFileOperation(ModeRmDir, AFilePath, QString());
}

bool TDM::AccFileExists(const QString& AFilePath, TNvAppType AAppType)
{
    if (AAppType == nvatSA)
        return QFileInfo(AFilePath).isFile();
    return isServerMode(AAppType) && ServerFileOperation(ModeFExist, AFilePath, QString());
}

bool TDM::AccDeleteFile(const QString& AFilePath, TNvAppType AAppType, bool AGomiBako)
{
    if (AAppType == nvatSA) {
        // The shell delete takes folders with their contents; a file
        // operation must never remove a folder (the server's FDEL refuses
        // them as well).
        const QFileInfo info(AFilePath);
        if (info.isDir() && !info.isSymLink()) {
            qCWarning(lcDataModule).noquote() << "not deleted, it is a folder:" << AFilePath;
            return false;
        }
        return fnShellDelete(AFilePath, 3, AGomiBako, true);
    }
    return isServerMode(AAppType) && ServerFileOperation(ModeFDel, AFilePath, QString());
}

bool TDM::AccMoveFile(const QString& AMotoFilePath, const QString& ASakiFilePath, TNvAppType AAppType)
{
    if (AAppType == nvatSA) {
        // The move never replaces an existing destination (rename() would).
        QString error;
        if (!fnIsSafeDir(AMotoFilePath) || !fnIsSafeDir(ASakiFilePath)
            || !platform::fileops::movePath(AMotoFilePath, ASakiFilePath, false, &error)) {
            qCWarning(lcDataModule).noquote() << "file not moved:" << AMotoFilePath << "->" << ASakiFilePath << error;
            return false;
        }
        return true;
    }
    if (!isServerMode(AAppType))
        return false;
    // Copy, then delete the source only when the copy succeeded.
    if (!ServerFileOperation(ModeFCopy, AMotoFilePath, ASakiFilePath))
        return false;
    return ServerFileOperation(ModeFDel, AMotoFilePath, QString());
}

bool TDM::AccCopyFile(const QString& AMotoFilePath, const QString& ASakiFilePath, TNvAppType AAppType)
{
    if (AAppType == nvatSA)
        return fnShellCopyMove(AMotoFilePath, ASakiFilePath, 2);
    return isServerMode(AAppType) && ServerFileOperation(ModeFCopy, AMotoFilePath, ASakiFilePath);
}

QString TDM::AccLongToShortFileName(const QString& AFilePath, TNvAppType)
{
    return AFilePath;
}
