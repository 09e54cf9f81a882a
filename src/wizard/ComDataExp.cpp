/*
 * Gathers what an export to a tax program needs and remembers a few choices between runs. The
 * TComDataExport constructor works out the folders, reads the name and version of the installed
 * product from the registry, sets the fixed identity values and last of all reads the INI file,
 * since that step depends on the folder, the id and the function number set before it. The
 * destructor writes the choices back to the same section. A small text splitter stands beside it;
 * the version comparison uses it with a dot as delimiter.
 */
#include "wizard/ComDataExp.h"

#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"
#include "platform/os/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <array>
#include <tuple>

Q_LOGGING_CATEGORY(lcComDataExp, "nv.wizard.export")

namespace ComDataExp {

namespace {

// NUL is left out because the splitter handles it on its own: it ends an unquoted item and is then
// skipped once.
bool isBlankOrControl(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

} // namespace

QString TMojiBunkatu::ItemGetter(int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= FItemCount)
        return QString();
    return FMojiArray[static_cast<size_t>(AIndex)];
}

void TMojiBunkatu::Clear()
{
    FMojiArray.clear();
    FItemCount = 0;
}

// Splits at the delimiter and at blanks alike; quotes keep both inside an item, and a doubled
// quote stands for one. With a comma as delimiter, the text a, "b ""c""" d gives the three items
// a, b "c" and d. An unclosed quote runs to the end of the text, and empty text gives one empty
// item.
void TMojiBunkatu::Execute(const QString& AText)
{
    Clear();
    const QChar quote = u'"';
    const qsizetype n = AText.size();
    qsizetype p = 0;
    auto at = [&](qsizetype i) { return i < n ? AText.at(i) : QChar(); };
    auto skipBlanks = [&] {
        while (p < n && isBlankOrControl(AText.at(p)))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        QString item;
        if (AText.at(p) == quote) {
            ++p;
            while (p < n) {
                if (AText.at(p) == quote) {
                    if (at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += AText.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && !isBlankOrControl(AText.at(p)) && AText.at(p) != FDelimiter && AText.at(p) != QChar())
                ++p;
            item = AText.mid(start, p - start);
        }
        FMojiArray.push_back(item);
        skipBlanks();
        if (p < n && AText.at(p) == FDelimiter) {
            // A delimiter as the very last character adds an empty item, so "a," gives two with a
            // comma. In "a,,b" the empty middle item comes from the next pass, which finds a
            // delimiter at once.
            if (p + 1 >= n)
                FMojiArray.push_back(QString());
            ++p;
            skipBlanks();
        } else if (p < n && AText.at(p) == QChar()) {
            ++p;  // a NUL separates like a control character
        }
    }
    if (FMojiArray.empty())
        FMojiArray.push_back(QString());
    FItemCount = static_cast<int32_t>(FMojiArray.size());
}

void TMojiBunkatu::Execute(const QString& AText, int32_t ALength)
{
    Clear();
    const qsizetype n = AText.size();
    // Pieces are counted in UTF-16 units: "abcde" by 2 gives ab, cd and e. A length below 1 counts
    // as 1, so that the loop advances.
    const qsizetype len = ALength < 1 ? 1 : ALength;
    qsizetype p = 0;
    while (p < n) {
        qsizetype take = std::min(len, n - p);
        if (AText.at(p + take - 1).isHighSurrogate() && p + take < n) {
            // Never cut a pair: one character shorter, or the whole pair when
            // the piece would hold nothing else.
            take = take > 1 ? take - 1 : 2;
        }
        FMojiArray.push_back(AText.mid(p, take));
        p += take;
    }
    if (FMojiArray.empty())
        FMojiArray.push_back(QString());
    FItemCount = static_cast<int32_t>(FMojiArray.size());
}

} // namespace ComDataExp

namespace {

std::tuple<int, int, int> versionParts(const QString& text)
{
    ComDataExp::TMojiBunkatu split;
    split.SetDelimiter(u'.');
    split.Execute(text);
    auto num = [&](int i) {
        bool ok = false;
        const int v = split.Item(i).toInt(&ok);
        return ok ? v : 0;
    };
    switch (split.ItemCount()) {
    case 1:
        return {num(0), 0, 0};
    case 2:
        return {num(0), num(1), 0};
    case 3:
        return {num(0), num(1), num(2)};
    default:
        return {0, 0, 0};
    }
}

// Windows-style local folder names ("norvan\zezorozavez2") in the native form.
QString localName(const QString& name)
{
    QString s = name;
    s.replace(u'\\', u'/');
    return s;
}

} // namespace

// Parts compare as numbers from left to right, so 17.10 is above 17.9 and 17.1 above 17.0.5. A
// version of 0.0.0 fails even against a minimum of 0.0.0.
bool IsVersionAtLeast(const QString& Version, const QString& MinVersion)
{
    const auto v = versionParts(Version);
    const auto m = versionParts(MinVersion);
    return v > std::make_tuple(0, 0, 0) && v >= m;
}

// Searches the subkeys from the last to the first, ignoring case, for RegKey followed by the major
// number in at least two digits, 5 becoming 05. The first match ends the search even if it lacks
// the value; AValue is then empty, as it is when nothing matches.
void ReadProductRegistry(int32_t AMajor, const QString& AValueName, QString& AValue)
{
    AValue.clear();
    const QString root = QStringLiteral("HKEY_LOCAL_MACHINE");
    const QString key = AppInfo.ComRegKey;
    const QStringList subs = platform::registry::subKeys(root, key);
    const QString pattern = AppInfo.RegKey.toLower() + QString::asprintf("%.2d", AMajor);
    for (qsizetype i = subs.size() - 1; i >= 0; --i) {
        if (!subs.at(i).toLower().contains(pattern))
            continue;
        const QVariant v = platform::registry::readValue(root, key + u'\\' + subs.at(i), AValueName);
        if (v.isValid())
            AValue = v.toString();
        return;
    }
}

// The id must match exactly, including case. An empty result tells ReadExportIni and
// WriteExportIni to leave the file alone.
QString fnExportIniSection(const QString& ARendoSakiId)
{
    static const std::array<std::pair<const char*, const char*>, 11> table{{
        {"HJ", "HOJINZEI"},
        {"HJ_G", "HOJINZEI_G"},
        {"SY", "SYOUHIZEI"},
        {"UG", "UTIWAKESYO"},
        {"UG_G", "GAIKYOUSYO"},
        {"ST", "SYOTOKUZEI"},
        {"ST_G", "SYOTOKUZEI_G"},
        {"RC", "RENKETUNOUZEI"},
        {"RC_G", "RENKETUNOUZEI_G"},
        {"GC", "GROUPTSUSAN"},
        {"GC_G", "GROUPTSUSAN_G"},
    }};
    for (const auto& [id, section] : table) {
        if (ARendoSakiId == QLatin1String(id))
            return QString::fromLatin1(section);
    }
    return QString();
}

TComDataExport::TComDataExport(const QString& /*_EXEPATH*/, const QString& _EXPFILEPATH, int32_t _FUNCTIONID)
{
    // 1. The program's own file.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    EXENAME = exe.fileName().toUpper();
    EXEPATH = exe.absolutePath();
    FEXECDRIVE = QStringLiteral("/");  // every local path lies on the one root

    // 2. The target program's folder below the common application data.
    const QString common = platform::folders::commonAppData();
    FComDocHome = common + u'/' + localName(HomeDirName);
    FComDocIni = FComDocHome + QStringLiteral("/ini");
    // With no common data folder the path would start at the root, so nothing is created. A
    // failure is logged and the constructor goes on.
    if (!common.isEmpty() && !QDir().mkpath(FComDocIni))
        qCWarning(lcComDataExp) << "the folder" << FComDocIni << "could not be created";

    // 3. The installed accounting product.
    ReadProductRegistry(17, QStringLiteral("Product"), PGNAME);
    ReadProductRegistry(17, QStringLiteral("Version"), PGVER);

    // 4. Identity and versions.
    FMZPERMITVER = QString::asprintf("%d.%d.%d", 17, 0, 0);
    CONPGVER = QStringLiteral("17.0.0");
    RENDOCAPTION = QStringLiteral("所得税のSorvel from ") + PGNAME;
    RENDOSAKIAPP = QStringLiteral("所得税のSorvel");
    RENDOSAKIID = QStringLiteral("ST");
    // IMPORTTYPE keeps the number as given, while FUNCTIONID turns 0 into 1. The difference
    // matters, as exportFileRemembered tests for 0.
    IMPORTTYPE = _FUNCTIONID;
    GYOUMUPREFIX = QStringLiteral("ST14");
    VERSION = 1;
    FUNCTIONID = _FUNCTIONID == 0 ? 1 : _FUNCTIONID;
    if (RENDOSAKIID.contains(QLatin1String("ST")))
        KENSAKU_DATATYPE = 2;
    else if (RENDOSAKIID.contains(QLatin1String("SY")))
        KENSAKU_DATATYPE = 0;
    else
        KENSAKU_DATATYPE = 1;
    KENSAKU_VERSION = QString::asprintf("%d.%d", 17, 0);
    KENSAKU_VERSION_MAJOR = QString::asprintf("%d", 17);

    // 5. The data-set values start cleared (the members' initial values).
    SIME = 99;
    ExpFilePath = _EXPFILEPATH;
    // A path from the caller takes precedence: this flag keeps the INI value from replacing it, so
    // it must be set before ReadExportIni runs.
    FParentPath = !_EXPFILEPATH.isEmpty();

    // 6.
    ReadExportIni();
}

// An exception leaving a destructor would end the program, so a failed save is caught and logged.
TComDataExport::~TComDataExport()
{
    try {
        WriteExportIni();
    } catch (const std::exception& e) {
        qCWarning(lcComDataExp) << "the export settings could not be saved:" << e.what();
    }
}

QString TComDataExport::ExportIniFileName() const
{
    return FComDocIni + QStringLiteral("/Sorvel.ini");
}

// Reading and writing share this test, so a path given by the caller is neither replaced from the
// file nor stored in it.
bool TComDataExport::exportFileRemembered() const
{
    return IMPORTTYPE == 0 && !FParentPath;
}

void TComDataExport::ReadExportIni()
{
    const QString section = fnExportIniSection(RENDOSAKIID);
    if (section.isEmpty())
        return;
    // A file that is there but cannot be read (no right to it, a folder of
    // that name, far too large) reads as a missing one: empty values, and
    // the wizard starts. Its write-back fails the same way and leaves it.
    try {
        const platform::IniFile ini(ExportIniFileName());
        DataFilePathA = ini.ReadString(section, QStringLiteral("DATA"), QString());
        KOMONSAKI = ini.ReadString(section, QStringLiteral("KOMONSAKI"), QString());
        if (exportFileRemembered())
            ExpFilePath = ini.ReadString(section, QStringLiteral("EXPORTFILE"), QString());
    } catch (const std::exception& e) {
        qCWarning(lcComDataExp) << "the export settings could not be read:" << e.what();
    }
}

void TComDataExport::WriteExportIni()
{
    const QString section = fnExportIniSection(RENDOSAKIID);
    if (section.isEmpty())
        return;
    platform::IniFile ini(ExportIniFileName());
    ini.WriteString(section, QStringLiteral("DATA"), DataFilePathA);
    // A client name may hold a line break; it is kept on one line so that
    // the path beside it is remembered all the same.
    ini.WriteString(section, QStringLiteral("KOMONSAKI"), platform::IniOneLine(KOMONSAKI));
    if (exportFileRemembered())
        ini.WriteString(section, QStringLiteral("EXPORTFILE"), ExpFilePath);
    ini.UpdateFile();
}
