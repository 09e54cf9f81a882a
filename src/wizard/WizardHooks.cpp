#include "wizard/WizardHooks.h"

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "database/ValidateResult.h"
#include "datasets/core/uAccClasses.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"
#include "ui/SDI.h"
#include "ui/uAccInterface.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWizardHooks, "nv.wizard.hooks")

namespace {

const QString kDamaged = QStringLiteral(
    "データ検証の結果、このデータは破損している恐れがあります。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
    "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");

// The data file in the folder; a folder written in a server's Windows form
// keeps its "\".
QString dataFileIn(const QString& folder)
{
    QString f = folder;
    const QChar sep = f.contains(u'\\') && !f.contains(u'/') ? u'\\' : u'/';
    while (f.size() > 1 && (f.endsWith(u'/') || f.endsWith(u'\\')))
        f.chop(1);
    return f + sep + DataFileName;
}

void markDamaged(const QString& dataPath)
{
    try {
        platform::OwnTransaction own(DM->IBTransactionDEF);
        int32_t rec = 0;
        int32_t child = 0;
        DM->LocalPathToDataListRecNo(dataPath, rec, child);
        // Row numbers repeat in every operator group: only the row of the
        // current group is this data set's.
        TIBSQL q(&DM->IBDatabaseDEF, &DM->IBTransactionDEF);
        if (rec > 0 && child == 0) {
            q.SQL.Add(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1"));
            q.SQL.Add(QStringLiteral("WHERE REC=:REC AND GROUPID=:GROUPID"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ExecQuery();
        } else if (rec > 0 && child > 0) {
            q.SQL.Add(QStringLiteral("UPDATE CHILD_DATALIST SET DATA_STATUS=1"));
            q.SQL.Add(QStringLiteral("WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"));
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(rec);
            q.ParamByName(QStringLiteral("ROWNO")).SetAsInteger(child);
            q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
            q.ExecQuery();
        }
        own.Commit();
    } catch (const std::exception& e) {
        qCWarning(lcWizardHooks) << "marking the data set damaged in the catalogue failed:" << e.what();
    }
    try {
        TDataInfomation info;
        info.SetAppType(AppType);
        info.WriteIniFileDataStatus(dataPath, nvdsHason);
    } catch (const std::exception& e) {
        qCWarning(lcWizardHooks) << "marking the data set damaged in its information file failed:" << e.what();
    }
}

} // namespace

int32_t MenuControlHook(int32_t /*command*/, const QString& /*text*/)
{
    return 0;
}

void DataValidatedHook(const QString& hostName, const QString& dataPath, int32_t silent, QVariant& result)
{
    SystemDef.DataHasonFlg = 0;
    if (!DM) {
        qCWarning(lcWizardHooks) << "no data module: the data set in" << dataPath << "was not validated";
        result = TDM::ValidateNotChecked;
        return;
    }
    const QString file = dataFileIn(dataPath);
    const bool remote = fnThroughServer(AppType, hostName);
    const auto validate = [&] { return remote ? DM->ValidateFDB(0, hostName, file) : DM->ValidateFDB(3, QString(), file); };
    int32_t valid = validate();
    if (valid == ValidateShutDown && silent == 0) {
        // Shut down with no live hold (a run stopped while it held the data
        // set, a shutdown by hand): offered back to normal use, then checked
        // as any other. A live hold is said in the hold's own words.
        if (!DM->fnOfferShutDataSetBack(hostName, dataPath)) {
            qCInfo(lcWizardHooks) << "the data set in" << dataPath << "stays shut down; it was not validated";
            result = valid;
            return;
        }
        valid = validate();
        if (valid == ValidateShutDown) {
            qCInfo(lcWizardHooks) << "the data set in" << dataPath << "is held by a run; it was not validated";
            fnMessageDlg(TDM::fnHeldDataSetText(), mtInformation, mbOK);
            result = valid;
            return;
        }
    }
    if (valid == 0) {
        SystemDef.DataHasonFlg = 1;
        if (silent == 0)
            fnMessageDlg(kDamaged, mtError, mbOK);
        markDamaged(dataPath);
    } else if (valid == ValidateShutDown) {
        // Shut down is no damage: nothing is marked (a silent check only logs it).
        qCWarning(lcWizardHooks) << "the data set in" << dataPath << "is shut down; it was not validated";
    } else if (valid != 1) {
        qCWarning(lcWizardHooks) << "the data set in" << dataPath << "could not be validated";
    }
    result = valid;
}

bool AccDefReadHook()
{
    if (!DM || !DM->IBDatabaseDAT.Connected())
        return false;
    // A read that fails half-way leaves the definition read before, whole.
    const TACCINF before = AccInf;
    try {
        if (DM->fnGetAccInfo())
            return true;
    } catch (const std::exception& e) {
        qCWarning(lcWizardHooks) << "re-reading the data set's definition failed:" << e.what();
    }
    AccInf = before;
    return false;
}

void pcInstallWizardHooks()
{
    MenuControlProc = MenuControlHook;
    ModuleRunProc = RunRegisteredModule;
    DataBaseValidateProc = DataValidatedHook;
    AccDefReadProc = AccDefReadHook;
}

void pcClearWizardHooks()
{
    MenuControlProc = nullptr;
    ModuleRunProc = nullptr;
    DataBaseValidateProc = nullptr;
    AccDefReadProc = nullptr;
}
