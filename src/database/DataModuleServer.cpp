// The data module's preparation of work on the database server: the check
// that the server's port answers before a connection is attempted, and the
// one-time warm-up of the open data set's account tables (or the clearing of
// the operator's input histories).

#include "database/DataModule.h"

#include "common/uAccMessage.h"
#include "common/uAccQuery.h"

#include <QLoggingCategory>
#include <QTcpSocket>

#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

bool TDM::IsFirebirdRunning()
{
    if (AppType == nvatSA)
        return true;
    {
        // One plain TCP connection attempt, bounded so a silent host cannot
        // hold the screen; no TLS, no reconnection.
        QTcpSocket socket;
        socket.connectToHost(SystemDef.SERVERNAME, static_cast<quint16>(FbPort));
        const bool connected = socket.waitForConnected(FbPortTimeoutMs);
        if (connected) {
            socket.disconnectFromHost();
            return true;
        }
        qCWarning(lcDataModule).noquote() << "database server" << SystemDef.SERVERNAME << "port" << FbPort
                                          << "does not answer:" << socket.errorString();
    }
    const QString firstLine = QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。");
    QStringList lines{firstLine};
    if (AppType == nvatSBC) {
        const QString sbcName = SbcKind < SbcNames.size() ? SbcNames[SbcKind] : QString();
        lines << QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。").arg(sbcName)
              << QStringLiteral("２）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("４）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    } else {
        lines << QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、"
                                "このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    }
    fnMessageDlg(lines.join(QLatin1Char('\r')), mtInformation, mbOK);
    return false;
}

void TDM::GetZandakaCash(int32_t AValue)
{
    try {
        if (AValue == -1) {
            AccInf.CashOn_ToukiZan = true;
            AccInf.CashOn_KakoZan = true;
            const QString key = QString::number(SystemDef.OPCODE2);
            for (const char16_t* group : {u"仕訳帳＿摘要履歴", u"仕訳帳＿取引履歴", u"総勘定元帳＿摘要履歴",
                                          u"総勘定元帳＿取引履歴", u"SorvelⅢ入力＿摘要履歴", u"SorvelⅢ入力＿取引履歴"})
                DeleteAccRegBlob(QString::fromUtf16(group), key, QString());
            return;
        }
        platform::OwnTransaction own(IBTransactionDAT);
        auto warm = [this](const char* table) {
            TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
            q.Open();
            q.Close();
        };
        if (!AccInf.CashOn_ToukiZan) {
            warm("KAMOKU_MS");
            warm("KAMOKU_SZ");
            AccInf.CashOn_ToukiZan = true;
        }
        if (AValue == 1 && !AccInf.CashOn_KakoZan) {
            warm("KAKOZAN");
            AccInf.CashOn_KakoZan = true;
        }
        own.Commit();
    } catch (const std::exception& e) {
        // Only a warm-up: nothing depends on it having run.
        qCWarning(lcDataModule) << "warming the account tables failed:" << e.what();
    }
}
