#include "wizard/WizardStartup.h"

#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "platform/core/FileAccess.h"
#include "platform/ini/IniFile.h"
#include "platform/os/Folders.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QMenuBar>
#include <QStyle>

#include <sys/stat.h>
#include <unistd.h>

TDefaultLocalIniWriter DefaultLocalIniWriter;

const QString WizardAppName = QStringLiteral("Sorvel連動コンポーネント");

namespace {

// The program's name in a start-up message: the name the start-up leaves
// empty until the main form shows is never missing from the words.
QString programName() { return SystemDef.AppName.isEmpty() ? WizardAppName : SystemDef.AppName; }

const QString kInitFailed = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。");
const QString kNoDataFolder =
    QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。\rデータフォルダの取得に失敗しました。");
const QString kNotConfigured = QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。");
const QString kNoServerName =
    QStringLiteral("データベースサーバーのコンピュータ名が設定されていません。\r初期設定画面を開きます。");

QString localName(const QString& name)
{
    QString s = name;
    s.replace(u'\\', u'/');
    return s;
}

QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The upper folder of a path ("/" stays "/").
QString parentFolder(const QString& path)
{
    const QString parent = QFileInfo(path).absolutePath();
    return parent.isEmpty() ? path : parent;
}

// The user who owns `file` when that is another user than the one running
// the program (their login name, else their number); empty otherwise.
QString otherOwner(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || st.st_uid == ::geteuid())
        return QString();
    return platform::OwnerOf(file);
}

// The connection file of the data folder belongs to another user: it is
// neither moved aside nor replaced (that user's program would lose its
// settings, and this one would log on with settings that are not the
// office's). The user reads whose folder it is and what to do.
[[noreturn]] void refuseOthersSettings(const QString& file, const QString& owner)
{
    throw EInitSystemSettings(
        QStringLiteral("データフォルダ「%1」はユーザー「%2」のデータフォルダです。\r"
                       "接続設定ファイル「%3」はユーザー「%2」のファイルのため、読み取ることも作り直すこともできません。\r"
                       "%4を終了します。\r"
                       "このフォルダのデータはユーザー「%2」でログインして使用して下さい。"
                       "複数のユーザーで同じデータを使用するときは、データベースサーバーを使用して下さい。")
            .arg(QFileInfo(file).absolutePath(), owner, file, programName()));
}

// Section LOCAL of the local connection file is blank when it is missing or
// holds no key.
// The connection settings file exists but cannot be read as settings (it
// cannot be opened, or it holds no section at all): it is kept under a backup
// name, the user is told which file it was, and the caller writes the default
// one. False when even the backup cannot be made (then nothing is replaced).
bool keepUnreadableSettings(const QString& file, QString* backup)
{
    QString reason;
    try {
        const platform::IniFile ini(file);
        if (!ini.ReadSections().isEmpty() || QFileInfo(file).size() == 0)
            return true;  // readable
        reason = QStringLiteral("no section");
    } catch (const platform::IniError& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (const QString owner = otherOwner(file); !owner.isEmpty())
        refuseOthersSettings(file, owner);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    *backup = file + QStringLiteral(".") + stamp + QStringLiteral(".bak");
    qWarning().noquote() << "connection settings" << file << "unreadable:" << reason;
    if (!QFile::rename(file, *backup)) {
        backup->clear();
        return false;
    }
    fnMessageDlg(QStringLiteral("接続設定ファイル「%1」を読み取ることができませんでした。\r"
                                "元のファイルを「%2」として残し、初期設定のファイルを作成します。")
                     .arg(file, *backup),
                 mtWarning, mbOK);
    return true;
}

bool localSectionBlank(const platform::IniFile& ini)
{
    for (const QString& line : ini.ReadSectionValues(QStringLiteral("LOCAL"))) {
        if (!line.section(u'=', 0, 0).trimmed().isEmpty())
            return false;
    }
    return true;
}

void readLocalSection(const platform::IniFile& ini)
{
    const QString s = QStringLiteral("LOCAL");
    SystemDef.SERVERNAME = ini.ReadString(s, QStringLiteral("HOSTNAME"), QString());
    SystemDef.GOGLOBAL = ini.ReadString(s, QStringLiteral("GOGLOBAL"), QString()).toUpper() == QLatin1String("YES");
    SystemDef.GROUP = ini.ReadString(s, QStringLiteral("GROUP"), QString()).toUpper() == QLatin1String("YES");
    SystemDef.IBPATHDEF = ini.ReadString(s, QStringLiteral("SYSDIR"), QString());
    SystemDef.IBUSER = ini.ReadString(s, QStringLiteral("USER"), QString()).toUpper();
    SystemDef.PASWORD = ini.ReadString(s, QStringLiteral("PASSWORD"), QString());
}

} // namespace

TStartupMetrics fnStartupMetrics()
{
    TStartupMetrics m;
    QStyle* style = QApplication::style();
    if (style) {
        m.TittleHeight = style->pixelMetric(QStyle::PM_TitleBarHeight);
        m.FlameHeight = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("M"));
        m.MenuBarHeight = bar.sizeHint().height();
    }
    return m;
}

void ApplyAppInfo()
{
    pcApplyAppInfo(AppInfo);
    HomeDirName = localName(HomeDirName);
    CorvikDirName = localName(CorvikDirName);
}

bool CreateDefaultLocalIni()
{
    if (!DefaultLocalIniWriter)
        return false;
    return DefaultLocalIniWriter();
}

void InitSystemSettings(const QFont& formFont)
{
    TSystemDef& sd = SystemDef;

    // 1. Application name and screen metrics.
    sd.AppName.clear();
    sd.OSVersion = fnGetOSMajorVersion();
    const TStartupMetrics metrics = fnStartupMetrics();
    sd.MenuBarHeight = metrics.MenuBarHeight;
    sd.TittleHeight = metrics.TittleHeight;
    sd.FlameHeight = metrics.FlameHeight;
    sd.ControlBarHeight = 0;
    sd.ChoseiPixcel = sd.FlameHeight > 4 ? 2 * (sd.FlameHeight - 4) : 0;

    // 2. Product, user and computer.
    AppKind = 0;
    sd.AppPsName = sd.AppName;
    sd.SYSUSER = fnGetWinUserName();
    sd.PCNAME = fnGetPCName();

    // 3. Program folders.
    sd.EXEPATH = platform::folders::program();
    sd.ROOT = parentFolder(sd.EXEPATH);
    sd.FORM = joinPath(sd.ROOT, QStringLiteral("print"));
    sd.HELP = joinPath(sd.ROOT, QStringLiteral("help"));
    sd.SQL = joinPath(sd.ROOT, QStringLiteral("sql"));

    // 4. The data folder.
    const QString common = platform::folders::commonAppData();
    if (common.isEmpty())
        throw EInitSystemSettings(kNoDataFolder.arg(programName()));
    sd.APPDATA = joinPath(common, localName(HomeDirName));

    // 5. Folders below it and the connection defaults.
    sd.INI = sd.APPDATA + QStringLiteral("/ini");
    sd.LOG = sd.APPDATA + QStringLiteral("/log");
    sd.APPTEMP = sd.APPDATA + QStringLiteral("/temp");
    const QString temp = platform::folders::temp();
    if (!temp.isEmpty() && QFileInfo(temp).isDir())
        sd.TEMP = temp;
    sd.SYSTEM = platform::folders::system();
    sd.USER = joinPath(platform::folders::documents(), localName(HomeDirName));
    sd.EVIEW_DATA = joinPath(sd.TEMP, localName(DUvaduDirName));
    sd.IBPATHDEF = sd.APPDATA + QStringLiteral("/data");
    sd.IBPATHDAT.clear();
    sd.SERVERNAME = sd.PCNAME;
    sd.IBUSER = QStringLiteral("FENMOR");
    sd.PASWORD.clear();

    // 6. Fonts.
    sd.DefaultFont = formFont;
    sd.NowFont = formFont;

    // 7. Working folders. The folder in the user's documents (USER) is only
    //    offered for backups and conversions: it is made by whatever writes
    //    into it, not here. (The installation type is not known yet: the
    //    logon chooses it after this start-up.)
    const QStringList working{sd.INI, sd.LOG, sd.APPTEMP};
    for (const QString& folder : working) {
        if (!QDir().mkpath(folder))
            throw EInitSystemSettings(kInitFailed.arg(programName()));
    }

    // 8. The local connection settings.
    sd.APPINI = sd.APPDATA + u'/' + AppBaseName + QStringLiteral(".ini");

    // 9. Read them; a client/server installation without a host name gets one
    //    more pass through the default settings, never an endless loop.
    bool exists = QFileInfo::exists(sd.APPINI);
    if (exists && (AppKind == 0 || AppKind == 2)) {
        QString backup;
        if (!keepUnreadableSettings(sd.APPINI, &backup))
            throw EInitSystemSettings(QStringLiteral("接続設定ファイル「%1」を読み取ることができませんでした。\r%2を終了します。")
                                          .arg(sd.APPINI, programName()));
        exists = backup.isEmpty();
    }
    for (int pass = 0;; ++pass) {
        if (AppKind == 0 || AppKind == 2) {
            if (!exists && !CreateDefaultLocalIni())
                throw EInitSystemSettings(kNotConfigured.arg(programName()));
            platform::IniFile ini(sd.APPINI);
            if (localSectionBlank(ini)) {
                if (const QString owner = otherOwner(sd.APPINI); !owner.isEmpty())
                    refuseOthersSettings(sd.APPINI, owner);
                if (!CreateDefaultLocalIni())
                    throw EInitSystemSettings(kNotConfigured.arg(programName()));
                ini = platform::IniFile(sd.APPINI);
                if (localSectionBlank(ini))
                    throw EInitSystemSettings(kNotConfigured.arg(programName()));
            }
            readLocalSection(ini);
        }
        switch (AppType) {
        case nvatSA:
            sd.SERVERNAME.clear();
            sd.GOGLOBAL = false;
            sd.ANONYMOUS = false;
            sd.GROUPID = 10000;
            return;
        case nvatCS:
            if (sd.SERVERNAME.isEmpty()) {
                if (pass > 0)
                    throw EInitSystemSettings(kNotConfigured.arg(programName()));
                fnMessageDlg(kNoServerName, mtInformation, mbOK);
                exists = false;
                continue;
            }
            sd.GOGLOBAL = false;
            sd.GROUP = false;
            sd.GROUPID = 10000;
            return;
        case nvatSBC:
            sd.GROUPID = sd.GROUP ? 0 : 10000;
            return;
        }
        return;
    }
}
