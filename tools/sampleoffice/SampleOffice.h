#pragma once
// The sample office: everything the wizard needs to run on a machine with no
// accounting installation, created in the user's data folder by the tool
// nv-sample-office (used by `make run`) and by the wizard's tests.
//
//   <data>/<HomeDirName>/<AppName>.ini         local connection file (stand-alone)
//   <data>/<HomeDirName>/data/<DataDefFile>    system database: operator 10, a
//                                              catalogue row per data set, the
//                                              operator's last data folder (0001)
//   <data>/<HomeDirName>/data/0001/<DataFile>  an individual's data sets of the
//                       .../0002, .../0003     fiscal year 2024 (data version
//                                              17.0.0) with blue-return statements,
//                                              journal and fixed assets: general
//                                              business, real estate, agriculture
//   <data>/<HomeDirName>/data/0101/<DataFile>  a medical corporation's data set, made
//                                              by nv-sample-office (SampleOfficeMedical.h)
//   <data>/<HomeDirName>/registry.ini          registry stand-in (product and version)
//   <data>/<HomeDirName>/ini/Sorvel.ini        target INI (file path of the export)
// Each piece is created only when it is missing, so a second run keeps what
// is there and an office made earlier gains the data sets it lacks (and
// their catalogue rows) without a change to the ones it has.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One statement data set of the office.
struct TSampleOfficeDataSet {
    int Kind = 0;        // income kind: 1 general business, 3 real estate, 4 agriculture
    QString Folder;      // the data folder (catalogue PASNAME)
    QString DataSet;     // the database file in it
};

struct TSampleOffice {
    QString AppData;
    QString LocalIni;
    QString SystemDb;
    QString DataFolder;  // the general-business data set, the operator's last folder
    QString DataSet;
    std::vector<TSampleOfficeDataSet> DataSets;
    QString RegistryIni;
    QString SorvelIni;
};

// How the office's databases are made and opened: by this process's
// embedded engine (no host, the default) or through a database server
// ("host" or "host/port") with its user and password. The server must see the
// office's folder at the same path (a server on this machine, or a folder it
// shares at that path); with a server the connection file of the office is
// written for client/server.
struct TSampleServer {
    QString Host;
    QString User = QStringLiteral("SYSDBA");
    QString Password;
};
void pcSetSampleServer(const TSampleServer& server);
const TSampleServer& SampleServer();
// Where the office's making tells each step it starts (a data set, the system
// database): the command-line tool prints them, as the whole takes half a
// minute; nothing is told by default.
void pcSetSampleProgress(std::function<void(const QString& step)> sink);
void pcSampleProgress(const QString& step);
// The name to attach to for a database file of the office, and the
// connection parameter lines.
QString fnSampleAttachName(const QString& path);
QStringList fnSampleConnectParams();

constexpr int kSampleOperatorCode = 10;
constexpr const char* kSampleOperatorPassword = "sample";
// The office's second operator (added when the office grows) and the
// operator group of both; an operator's code in a data set is the group
// times 10000 plus its own code.
constexpr int kSampleSecondOperatorCode = 11;
constexpr int kSampleOperatorGroup = 10000;

// The paths below dataRoot (the common application data folder). Uses the
// names of the application-information record (defaults when not read).
TSampleOffice fnSampleOfficePaths(const QString& dataRoot);

// Creates what is missing; sqlRoot holds sql/system and sql/dataset. Throws
// (EIBError, std::runtime_error) when a piece cannot be made; a database that
// fails half-way is not left behind.
TSampleOffice pcCreateSampleOffice(const QString& dataRoot, const QString& sqlRoot);
