// Use rights and the data password of a data set (TDataInfomation members
// that need the data module).

#include "datasets/core/uAccClasses.h"

#include "common/uAccDbError.h"
#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "database/DataPasswordCheck.h"
#include "database/uSitenList.h"
#include "datasets/core/DataPath.h"
#include "platform/db/IBError.h"

#include <QFileInfo>

namespace {

// Connects the data set of a folder without marking and disconnects it again.
class RightsConnection {
public:
    explicit RightsConnection(const QString& folder) : m_folder(folder)
    {
        // Stays false when there is no data module, since the && stops before the connect call.
        m_connected = DM && DM->fnAccDatConnected(SystemDef.SERVERNAME, folder, false);
    }
    // Runs on every way out of the scope, early returns and exceptions included, and asks for the
    // disconnect whatever connected() says.
    ~RightsConnection()
    {
        if (DM)
            DM->fnAccDatDisConnected(m_folder, false);
    }
    // A copy would disconnect the same folder a second time.
    RightsConnection(const RightsConnection&) = delete;
    RightsConnection& operator=(const RightsConnection&) = delete;
    bool connected() const { return m_connected; }

private:
    QString m_folder;
    bool m_connected = false;
};

// Without a data module the file can only be looked for on this machine; with one, the lookup also
// depends on the application type.
bool dataFileMissing(TNvAppType appType, const QString& folder)
{
    const QString file = fnDataPathJoin(folder, DataFileName);
    return DM ? !DM->AccFileExists(file, appType) : !QFileInfo::exists(file);
}

} // namespace

// True means only that nothing refuses the data set: a missing file, an absent data module or
// switched-off access limits all give true before any connection is made. A blank path gives
// false.
bool TDataInfomation::IsDataSiyouKengen(const QString& ADataPath)
{
    if (ADataPath.trimmed().isEmpty())
        return false;
    const QString folder = FAppType == nvatSA ? fnDataPathToLocal(ADataPath) : ADataPath;
    if (dataFileMissing(FAppType, folder) || !DM || DM->IsDataAccessSeigenNasi())
        return true;
    const QString message = QStringLiteral("データ使用権限の問い合わせに失敗しました。");
    bool result = false;
    // Declared outside the try block, so the transaction object inside it is gone before the
    // disconnect.
    RightsConnection conn(folder);
    if (!conn.connected())
        return false;
    try {
        platform::OwnTransaction own(DM->IBTransactionDAT);
        result = DM->fnGetExistsOpeDefSisetu();
        if (result) {
            DM->fnGetAccInfo();
            TSitenList list;
            list.SetTransaction(&DM->IBTransactionDAT);
            list.SetReadType({nvslSiten});
            list.Execute(-1);
            // The count is kept because the same list is read again for the current operator.
            // Access needs equal counts: 5 against 4 refuses, 5 against 5 allows, and so does 0
            // against 0.
            const int32_t all = list.ItemCount();
            list.Execute(SystemDef.OPCODE);
            result = all == list.ItemCount();
        }
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDataInfomation.IsDataSiyouKengen"), message, true);
        return false;
    } catch (const std::exception&) {
        pcMessageDlgDetail(message, QString(), mtError);
        return false;
    }
    // Only a completed query gets here; a failed one has already shown its own message and
    // returned.
    if (!result)
        fnMessageDlg(QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。\r"
                                    "権限を付与するには管理者でログインし、「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。"),
                     mtInformation, mbOK);
    return result;
}

// Follows the same order as IsDataSiyouKengen, but access limits being off does not skip the
// password check.
bool TDataInfomation::IsDataPasswordAuth(int32_t AHandle, const QString& ADataPath)
{
    if (ADataPath.trimmed().isEmpty())
        return false;
    const QString folder = FAppType == nvatSA ? fnDataPathToLocal(ADataPath) : ADataPath;
    if (dataFileMissing(FAppType, folder) || !DM)
        return true;
    RightsConnection conn(folder);
    if (!conn.connected())
        return false;
    bool result = false;
    try {
        platform::OwnTransaction own(DM->IBTransactionDAT);
        // Leaves before the password check, with no commit and without the refusal message below.
        if (!DM->fnGetAccInfo())
            return false;
        result = DM->IsDataPassword(AHandle);
        own.Commit();
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDataInfomation.IsDataPasswordAuth"), QStringLiteral("データのパスワード認証に失敗しました。"), true);
        return false;
    } catch (const std::exception&) {
        pcMessageDlgDetail(QStringLiteral("データのパスワード認証に失敗しました。"), QString(), mtError);
        return false;
    }
    if (!result)
        fnMessageDlg(fnDataPasswordRefusal() + QStringLiteral("\r他のデータを選択して下さい。"), mtInformation, mbOK);
    return result;
}
