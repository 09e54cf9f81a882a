#pragma once
// The relay server's request protocol, as pure functions: the request text of
// every request code, the escaping of the values, the reading of the reply by
// line position and column, the server information of the ten folders or
// areas, the status messages, the time stamps, and the small decisions the
// cloud-share entries take from them. The transport (TLS) is TusinTransport.
//
// A request is an HTTP/1.0-shaped GET written byte for byte; the reply is read
// as raw lines: empty lines before the first non-empty one are skipped, then
// every line counts, the HTTP status and header lines of the reply included.

#include "platform/core/TDateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>

// The request codes.
enum TRelayCode : int32_t {
    rcServerInfoRelay = 1721,
    rcServerInfoCloud = 1726,
    rcCloudStatus = 1731,
    rcDeleteRelay = 1752,
    rcDeleteCloud = 1754,
    rcMasterSendDone = 1810,
    rcRelaySendDone = 1821,
    rcCloudSendDone = 1824,
    rcRelayRecvDone = 1831,
    rcCloudUseStart = 1834,
};

// One request: the code, the query keys with their values as they go on the
// wire (already escaped), and whether one more empty line follows the header.
struct TRelayRequest {
    int32_t Code = 0;
    QList<QPair<QString, QString>> Keys;
    bool ExtraEmptyLine = false;
};

// The text of a value that is not Base64: letters and digits stay as they are,
// every other byte of its UTF-8 form is percent-encoded. IDs and passwords are
// letters and digits when saved, so they go out unchanged.
QString fnQueryValue(const QString& text);
// The escaping of a Base64 text for the request line: "+" -> "%2b", "=" -> "%3d".
QString EscapeQueryText(const QString& base64);
// A text as it is sent for fSg, fOpName and fPcName: trimmed of half- and
// full-width blanks, UTF-8, Base64 (no line breaks), escaped.
QString fnBase64QueryText(const QString& text);
// The inverse of the Base64 fields of a reply (UTF-8 bytes).
QString fnFromBase64Text(const QString& base64);
// The two-digit folder or area number: "01" .. "10".
QString fnAreaText(int32_t number);
// A fiscal date as "yyyymmdd0000".
QString fnFiscalDateText(TDateTime date);
// The data version as four digits, major and minor two digits each.
QString fnVersionKey(int32_t major, int32_t minor);

// The request bytes, header lines and empty line(s) included.
QByteArray fnRequestBytes(const TRelayRequest& request, const QString& host);
// The request line for a log, with the communication password blanked out.
QString fnRequestLineForLog(const TRelayRequest& request);

// Builders, one per request kind. Texts are given plain; the builders escape.
TRelayRequest fnServerInfoRequest(bool cloud, const QString& sSno, const QString& sFName, int32_t oemKind,
                                  bool rendou);
TRelayRequest fnCloudStatusRequest(const QString& sSno, const QString& sFName, int32_t area, int32_t share,
                                   const QString& fOpName, const QString& fPcName);
TRelayRequest fnDeleteRequest(bool cloud, const QString& sSno, const QString& sFName, int32_t area);
// The completion of a send: 1810 master, 1821 relay, 1824 cloud (the last
// adds operator and computer).
struct TSendDoneValues {
    QString sSno, sFName;
    int32_t Area = 0;
    QString DataName;  // fSg, plain
    int32_t Nendo = 0;
    TDateTime Kishu, Kimatu;
    QString Password;  // fPa
    QString Version;   // fYobi, four digits
    QString OpNameM, PcNameM;  // plain identity texts (1824 only)
};
TRelayRequest fnSendDoneRequest(int32_t code, const TSendDoneValues& v);
TRelayRequest fnRelayRecvDoneRequest(const QString& sSno, const QString& sFName, int32_t area);
// The use start; the send writes one more empty line after the header.
TRelayRequest fnUseStartRequest(const QString& sSno, const QString& sFName, int32_t area,
                                const QString& opNameM, const QString& pcNameM, bool extraEmptyLine);

// Failures of a relay request below the protocol.
class ERelayError : public std::runtime_error {
public:
    enum TKind { Connect, Tls, Timeout, Closed, Protocol };
    ERelayError(TKind kind, const std::string& what) : std::runtime_error(what), FKind(kind) {}
    TKind Kind() const { return FKind; }
    // A fixed label for messages that name the error's kind.
    const char* KindName() const;

private:
    TKind FKind;
};

// Reads reply lines by number. `next` delivers the raw lines in order (CR
// stripped) and throws ERelayError (Closed) when the reply has ended.
class TReplyReader {
public:
    explicit TReplyReader(std::function<QByteArray()> next) : FNext(std::move(next)) {}
    // Line n (1-based), reading on as far as needed; lines already passed are kept.
    QString Line(int32_t n);
    int32_t LinesRead() const { return static_cast<int32_t>(FLines.size()); }

private:
    std::function<QByteArray()> FNext;
    QStringList FLines;
};

// Characters from a 1-based column to the end.
QString fnColumn(const QString& line, int32_t column);
// The status at columns 11 to 13.
QString fnReplyStatus(const QString& line);

// Time stamps of line 5 (read from column 8). Invalid when malformed.
struct TReplyStamp {
    QString Raw;     // the text from column 8
    QString Joined;  // "yyyy/mm/dd hh:nn:ss"
    QDateTime Time;
};
TReplyStamp fnSeparatedStamp(const QString& line5);
TReplyStamp fnCompactStamp(const QString& line5);

// The ten folders or areas of a server-information reply.
struct TAreaTable {
    QString Ftp_Add;
    QString Ftp_Pass;
    std::array<QString, 10> Fol_Name, Data_Name, Kaikei_Nend, Sta_Kikan, Sta_Kikan2, End_Kikan, End_Kikan2,
        Up_Day, Up_Day2, Wp_Day, Pas_Word, Data_Ver, Dn_Day, Dn_Day2, Data_Share, Op_Name, Pc_Name;
};
// Reads lines 6 .. end of a server-information reply whose status was "000".
// `eraDisplay` writes the display values with the era calendar.
void pcReadServerInfo(TReplyReader& reader, bool cloud, bool eraDisplay, TAreaTable& table);

// The message of a status for the server-information (inUse false) and in-use
// (inUse true) operations; empty for "000".
QString fnStatusMessage(const QString& status, int32_t oemKind, bool inUse);

// The display text of a data version.
QString DataVerText(int32_t major, int32_t minor);

// The identity as sent: the operator code right-aligned in four characters
// followed by the name, trimmed; the computer name cut to 15 characters.
QString fnOpNameM(int32_t opCode, const QString& opName);
QString fnPcNameM(const QString& hostName);

// The in-use message of an area. The operator text is read leniently: its
// leading digits are the code, the rest is the name.
QString fnInUseMessage(const QString& opName, const QString& pcName);

// What a cloud fetch does with an area, by its last update, in-use mark and
// the data set's own cloud time (compared at whole seconds).
enum class TCloudFetch { InUse, Receive, UseStart, CurrentInUse };
struct TCloudFetchInput {
    QString Wp_Day;
    bool InUse = false;
    QString Op_Name, Pc_Name;
    TDateTime CloudTime;
    int32_t iCopy = 0;
    bool StandAlone = true;
    QString MyOpNameM, MyPcNameM;
};
TCloudFetch fnCloudFetchDecision(const TCloudFetchInput& in);
