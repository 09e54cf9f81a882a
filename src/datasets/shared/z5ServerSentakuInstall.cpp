// The hooks the shared-data list and the communication form fill for the
// data-selection dialog and its commands.

#include "datasets/shared/z5ServerSentaku.h"

#include "common/uAccFunction.h"
#include "common/uAccRecord.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinDialogs.h"
#include "communication/z5TusinSettei.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/selection/z5DataSentaku.h"

#include <QApplication>

namespace {

bool chooseArea(TDataSentakuBox& box, TKyoyuAreaChoice& choice)
{
    auto* list = box.findChild<TServerSentakuBox*>(QStringLiteral("ServerSentakuBox"), Qt::FindDirectChildrenOnly);
    if (!list) {
        list = new TServerSentakuBox(&box);
        list->ManualFree = true;
    }
    list->FDrive = fnTrimSpace(SystemDef.ZenkaiDrive);
    list->SetPrepare(true);
    if (list->exec() != 1)
        return false;
    choice.Drive = list->FDrive;
    choice.DataPath = list->FDataPath;
    choice.DataName = list->FDataName;
    return true;
}

// The communication settings form of the dialog's cloud share, made on first
// use and kept by the dialog until it goes.
int32_t cloudSettings(TDataSentakuBox& box, const QString& folder, int32_t& line, bool& emptyArea)
{
    const QString name = QStringLiteral("FCloudShareSettei");
    auto* form = box.findChild<TfrmTusinSettei*>(name, Qt::FindDirectChildrenOnly);
    if (!form) {
        form = new TfrmTusinSettei(&box);
        form->setObjectName(name);
    }
    const int32_t c = form->Cloud_Set(folder);
    line = form->FCLOUD_LINE;
    emptyArea = form->FKara;
    return c;
}

// The communication form of one cloud call of the catalogue's dialogs, with
// what its engines ask of a caller: the agreement box of a receive or send
// whose data differ, and the authentication and step lists over `owner`.
class TCloudCall {
public:
    explicit TCloudCall(QWidget* owner) : Form(owner), FSteps(Form, owner) { Form.OnAgree = fnTusinAgreementBox; }
    TfmDataTusin Form;

private:
    TTusinWaitBinder FSteps;
};

} // namespace

void pcInstallServerSentaku()
{
    KyoyuAreaChooser() = chooseArea;
    TDataSentakuCommands& commands = DataSentakuCommands();
    commands.KyoyuDataSync = [](TDataSentakuBox& box) { return fnKyoyuDataSync(box); };
    commands.CloudSettings = cloudSettings;
    commands.CloudSend = [](TDataSentakuBox& box, const QString& folder) {
        TCloudCall call(&box);
        return call.Form.Cloud_Sousin(folder, QString(), 0);
    };
    TDataCloudHooks& cloud = DataCloudHooks();
    // One communication form per call: each entry sets what it relies on.
    // The lists show over the dialog the user works in.
    cloud.Jyusin = [](const QString& folder, int32_t ninsyou, int32_t copy) {
        TCloudCall call(QApplication::activeWindow());
        return call.Form.Cloud_Jyusin(folder, ninsyou, copy);
    };
    cloud.Kousin = [](const QString& folder) {
        TCloudCall call(QApplication::activeWindow());
        return call.Form.Cloud_Kousin(folder);
    };
    cloud.Jyusin2 = [](const QString& folder, int32_t ninsyou, QString& receiveFolder) {
        TCloudCall call(QApplication::activeWindow());
        const int32_t r = call.Form.Cloud_Jyusin2(folder, ninsyou);
        receiveFolder = call.Form.FJDPath;
        return r;
    };
}
