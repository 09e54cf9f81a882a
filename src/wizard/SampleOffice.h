#pragma once
// The sample office: everything the wizard needs to run on a machine with no
// accounting installation, created in the user's data folder by the tool
// nv-sample-office (used by `make run`) and by the wizard's tests.
//
//   <data>/<HomeDirName>/<AppName>.ini         local connection file (stand-alone)
//   <data>/<HomeDirName>/data/<DataDefFile>    system database: operator 10, the
//                                              catalogue row, the operator's
//                                              last data folder
//   <data>/<HomeDirName>/data/0001/<DataFile>  one individual's data set
//                                              (general business, data version 17.0.0)
//   <data>/<HomeDirName>/registry.ini          registry stand-in (product and version)
//   <data>/<HomeDirName>/ini/Sorvel.ini        target INI (file path of the export)
// Each piece is created only when it is missing, so a second run keeps what
// is there.

#include <QString>

struct TSampleOffice {
    QString AppData;
    QString LocalIni;
    QString SystemDb;
    QString DataFolder;
    QString DataSet;
    QString RegistryIni;
    QString SorvelIni;
};

constexpr int kSampleOperatorCode = 10;
constexpr const char* kSampleOperatorPassword = "sample";

// The paths below dataRoot (the common application data folder). Uses the
// names of the application-information record (defaults when not read).
TSampleOffice fnSampleOfficePaths(const QString& dataRoot);

// Creates what is missing; sqlRoot holds sql/system and sql/dataset. Throws
// (EIBError, std::runtime_error) when a piece cannot be made; a database that
// fails half-way is not left behind.
TSampleOffice pcCreateSampleOffice(const QString& dataRoot, const QString& sqlRoot);
