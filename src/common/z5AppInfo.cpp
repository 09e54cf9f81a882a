/*
 * Supplies the program's names, folders, file names and service hosts from AppInfo.ini, laid over
 * built-in defaults. fnReadAppInfo looks for the file beside the given program, starts from
 * SetAppInfoDefault and overrides the fields whose keys it finds. pcApplyAppInfo then copies the
 * record into the program's globals, and reading alone leaves those as they were. ReadAppInfoKey
 * serves single keys from the file that fnReadAppInfo last opened.
 */
#include "common/z5AppInfo.h"

#include "common/uAccRecord.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"
#include "platform/text/DelphiFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <optional>

TAppInfoRec AppInfo;

namespace {

const QString kFileName = QStringLiteral("AppInfo.ini");

// The file fnReadAppInfo read last (ReadAppInfoKey reads the same one).
QString& lastFile()
{
    static QString path;
    return path;
}

QString appInfoPathOf(const QString& programFile)
{
    const QString dir = QFileInfo(programFile).absolutePath();
    // absolutePath ends in a slash only for a root folder, so the test keeps a program placed
    // there from getting a doubled slash.
    return dir.endsWith(u'/') ? dir + kFileName : dir + u'/' + kFileName;
}

} // namespace

void SetAppInfoDefault(TAppInfoRec& info)
{
    // Starting from a fresh record also resets the fields not listed below, such as VerTest and
    // OptionBlind, so a used record may be passed in.
    info = TAppInfoRec{};
    info.OEM = QStringLiteral("-");
    info.Since = QStringLiteral("2001-2024");
    info.ComRegKey = QStringLiteral("\\SOFTWARE\\NORVAN");
    info.CompanyName = QStringLiteral("株式会社ノルヴァン");
    info.CompanyZipCode = QStringLiteral("000-0000");
    info.CompanyAddr = QString();
    info.CompanyTEL = QString();
    info.CompanyFAX = QString();
    info.CompanyMail = QString();
    info.CompanyURL = QString();
    info.AppName = QStringLiteral("fmzaimu");
    info.AppTitle = QStringLiteral("Fenmor財務");
    info.AppTitle_CL = QStringLiteral("顧問先版");
    info.RegKey = QStringLiteral("FENMORZAIMU");
    info.HomeDir = QStringLiteral("norvan\\zezorozavez2");
    info.ShareDir = QStringLiteral("zezorozavez2");
    info.ServerDir = QStringLiteral("\\zezorozavez2\\data");
    info.ServerTempDir = QStringLiteral("\\zezorozavez2\\temp");
    info.DataDefFile = QStringLiteral("fmaccdef2.fdb");
    info.DataFile = QStringLiteral("fmacc2.fdb");
    info.DataBackupFile = QStringLiteral("fmacc2.fbk");
    // The data kind takes the place of %d: pcApplyAppInfo turns kind 11 into init_acc11.fbk.
    info.DataInitFile = QStringLiteral("init_acc%d.fbk");
    info.DataIniFile = QStringLiteral("fmacc2.ini");
    info.DataListCnt = 120;
    info.DUvaduAppTitle = QStringLiteral("電子帳簿");
    info.DUvaduDir = QStringLiteral("dorored");
    info.DUvaduWriteDirFmt = QStringLiteral("fmz%.2dcd");
    info.CorvikAppTitle = QStringLiteral("経営Corvik");
    info.CorvikRegKey = QStringLiteral("CORVIK");
    info.CorvikDir = QStringLiteral("norvan\\zezorozavez2");
    info.VezoruduAppTitle = QStringLiteral("Fenmor現金出納帳");
    info.VezoruduRegKey = QStringLiteral("VEZORUDU");
    info.VezoruduDataDir = QStringLiteral("cb_data");
    info.VezoruduDataBackupFile = QStringLiteral("fmcashbook.fbk");
    info.MenuDataCon = QStringLiteral("データ通信");
    info.MenuDataCon01 = QStringLiteral("データ送信");
    info.MenuDataCon02 = QStringLiteral("データ受信");
    info.MenuDataCon03 = QStringLiteral("通信設定");
    // The web services are configured per installation; no host is assumed.
    info.WebCorvikSerever = QString();
    info.YojitsuSerever = QString();
    info.YojitsuMenuLimit = true;
    info.FenmorClubSerever = QString();
}

// Returns 1 when the file was read, 0 when there is none, -1 when its OEM entry is missing or
// empty and -10 on an exception. info gets the merged record on 1 and the defaults on -1, but is
// left alone on 0 and -10, so a caller that goes on after those needs a record filled beforehand.
int32_t fnReadAppInfo(const QString& programFile, TAppInfoRec& info)
{
    const QString path = appInfoPathOf(programFile);
    if (!QFileInfo(path).isFile())
        return 0;
    try {
        const platform::IniFile ini(path);
        // Remembered as soon as the file opens, so ReadAppInfoKey uses it even when the result is
        // -1 or -10.
        lastFile() = path;

        TAppInfoRec r;
        SetAppInfoDefault(r);
        // Copied before OEM is overwritten, so the -1 path hands back the default "-" and not the
        // blank that was read.
        const TAppInfoRec def = r;

        r.OEM = ini.ReadString(QStringLiteral("Application"), QStringLiteral("OEM"), QString());
        if (r.OEM.isEmpty()) {
            info = def;
            return -1;
        }

        // A missing key keeps the built-in value; a folder or file name also does
        // when it is empty, since every path is built from it.
        auto text = [&ini](const char* section, const char* key, QString& field, bool isName = false) {
            const QString s = QString::fromLatin1(section);
            const QString k = QString::fromLatin1(key);
            if (!ini.ValueExists(s, k))
                return;
            const QString v = ini.ReadString(s, k, QString());
            if (isName && v.isEmpty())
                return;
            field = v;
        };
        // A missing key and a bad one differ: without the key the field keeps its built-in value,
        // while text such as "12x" gives notNumber, which is 120 for DataListCnt and 0 for the
        // others.
        auto number = [&ini](const char* section, const char* key, int32_t& field, int32_t notNumber) {
            const QString s = QString::fromLatin1(section);
            const QString k = QString::fromLatin1(key);
            if (!ini.ValueExists(s, k))
                return;
            bool ok = false;
            const int v = ini.ReadString(s, k, QString()).toInt(&ok, 10);
            field = ok ? v : notNumber;
        };

        text("Application", "Since", r.Since);
        // The key RegKey occurs in several sections: here it sets ComRegKey and may be empty,
        // under Razuz it sets RegKey and an empty one is ignored.
        text("Application", "RegKey", r.ComRegKey);
        number("Application", "VerMajorDiff", r.VerMajorDiff, 0);
        number("Application", "VerMinorDiff", r.VerMinorDiff, 0);
        number("Application", "VerRevDiff", r.VerRevDiff, 0);
        text("Application", "VerTest", r.VerTest);
        number("Application", "VezoruduBlind", r.VezoruduBlind, 0);
        number("Application", "OptionBlind", r.OptionBlind, 0);
        // The key says Server where the field says Serever; the key text has to match the
        // installed files, so the two cannot be aligned by changing the key.
        text("Application", "WebCorvikServer", r.WebCorvikSerever);
        text("Application", "YojitsuServer", r.YojitsuSerever);
        text("Application", "FenmorClubServer", r.FenmorClubSerever);

        text("Company", "Name", r.CompanyName);
        text("Company", "ZipCode", r.CompanyZipCode);
        text("Company", "Addr", r.CompanyAddr);
        text("Company", "TEL", r.CompanyTEL);
        text("Company", "FAX", r.CompanyFAX);
        text("Company", "Mail", r.CompanyMail);
        text("Company", "URL", r.CompanyURL);

        text("Razuz", "AppName", r.AppName, true);
        text("Razuz", "AppTitle", r.AppTitle);
        text("Razuz", "AppTitle_CL", r.AppTitle_CL);
        text("Razuz", "RegKey", r.RegKey, true);
        text("Razuz", "HomeDir", r.HomeDir, true);
        text("Razuz", "ShareDir", r.ShareDir, true);
        text("Razuz", "ServerDir", r.ServerDir, true);
        text("Razuz", "ServerTempDir", r.ServerTempDir, true);
        text("Razuz", "DataDefFile", r.DataDefFile, true);
        text("Razuz", "DataFile", r.DataFile, true);
        text("Razuz", "DataBackupFile", r.DataBackupFile, true);
        text("Razuz", "DataInitFile", r.DataInitFile, true);
        text("Razuz", "DataIniFile", r.DataIniFile, true);
        number("Razuz", "DataListCnt", r.DataListCnt, 120);

        text("DUvadu", "AppTitle", r.DUvaduAppTitle);
        text("DUvadu", "DataDir", r.DUvaduDir, true);
        text("DUvadu", "WriteDirFmt", r.DUvaduWriteDirFmt, true);

        text("Corvik", "AppTitle", r.CorvikAppTitle);
        text("Corvik", "RegKey", r.CorvikRegKey, true);
        text("Corvik", "HomeDir", r.CorvikDir, true);

        text("Vezorudu", "AppTitle", r.VezoruduAppTitle);
        text("Vezorudu", "RegKey", r.VezoruduRegKey, true);
        text("Vezorudu", "DataDir", r.VezoruduDataDir, true);
        text("Vezorudu", "DataBackupFile", r.VezoruduDataBackupFile, true);

        text("Menu", "DataCon", r.MenuDataCon);
        text("Menu", "DataCon01", r.MenuDataCon01);
        text("Menu", "DataCon02", r.MenuDataCon02);
        text("Menu", "DataCon03", r.MenuDataCon03);
        // Only the word false, in any letter case, lifts the limit; a missing, empty or other
        // value such as 0 leaves it on.
        r.YojitsuMenuLimit = ini.ReadString(QStringLiteral("Menu"), QStringLiteral("YojitsuMenuLimit"), QString())
                                 .toLower() != QLatin1String("false");

        info = r;
        return 1;
    } catch (const std::exception&) {
        return -10;
    }
}

// found is false for a blank value as well as for a missing key, since both read as empty text.
// Until fnReadAppInfo has opened a file, the one in the program folder is used. A failure to read
// gives empty text, not an exception.
QString ReadAppInfoKey(const QString& section, const QString& key, bool& found)
{
    found = false;
    QString path = lastFile();
    if (path.isEmpty())
        path = platform::folders::program() + u'/' + kFileName;
    try {
        const platform::IniFile ini(path);
        const QString v = ini.ReadString(section, key, QString());
        found = !v.isEmpty();
        return v;
    } catch (const std::exception&) {
        return {};
    }
}

void pcApplyAppInfo(const TAppInfoRec& info)
{
    // For any other OEM text OemKind keeps its value. The colour test at the end reads it, so this
    // has to come first.
    if (info.OEM == QLatin1String("UlvaronData"))
        OemKind = 1;
    AppCompanyName = info.CompanyName;
    AppCompanyURL = info.CompanyURL;
    SinceText = info.Since;
    AppDirName = info.AppName;
    HomeDirName = info.HomeDir;
    ShareDirName = info.ShareDir;
    ServerDirName = info.ServerDir;
    ServerTempDirName = info.ServerTempDir;
    DataDefFileName = info.DataDefFile;
    DataFileName = info.DataFile;
    DataBackupFileName = info.DataBackupFile;
    DataIniFileName = info.DataIniFile;
    DUvaduDirName = info.DUvaduDir;
    CorvikDirName = info.CorvikDir;
    VezoruduDataDirName = info.VezoruduDataDir;
    VezoruduBackupFileName = info.VezoruduDataBackupFile;
    DataListCnt = info.DataListCnt;

    // The initial backups of data kinds 11, 21, 22, 23 and 31 follow the file's
    // name pattern; kind 24 keeps its built-in name. A pattern that does not
    // take the kind as one integer (so that two kinds would share a file) leaves
    // the built-in names.
    static const struct { size_t index; int kind; } kinds[] = {{0, 11}, {1, 21}, {2, 22}, {3, 23}, {5, 31}};
    try {
        // All five names are made before one is stored, so a bad pattern cannot change just some
        // of them. A plain init.fbk gives five equal names, removeDuplicates returns 4 and nothing
        // is stored.
        QStringList names;
        for (const auto& k : kinds)
            names << platform::Format(info.DataInitFile, {k.kind});
        // names follows the order of kinds, so names[i] belongs to slot kinds[i].index; slot 4 is
        // skipped and kind 31 goes to slot 5.
        if (names.removeDuplicates() == 0 && !names.contains(QString()))
            for (size_t i = 0; i < std::size(kinds); ++i)
                DataInitFileNames[kinds[i].index] = names[static_cast<qsizetype>(i)];
    } catch (const std::exception&) {
    }

    // Kind 2 is not set in this function, so it counts only if OemKind held it before the call.
    if (OemKind == 1 || OemKind == 2) {
        GridColors.ClientColor2 = 0xF2FFEE;
        GridColors.TotalColor = 0xD6FFC8;
        GridColors.ActiveColor = 0x008000;
    }
}
