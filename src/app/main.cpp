// rendo-wizard: the linkage wizard ("連動ﾃﾞｰﾀの作成").
//
//   rendo-wizard                          started alone
//   rendo-wizard "window,message,function,path"   started by the tax program
//   rendo-wizard --help                   prints the usage
//
// The exit code is the end state: 0 the file was written, 1 cancelled or
// closed, 2 failed or not started.

#include "communication/CkTusinWrap.h"
#include "communication/z5TusinForm.h"
#include "communication/z5TusinSettei.h"
#include "database/dialogs/AppIniCreate.h"
#include "database/dialogs/DataPasswordPrompt.h"
#include "datasets/commands/z5DataSentakuCommands.h"
#include "datasets/selection/z5DataSentaku.h"
#include "datasets/shared/z5ServerSentaku.h"
#include "datasets/z5MyNumberPrompt.h"
#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "print/datalist/z5DataListPrint.h"
#include "print/datalist/z5DataSentakuPrintDlg.h"
#include "ui/xFocusReturn.h"
#include "ui/xQtJapanese.h"
#include "ui/z5MessageDlg2.h"
#include "wizard/st14.h"
#include "wizard/WizardForm.h"
#include "wizard/WizardSignals.h"
#include "wizard/WizardStartup.h"
#include "platform/os/NamedLock.h"
#include "platform/os/PrivateFiles.h"
#include "platform/os/TerminalOutput.h"

#include "common/uAccRecord.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <utility>

namespace {

// The program's messages (Qt's, the engine's and the steps' details) go to
// its log file in the log folder, readable by the owner only; standard error
// stays quiet. Messages before the log folder is known wait in memory.
QMutex gLogMutex;
QStringList gEarlyLines;
// The terminal's standard error, kept for a fatal error only.
int gTerminalErr = -1;

void writeToLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const char* const levels[] = {"debug", "warning", "critical", "fatal", "info"};
    const char* level = type >= 0 && type <= 4 ? levels[type] : "?";
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u' '
                         + QString::fromLatin1(level) + u' ' + QString::fromLatin1(context.category ? context.category : "default")
                         + QStringLiteral(": ") + message;
    if (type == QtFatalMsg) {
        const QByteArray text = line.toLocal8Bit() + '\n';
        [[maybe_unused]] const ssize_t n = ::write(gTerminalErr >= 0 ? gTerminalErr : STDERR_FILENO, text.constData(),
                                                   static_cast<size_t>(text.size()));
    }
    QMutexLocker lock(&gLogMutex);
    const QString folder = SystemDef.LOG;
    if (folder.isEmpty() || !QDir(folder).exists()) {
        gEarlyLines << line;
        if (gEarlyLines.size() > 500)
            gEarlyLines.removeFirst();
        return;
    }
    QFile file(folder + QStringLiteral("/rendo-wizard.log"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QString& early : std::exchange(gEarlyLines, {}))
        file.write(early.toUtf8() + '\n');
    file.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(fnWizardUsage().toUtf8().constData(), stdout);
        return 0;
    }
    // Nothing written from here on is readable by other users.
    platform::restrictNewFilesToOwnerAndGroup();
    platform::UseOwnEngineLockFolder();
    // Before any thread exists: the end signals are taken by the wizard's own
    // thread only (see TTermSignalWatch).
    TTermSignalWatch::BlockInThisThread();
    qInstallMessageHandler(writeToLog);
    // What the engine's tools print on the terminal goes to the same log.
    gTerminalErr = platform::captureTerminalOutput([](const QByteArray& line) {
        static const QMessageLogContext engine(nullptr, 0, nullptr, "nv.engine.output");
        writeToLog(QtWarningMsg, engine, QString::fromLocal8Bit(line));
    });
    QApplication app(argc, argv);
    // From here on an end request ends the program whatever box waits.
    std::unique_ptr<TTermSignalWatch> watch = fnWatchStartUpEndSignals();
    fnLoadQtJapanese();
    pcReturnFocusAfterWindows();
    pcInstallMessageDialog();
    // Data sets travel only in AES-encrypted archives: a ZIP library without
    // AES ends the program here, before anything is sent or received.
    if (!fnStartupZipAesCheck())
        return 2;
    pcInstallDataPasswordPrompt();
    pcInstallMyNumberPasswordPrompt();
    pcRegisterSyotokuzeiDataExport();
    pcRegisterDataSentaku();
    pcRegisterTusinSettei();
    pcRegisterDataTusin();
    pcInstallDataSentakuCommands([](const TConvertFb30Rec& rec, const TConvertInfoSink& text) { return ConvertOldDataSet(rec, text); });
    pcInstallServerSentaku();
    // F8 of the data-selection dialog prints the list it shows, in its order.
    DataSentakuCommands().Print = [](TDataSentakuBox& box) {
        std::vector<TDataListPrintEntry> list;
        list.reserve(box.FDataList.size());
        for (const TDataSentakuRec& r : box.FDataList)
            list.push_back(TDataListPrintEntry{r.Data, r.ChildData});
        DataListPrint(&box, 0, list, std::vector<int>(box.FOutputDataList.begin(), box.FOutputDataList.end()));
    };
    // A missing local connection file gets the connection-settings dialog's
    // initial settings.
    DefaultLocalIniWriter = [] {
        TAppIniCreateBox box;
        return box.MakeLocalIniFile(1);
    };
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return fnWizardMain(args, std::move(watch));
}
