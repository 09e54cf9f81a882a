#include "wizard/WizardExport.h"

#include "common/uAccGassanMark.h"
#include "common/uAccMessage.h"
#include "database/DataModule.h"
#include "platform/db/ConnectionLoss.h"
#include "wizard/XMLSaveDoc.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWizardExport, "nv.wizard.export")

namespace {

TSyotokuzeiExportFactory& factory()
{
    static TSyotokuzeiExportFactory f;
    return f;
}

// The export object while the income-tax data builder is not part of the
// program: every header is written as usual, the data node refuses.
class TNoReaderDataExport final : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void SetDataNode(TXmlSaveDoc&) override
    {
        throw EDataExportError(fnNoReaderMessage(SYOTOKUSYURUI), QStringLiteral("SetDataNode(DATAﾉｰﾄﾞを作成)"),
                               kNoReaderErrorCode);
    }
};

} // namespace

void pcSetSyotokuzeiExportFactory(TSyotokuzeiExportFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<TComDataExport> fnCreateSyotokuzeiDataExport(const QString& exePath, const QString& expFilePath,
                                                             int32_t functionId)
{
    if (factory())
        return factory()(exePath, expFilePath, functionId);
    return std::make_unique<TNoReaderDataExport>(exePath, expFilePath, functionId);
}

QString fnNoReaderMessage(int32_t syotokuSyurui)
{
    return QStringLiteral("所得種類(%1)の決算書データを読み込む処理が組み込まれていません。").arg(syotokuSyurui);
}

int fnRunExport(TComDataExport& exp, const std::function<void()>& stopAnimation, const QString& myDoc)
{
    int result = kExportFailed;
    // A consolidated parent whose last run did not finish holds part of its
    // figures only: nothing of it is handed on.
    QString facility;
    if (DM && DM->IBDatabaseDAT.Connected() && fnGassanUnfinished(DM->IBDatabaseDAT, DM->IBTransactionDAT, &facility)) {
        if (stopAnimation)
            stopAnimation();
        fnMessageDlg(fnGassanUnfinishedText(facility) + QStringLiteral("\r合算処理を実行し直してから書き出して下さい。"), mtError, mbOK);
        return kExportFailed;
    }
    try {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        exp.SetSystemNode(doc);
        exp.SetBasicNode(doc);
        exp.SetDataNode(doc);
        // Only the Documents folder itself, never a folder the user named:
        // a missing one of those was refused on the file page.
        const QString folder = QFileInfo(exp.ExpFilePath).absolutePath();
        if (!myDoc.isEmpty() && folder == QFileInfo(myDoc).absoluteFilePath() && !QFileInfo::exists(folder)
            && !QDir().mkdir(folder))
            qCWarning(lcWizardExport) << "the Documents folder could not be made:" << folder;
        doc.pcXmlSaveToFile(exp.ExpFilePath);
        result = kExportWritten;
    } catch (const EDataExportError& e) {
        if (stopAnimation)
            stopAnimation();
        if (const auto loss = platform::LastConnectionLoss()) {
            // The reader's message and context stand for a lost server: the
            // details go to the log, the caller shows the lost connection.
            qCWarning(lcWizardExport).noquote() << "export stopped by a lost connection:" << e.Message() << e.Context()
                                                << loss->Message();
            return kExportConnectionLost;
        }
        const QString text = e.Message() + u'\r' + e.Context() + u'\r';
        if (e.ErrorCode() == 16 || e.ErrorCode() == 6) {
            fnMessageDlg(text, mtInformation, mbOK);
            result = kExportStoppedInfo;
        } else {
            fnMessageDlg(text, mtError, mbOK);
        }
    }
    return result;
}
