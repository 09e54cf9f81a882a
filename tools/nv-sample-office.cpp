// nv-sample-office: creates the sample office in the user's data folder (the
// common application data folder of this platform), or in the folder given.
//
//   nv-sample-office [--sql DIR] [DATA-FOLDER]
//
// Only missing pieces are created; an existing office is kept and gains the
// data sets it lacks (about thirty in all, see SampleOfficeGrowth.h). Prints the
// office folder. Exit code 0 on success, 1 on failure.

#include "common/z5AppInfo.h"
#include "platform/db/IBError.h"
#include "platform/os/Folders.h"
#include "SampleOffice.h"
#include "SampleOfficeGrowth.h"
#include "SampleOfficeMedical.h"
#include "SampleOfficeShared.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("FIREBIRD") && QFileInfo(QStringLiteral(NV_DEFAULT_FIREBIRD_ROOT "/plugins.conf")).exists())
        setenv("FIREBIRD", NV_DEFAULT_FIREBIRD_ROOT, 1);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates the sample office of the linkage wizard."));
    parser.addHelpOption();
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("folder holding system/ and dataset/"),
                                 QStringLiteral("dir"), QStringLiteral(NV_DEFAULT_SQL_DIR));
    const QCommandLineOption appInfo(QStringLiteral("appinfo"), QStringLiteral("program whose AppInfo.ini names the folders"),
                                     QStringLiteral("program"));
    parser.addOptions({sql, appInfo});
    parser.addPositionalArgument(QStringLiteral("data-folder"), QStringLiteral("instead of the user's data folder"));
    parser.process(app);
    if (parser.isSet(appInfo))
        fnReadAppInfo(parser.value(appInfo), AppInfo);
    const QString root =
        parser.positionalArguments().isEmpty() ? platform::folders::commonAppData() : parser.positionalArguments().first();
    try {
        const TSampleOffice office = pcCreateSampleOffice(root, parser.value(sql));
        pcCreateSampleMedicalDataSet(office, parser.value(sql));
        pcCreateSampleOfficeSharedDataSet(office, parser.value(sql));
        pcGrowSampleOffice(office, parser.value(sql));
        std::printf("%s\n", office.AppData.toLocal8Bit().constData());
        return 0;
    } catch (const EIBError& e) {
        std::fprintf(stderr, "nv-sample-office: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nv-sample-office: %s\n", e.what());
    }
    return 1;
}
