#include "database/ConnectDiagnosis.h"

#include "common/uAccDbError.h"
#include "common/uAccRecord.h"
#include "platform/db/FbServerAddress.h"
#include "platform/db/IBError.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

// Status codes of the client library that tell the causes apart.
constexpr int NetLookupError = 335544704;  // failed to locate host machine
constexpr int HostUnknown = 335544706;     // name not found in hosts or DNS
constexpr int NetConnectError = 335544722; // failed to establish a connection
constexpr int LoginError = 335544472;      // user name and password are not defined
constexpr int AlreadyOpened = 335545107;   // database already opened with another engine instance
constexpr int IoOpenError = 335544734;     // error while trying to open a file
constexpr int SysRequest = 335544373;      // operating system directive failed

const QString Heading = QStringLiteral("ログイン処理に失敗しました。");
const QString SettingsHint = QStringLiteral("ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。");
// The button exists in the logon of every installation but is enabled only
// for a server: a stand-alone logon is never sent to it.
QString settingsHint()
{
    return AppType == nvatSA ? QString() : SettingsHint;
}

QStringList withSettingsHint(QStringList lines)
{
    if (!settingsHint().isEmpty())
        lines << settingsHint();
    return lines;
}

// The folder the engine's refused system call named ("-/tmp/firebird/" on a
// line of its own), else the engine's lock folder of this process.
QString refusedFolder(const QString& engineText)
{
    const QStringList lines = engineText.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = it->trimmed();
        if (line.startsWith(QLatin1Char('-')))
            line.remove(0, 1);
        if (line.startsWith(QLatin1Char('/')))
            return line;
    }
    const QString lock = qEnvironmentVariable("FIREBIRD_LOCK");
    return lock.isEmpty() ? QStringLiteral("/tmp/firebird") : lock;
}

// This computer's engine keeps its lock files in one folder; a folder it may
// not write (another user's, or the server's group's alone) stops every
// database it would open here.
QStringList engineFolderLines(const QString& folder, bool accessRefused)
{
    return {Heading,
            accessRefused ? QStringLiteral("このコンピュータのデータベースエンジンが、作業用のフォルダ「%1」を使用できませんでした(アクセス権がありません)。").arg(folder)
                   : QStringLiteral("このコンピュータのデータベースエンジンが、作業用のフォルダ「%1」を使用できませんでした。").arg(folder),
            QStringLiteral("このフォルダにこのユーザーが読み書きできるか、コンピュータの管理者に確認して下さい。")};
}

const QString FirewallHint = QStringLiteral(
    "ファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。");

} // namespace

TFbConnectFault fnConnectFault(const EIBError& e)
{
    if (e.HasGDSCode(NetLookupError) || e.HasGDSCode(HostUnknown))
        return TFbConnectFault::HostNotFound;
    if (e.HasGDSCode(LoginError))
        return TFbConnectFault::LoginRefused;
    if (e.HasGDSCode(AlreadyOpened) || e.HasGDSCode(platform::fbcode::LockConflict))
        return TFbConnectFault::FileHeldByServer;
    if (e.HasGDSCode(platform::fbcode::NetworkError) || e.HasGDSCode(NetConnectError))
        return TFbConnectFault::ServerNotAnswering;
    if (e.HasGDSCode(platform::fbcode::IoError) || e.HasGDSCode(IoOpenError))
        return TFbConnectFault::FileNotFound;
    if (e.HasGDSCode(SysRequest))
        return TFbConnectFault::EngineFolderRefused;
    return TFbConnectFault::Other;
}

QStringList fnConnectFaultLines(TFbConnectFault fault, const QString& server, int32_t AProcType)
{
    const auto address = platform::FbServerAddress::parse(server, FbPort);
    switch (fault) {
    case TFbConnectFault::HostNotFound:
        return {Heading, QStringLiteral("データサーバーのコンピュータ名「%1」が見つかりません。").arg(address.host),
                QStringLiteral("コンピュータ名が正しいか、ネットワークに接続されているか確認して下さい。"), SettingsHint};
    case TFbConnectFault::ServerNotAnswering:
    case TFbConnectFault::PortClosed:
    case TFbConnectFault::ServerSilent: {
        // What happened at the port, then the likely causes of that answer:
        // a refusal means the computer is there and nothing listens at the
        // port; silence means the computer, the address or a firewall.
        const QString what = fault == TFbConnectFault::PortClosed
                                 ? QStringLiteral("データサーバー「%1」がポート%2への接続を拒否しました(ポートで待ち受けているものがありません)。")
                             : fault == TFbConnectFault::ServerSilent
                                 ? QStringLiteral("データサーバー「%1」のポート%2から、待ち時間内に何の応答もありませんでした。")
                                 : QStringLiteral("データサーバー「%1」のポート%2が応答しません。");
        QStringList lines{Heading, what.arg(address.host).arg(address.port)};
        if (AppType == nvatSBC) {
            const QString sbcName = SbcKind < SbcNames.size() ? SbcNames[SbcKind] : QString();
            lines << QStringLiteral("%1ソリューションが正常に動作しているか確認して下さい。").arg(sbcName);
        }
        if (fault == TFbConnectFault::ServerSilent)
            lines << QStringLiteral("サーバーのコンピュータが起動してネットワークに接続されているか、コンピュータ名が正しいか確認して下さい。");
        else
            lines << QStringLiteral("サーバー上でFirebirdサービスが起動しているか、ポート番号が正しいか確認して下さい。")
                  << QStringLiteral("コンピュータ名にポート番号を付ける場合は「コンピュータ名/ポート番号」の形で入力して下さい。");
        lines << FirewallHint << SettingsHint;
        return lines;
    }
    case TFbConnectFault::LoginRefused:
        if (AppType == nvatSA)
            return {Heading, QStringLiteral("データベースがデータベースのユーザーまたはパスワードを受け付けませんでした。")};
        return {Heading, QStringLiteral("データサーバーがデータベースのユーザーまたはパスワードを受け付けませんでした。"),
                QStringLiteral("ログイン画面の[サーバー設定]ボタンを押してデータベースのユーザーとパスワードを確認して下さい。")};
    case TFbConnectFault::FileHeldByServer:
        // Only a file this computer opens itself (stand-alone, or a file of
        // this computer) meets it: a server's clients all go through it.
        return {Heading, QStringLiteral("データファイルは他のプログラム(このコンピュータのデータサーバーなど)が使用中のため、開くことができません。"),
                QStringLiteral("使用中のプログラムを終了してから、もう一度行って下さい。")};
    case TFbConnectFault::FileNotFound:
        if (AppType == nvatSA && AProcType == 1)
            return {Heading + QStringLiteral("以下の理由が考えられます。"), QStringLiteral("１）財務アプリケーションがインストールされていない。"),
                    QStringLiteral("２）データファイルが見つからない。"), QStringLiteral("３）別のプロセスがデータファイルを使用中。")};
        if (AppType == nvatSA)
            return {Heading + QStringLiteral("以下の理由が考えられます。"), QStringLiteral("１）データファイルが見つからない。"),
                    QStringLiteral("２）別のプロセスがデータファイルを使用中。")};
        return {Heading, QStringLiteral("データサーバー上にシステムデータベースが見つからないか、開くことができません。"),
                QStringLiteral("データの場所が正しいか確認して下さい。"), SettingsHint};
    case TFbConnectFault::EngineFolderRefused:
        return engineFolderLines(refusedFolder(QString()), false);
    case TFbConnectFault::Other:
        break;
    }
    return withSettingsHint({Heading, QStringLiteral("データベースの接続処理でエラーが発生しました。詳しい内容はログに記録されています。")});
}

QStringList fnConnectErrorLines(const EIBError& e, const QString& server, const QString& what, int32_t AProcType)
{
    qCWarning(lcDataModule).noquote() << what << "failed:" << "server" << server << "code" << e.IBErrorCode()
                                      << "sqlcode" << e.SQLCode() << "engine:" << e.Message();
    const TFbConnectFault fault = fnConnectFault(e);
    if (fault == TFbConnectFault::EngineFolderRefused)
        return engineFolderLines(refusedFolder(e.Message()), e.Message().contains(QLatin1String("Permission denied")));
    QStringList lines = fnConnectFaultLines(fault, server, AProcType);
    if (fault == TFbConnectFault::Other) {
        const QString text = fnFbErrorSentence(e.IBErrorCode(), e.SQLCode());
        if (!text.isEmpty())
            lines.insert(1, QStringLiteral("(エラーコード:%1) %2").arg(e.IBErrorCode()).arg(text));
    }
    return lines;
}
