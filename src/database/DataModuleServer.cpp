// The data module's preparation of work on the database server: the check
// that the server's port answers before a connection is attempted, and the
// one-time warm-up of the open data set's account tables (or the clearing of
// the operator's input histories).

#include "database/DataModule.h"

#include "database/ConnectDiagnosis.h"

#include "common/uAccMessage.h"
#include "common/uAccQuery.h"
#include "platform/db/FbServerAddress.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <exception>

// Answers whether the database server can be reached, and reads through account tables ahead of
// their first use. ProbeServerPort waits in a local event loop until the socket reports, the time
// limit passes or the caller cancels; IsFirebirdRunning turns every answer but Accepted into a
// message by way of PortAnswerFault. GetZandakaCash is separate from this: the flags in AccInf
// record which tables are done, so later calls skip them.
Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

TDM::TPortAnswer TDM::ProbeServerPort(const std::function<bool()>& cancelled) const
{
    const auto server = platform::FbServerAddress::parse(SystemDef.SERVERNAME, FbPort);
    // One plain TCP connection attempt, bounded so a silent host cannot hold
    // the screen; no TLS, no reconnection.
    QTcpSocket socket;
    TPortAnswer answer = TPortAnswer::Silent;
    // The loop is the context of the connections below and is declared after the socket, so it is
    // destroyed first. That cuts the connections before the socket goes, and no lambda can run on
    // locals that no longer exist.
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        answer = TPortAnswer::Accepted;
        loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
        // Any other socket error, such as an unreachable network, counts as Silent.
        answer = e == QAbstractSocket::HostNotFoundError       ? TPortAnswer::HostNotFound
                 : e == QAbstractSocket::ConnectionRefusedError ? TPortAnswer::Refused
                                                                : TPortAnswer::Silent;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    // Cancelling is tested before the time limit and wins when both apply. As both are looked at
    // once per 100 ms tick, the wait can run over the limit by about one tick.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (cancelled && cancelled()) {
            answer = TPortAnswer::Cancelled;
            loop.quit();
        } else if (clock.elapsed() >= FbPortTimeoutMs) {
            answer = TPortAnswer::Silent;
            loop.quit();
        }
    });
    tick.start(100);
    socket.connectToHost(server.socketHost(), static_cast<quint16>(server.port));
    // An attempt that fails at once leaves the socket unconnected. A quit sent before exec has no
    // effect, so entering the loop then would only wait for the time limit.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        loop.exec();
    else if (socket.error() == QAbstractSocket::HostNotFoundError)
        answer = TPortAnswer::HostNotFound;
    if (answer == TPortAnswer::Accepted) {
        socket.disconnectFromHost();
    } else {
        socket.abort();
        if (answer != TPortAnswer::Cancelled)
            qCWarning(lcDataModule).noquote() << "database server" << server.host << "port" << server.port
                                              << "does not answer:" << static_cast<int>(answer) << socket.errorString();
    }
    return answer;
}

// The default branch takes Accepted and Cancelled, which name no fault of their own.
TFbConnectFault TDM::PortAnswerFault(TPortAnswer answer)
{
    switch (answer) {
    case TPortAnswer::HostNotFound: return TFbConnectFault::HostNotFound;
    case TPortAnswer::Refused: return TFbConnectFault::PortClosed;
    case TPortAnswer::Silent: return TFbConnectFault::ServerSilent;
    default: return TFbConnectFault::ServerNotAnswering;
    }
}

bool TDM::IsFirebirdRunning()
{
    // This application type is answered with true without any probe.
    if (AppType == nvatSA)
        return true;
    const TPortAnswer answer = ProbeServerPort();
    if (answer == TPortAnswer::Accepted)
        return true;
    fnMessageDlg(fnConnectFaultLines(PortAnswerFault(answer), SystemDef.SERVERNAME).join(QLatin1Char('\r')), mtInformation, mbOK);
    return false;
}

// With -1 the tables are marked as done without being read, and the input histories under OPCODE2
// are deleted. With 1 KAKOZAN is read as well; other values stop at the first two tables. A call
// with 0 followed by one with 1 reads KAMOKU_MS and KAMOKU_SZ first, then only KAKOZAN.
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
        // Counting makes the server visit the table's records; the count itself is not used.
        auto warm = [this](const char* table) {
            TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table));
            q.Open();
            q.Close();
        };
        if (!AccInf.CashOn_ToukiZan) {
            warm("KAMOKU_MS");
            warm("KAMOKU_SZ");
            // Set only after both counts have run, so a failure leaves the flag off and a later
            // call tries again.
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
