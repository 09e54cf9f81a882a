#pragma once
// The application-information file "AppInfo.ini" in the program's folder: the
// edition, the names and titles of the product family, the folders and file
// names of the databases, the data-communication menu captions and the host
// names of the family's web services.

#include <QString>

#include <cstdint>

struct TAppInfoRec {
    // [Application]
    QString OEM;
    QString Since;
    QString ComRegKey;
    int32_t VerMajorDiff = 0;
    int32_t VerMinorDiff = 0;
    int32_t VerRevDiff = 0;
    QString VerTest;
    int32_t VezoruduBlind = 0;
    // 1: the medical data kinds are not offered in the search conditions of
    // the data-set lists (an edition without the medical charts).
    int32_t OptionBlind = 0;
    // [Company]
    QString CompanyName;
    QString CompanyZipCode;
    QString CompanyAddr;
    QString CompanyTEL;
    QString CompanyFAX;
    QString CompanyMail;
    QString CompanyURL;
    // [Razuz]
    QString AppName;
    QString AppTitle;
    QString AppTitle_CL;
    QString RegKey;
    QString HomeDir;
    QString ShareDir;
    QString ServerDir;
    QString ServerTempDir;
    QString DataDefFile;
    QString DataFile;
    QString DataBackupFile;
    QString DataInitFile;  // a format with one integer placeholder: the data kind
    QString DataIniFile;
    int32_t DataListCnt = 0;
    // [DUvadu]
    QString DUvaduAppTitle;
    QString DUvaduDir;
    QString DUvaduWriteDirFmt;
    // [Corvik]
    QString CorvikAppTitle;
    QString CorvikRegKey;
    QString CorvikDir;
    // [Vezorudu]
    QString VezoruduAppTitle;
    QString VezoruduRegKey;
    QString VezoruduDataDir;
    QString VezoruduDataBackupFile;
    // [Menu]
    QString MenuDataCon;
    QString MenuDataCon01;
    QString MenuDataCon02;
    QString MenuDataCon03;
    // [Application] host names of the web services (keys spelled "...Server")
    QString WebCorvikSerever;
    QString YojitsuSerever;
    bool YojitsuMenuLimit = false;  // [Menu]
    QString FenmorClubSerever;
};

// Empty until the file has been read.
extern TAppInfoRec AppInfo;

// Sets every field to its built-in value.
void SetAppInfoDefault(TAppInfoRec& info);

// Reads "AppInfo.ini" in the folder of the given program file. Returns 1 when
// read; 0 when the file does not exist (the record is untouched); -1 when the
// [Application] OEM value is missing or empty (the record gets the built-in
// values); -10 when the file could not be read. Never throws.
// A key that is missing, and a folder or file name that is empty, keeps its
// built-in value, so no path is ever built from an empty name.
int32_t fnReadAppInfo(const QString& programFile, TAppInfoRec& info);

// One key's value of the file last read by fnReadAppInfo, with an empty default;
// `found` is false when the value is empty.
QString ReadAppInfoKey(const QString& section, const QString& key, bool& found);

// Start-up: sets OemKind (1 for the edition "UlvaronData"), copies the names,
// folders and file names of `info` into the writable defaults of the settings
// unit, and gives the OEM editions their grid colours.
void pcApplyAppInfo(const TAppInfoRec& info);
