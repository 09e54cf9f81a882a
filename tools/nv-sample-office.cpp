// nv-sample-office: creates the sample office in the user's data folder (the
// common application data folder of this platform), or in the folder given.
//
//   nv-sample-office [--sql DIR] [--server HOST[/PORT] [--user NAME] [--password TEXT]] [DATA-FOLDER]
//
// With --server the databases are created and filled through that database
// server (its port 3051 unless written after the host), which must see the
// office's folder at the same path, and the office's connection file is
// written for client/server with that server, user and password. The
// password may also come from NV_SAMPLE_PASSWORD (a command line is visible
// to other users of the machine).
//
// Only missing pieces are created; an existing office is kept and gains the
// data sets it lacks (about thirty in all, see SampleOfficeGrowth.h). Each data
// set it starts is told on the standard error as it goes (the whole takes half a
// minute); the office folder is printed on the standard output at the end. Exit
// code 0 on success, 1 on failure.

#include "common/z5AppInfo.h"
#include "platform/db/IBError.h"
#include "platform/os/Folders.h"
#include "platform/os/NamedLock.h"
#include "platform/os/PrivateFiles.h"
#include "SampleOffice.h"
#include "SampleOfficeGrowth.h"
#include "SampleOfficeMedical.h"
#include "SampleOfficeShared.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("FIREBIRD") && QFileInfo(QStringLiteral(NV_DEFAULT_FIREBIRD_ROOT "/plugins.conf")).exists())
        setenv("FIREBIRD", NV_DEFAULT_FIREBIRD_ROOT, 1);
    platform::restrictNewFilesToOwnerAndGroup();
    platform::UseOwnEngineLockFolder();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Creates the sample office of the linkage wizard."));
    parser.addHelpOption();
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("folder holding system/ and dataset/"),
                                 QStringLiteral("dir"), QStringLiteral(NV_DEFAULT_SQL_DIR));
    const QCommandLineOption appInfo(QStringLiteral("appinfo"), QStringLiteral("program whose AppInfo.ini names the folders"),
                                     QStringLiteral("program"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("database server to create the office through (host or host/port)"),
                                    QStringLiteral("host"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("database user on the server (default SYSDBA)"),
                                  QStringLiteral("name"), QStringLiteral("SYSDBA"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("the user's password (or NV_SAMPLE_PASSWORD)"), QStringLiteral("text"));
    parser.addOptions({sql, appInfo, server, user, password});
    parser.addPositionalArgument(QStringLiteral("data-folder"), QStringLiteral("instead of the user's data folder"));
    parser.process(app);
    if (parser.isSet(appInfo))
        fnReadAppInfo(parser.value(appInfo), AppInfo);
    if (parser.isSet(server)) {
        TSampleServer s;
        s.Host = parser.value(server).trimmed();
        s.User = parser.value(user).trimmed();
        s.Password = parser.isSet(password) ? parser.value(password) : qEnvironmentVariable("NV_SAMPLE_PASSWORD");
        if (s.Host.isEmpty() || s.User.isEmpty() || s.Password.isEmpty()) {
            std::fprintf(stderr, "nv-sample-office: --server needs a host, a user and a password "
                                 "(--password or NV_SAMPLE_PASSWORD)\n");
            return 1;
        }
        pcSetSampleServer(s);
    } else if (parser.isSet(password) || parser.isSet(user)) {
        std::fprintf(stderr, "nv-sample-office: --user and --password go with --server\n");
        return 1;
    }
    const QString root =
        parser.positionalArguments().isEmpty() ? platform::folders::commonAppData() : parser.positionalArguments().first();
    QElapsedTimer clock;
    clock.start();
    pcSetSampleProgress([&clock](const QString& step) {
        std::fprintf(stderr, "nv-sample-office: [%5.1f s] %s\n", double(clock.elapsed()) / 1000.0,
                     step.toLocal8Bit().constData());
        std::fflush(stderr);
    });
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
