/*
 * Builds the request text for the relay server and turns its reply lines into status codes, time
 * stamps and a table of ten areas. Each builder fills a TRelayRequest with a code and already
 * escaped values; fnRequestBytes and fnRequestLineForLog then share one formatter, so the wire and
 * the log differ only in the masked password. Replies are pulled through TReplyReader, and the
 * fields are cut out by fixed columns. The remaining functions work on those results: messages for
 * a status or an area in use, identity texts, and the choice fnCloudFetchDecision makes from the
 * stored times and names.
 */
#include "communication/TusinProtocol.h"

#include "common/uAccFunction2Text.h"

#include <QDate>
#include <QTime>

namespace {

const QChar kFullSpace(0x3000);

// Moves both ends inward over half-width and U+3000 blanks only; tabs and line breaks stay. In a
// text of nothing but blanks b runs up to e, and the result is empty.
QString trimBlanks(const QString& text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == kFullSpace; };
    while (b < e && blank(text.at(b)))
        ++b;
    while (e > b && blank(text.at(e - 1)))
        --e;
    return text.mid(b, e - b);
}

// Plain ASCII ranges, so the bytes of a multi-byte UTF-8 character do not match and get
// percent-encoded.
bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "yyyy/mm/dd hh:nn" from a text laid out as characters 1-4, 6-7, 9-10, 12-16.
QString slashedMinutes(const QString& v)
{
    // Only positions count: whatever stands between the date parts is replaced by a slash, while
    // the five time characters are copied with their own separator.
    return v.mid(0, 4) + QLatin1Char('/') + v.mid(5, 2) + QLatin1Char('/') + v.mid(8, 2) + QLatin1Char(' ')
           + v.mid(11, 5);
}

// Takes only the first ten characters, the date, so callers append the time themselves.
QString eraDate(const QString& stored)
{
    const TDateTime d = fnStrToDateTimeDef(stored.left(10));
    return fnDateToStr(QStringLiteral("yy/mm/dd"), 2, d);
}

// Gives an invalid QDateTime when the text does not fit the pattern, for example when a short
// reply line left parts of it empty.
QDateTime stampTime(const QString& joined)
{
    QDateTime t = QDateTime::fromString(joined, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return t;
}

void addKey(TRelayRequest& r, const char* key, const QString& value)
{
    r.Keys.append({QString::fromLatin1(key), value});
}

} // namespace

QString fnQueryValue(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Works byte by byte on the UTF-8 form: "-" becomes "%2D", and one kana becomes three such
        // groups. The cast to unsigned keeps bytes from 0x80 up in the range 0 to 255, so two hex
        // digits are enough.
        if (isAlnum(c))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// Of the Base64 alphabet only "/" goes out unescaped among the non-alphanumeric characters. A
// plain "+" is commonly read as a blank in a query, and "=" separates key from value.
QString EscapeQueryText(const QString& base64)
{
    QString s = base64;
    s.replace(QLatin1Char('+'), QStringLiteral("%2b"));
    s.replace(QLatin1Char('='), QStringLiteral("%3d"));
    return s;
}

// Trimming comes before the encoding, since blanks can no longer be found afterwards. Example: " a
// " is trimmed to "a", encoded as "YQ==" and sent as "YQ%3d%3d"; an empty text gives an empty
// value.
QString fnBase64QueryText(const QString& text)
{
    QString b64 = QString::fromLatin1(trimBlanks(text).toUtf8().toBase64());
    b64.remove(QLatin1Char('\r'));
    b64.remove(QLatin1Char('\n'));
    return EscapeQueryText(b64);
}

// Expects plain Base64 as it stands in a reply; the percent escapes of EscapeQueryText are not
// undone here.
QString fnFromBase64Text(const QString& base64)
{
    return QString::fromUtf8(QByteArray::fromBase64(base64.trimmed().toLatin1()));
}

QString fnAreaText(int32_t number)
{
    // 7 gives "07" and 10 gives "010", cut to "10". A number above 99 would lose its leading
    // digits.
    return (QStringLiteral("0") + QString::number(number)).right(2);
}

QString fnFiscalDateText(TDateTime date)
{
    const QDate d = date.toQDateTime().date();
    return d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("0000");
}

QString fnVersionKey(int32_t major, int32_t minor)
{
    // Two digits are a minimum width: 15 and 1 give "1501", but a part above 99 would make the key
    // longer than four characters.
    return QStringLiteral("%1%2").arg(major, 2, 10, QLatin1Char('0')).arg(minor, 2, 10, QLatin1Char('0'));
}

static QString requestLine(const TRelayRequest& request, bool forLog)
{
    QString line = QStringLiteral("GET /request.php?Scode=") + QString::number(request.Code);
    bool first = true;
    for (const auto& [key, value] : request.Keys) {
        // The mask depends on the exact key "fPa" that fnSendDoneRequest adds; a password sent
        // under another key would appear in the log.
        const QString shown = forLog && key == QLatin1String("fPa") ? QStringLiteral("***") : value;
        if (first)
            line += QStringLiteral("&") + key + QLatin1Char('=') + shown;
        else
            line += QLatin1Char('&') + key + QLatin1Char('=') + shown;
        first = false;
    }
    return line + QStringLiteral(" HTTP/1.0");
}

QByteArray fnRequestBytes(const TRelayRequest& request, const QString& host)
{
    // The conversion to Latin-1 loses nothing only while the values are plain ASCII, which the
    // escaping in the builders provides.
    QByteArray out = requestLine(request, false).toLatin1() + "\r\n";
    out += "Host: " + host.toLatin1() + "\r\n";
    out += "User-Agent: Pelmora\r\n";
    out += "Connection: Close\r\n";
    // This empty line ends the header; ExtraEmptyLine adds a second one after it.
    out += "\r\n";
    if (request.ExtraEmptyLine)
        out += "\r\n";
    return out;
}

QString fnRequestLineForLog(const TRelayRequest& request)
{
    return requestLine(request, true);
}

TRelayRequest fnServerInfoRequest(bool cloud, const QString& sSno, const QString& sFName, int32_t oemKind,
                                  bool rendou)
{
    TRelayRequest r;
    r.Code = cloud ? rcServerInfoCloud : rcServerInfoRelay;
    addKey(r, "sSno", fnQueryValue(sSno));
    addKey(r, "sFName", fnQueryValue(sFName));
    // The OEM kinds 1 and 2 take precedence over cloud: they send sTRKubn and no sRendou, even for
    // a cloud request. A relay request of another kind carries neither key, and rendou has no
    // effect there.
    if (oemKind == 1 || oemKind == 2)
        addKey(r, "sTRKubn", QStringLiteral("10"));
    else if (cloud)
        addKey(r, "sRendou", rendou ? QStringLiteral("1") : QStringLiteral("0"));
    return r;
}

TRelayRequest fnCloudStatusRequest(const QString& sSno, const QString& sFName, int32_t area, int32_t share,
                                   const QString& fOpName, const QString& fPcName)
{
    TRelayRequest r;
    r.Code = rcCloudStatus;
    addKey(r, "sSno", fnQueryValue(sSno));
    addKey(r, "sFName", fnQueryValue(sFName));
    addKey(r, "fSname", fnAreaText(area));
    addKey(r, "fShare", QString::number(share));
    addKey(r, "fOpName", fnBase64QueryText(fOpName));
    addKey(r, "fPcName", fnBase64QueryText(fPcName));
    return r;
}

TRelayRequest fnDeleteRequest(bool cloud, const QString& sSno, const QString& sFName, int32_t area)
{
    TRelayRequest r;
    r.Code = cloud ? rcDeleteCloud : rcDeleteRelay;
    addKey(r, "sSno", fnQueryValue(sSno));
    addKey(r, "sFName", fnQueryValue(sFName));
    addKey(r, "fSname", fnAreaText(area));
    return r;
}

TRelayRequest fnSendDoneRequest(int32_t code, const TSendDoneValues& v)
{
    TRelayRequest r;
    r.Code = code;
    r.ExtraEmptyLine = true;
    addKey(r, "sSno", fnQueryValue(v.sSno));
    addKey(r, "sFName", fnQueryValue(v.sFName));
    addKey(r, "fSname", fnAreaText(v.Area));
    addKey(r, "fSg", fnBase64QueryText(v.DataName));
    addKey(r, "fNe", QString::number(v.Nendo));
    addKey(r, "fKis", fnFiscalDateText(v.Kishu));
    addKey(r, "fKie", fnFiscalDateText(v.Kimatu));
    addKey(r, "fPa", fnQueryValue(v.Password));
    // Goes out unescaped, so it must already consist of characters that are valid in a request
    // line, such as the digits of fnVersionKey.
    addKey(r, "fYobi", v.Version);
    // The caller's code is sent unchecked; only the cloud code adds the two identity keys.
    if (code == rcCloudSendDone) {
        addKey(r, "fOpName", fnBase64QueryText(v.OpNameM));
        addKey(r, "fPcName", fnBase64QueryText(v.PcNameM));
    }
    return r;
}

TRelayRequest fnRelayRecvDoneRequest(const QString& sSno, const QString& sFName, int32_t area)
{
    TRelayRequest r;
    r.Code = rcRelayRecvDone;
    r.ExtraEmptyLine = true;
    addKey(r, "sSno", fnQueryValue(sSno));
    addKey(r, "sFName", fnQueryValue(sFName));
    addKey(r, "fSname", fnAreaText(area));
    return r;
}

TRelayRequest fnUseStartRequest(const QString& sSno, const QString& sFName, int32_t area,
                                const QString& opNameM, const QString& pcNameM, bool extraEmptyLine)
{
    TRelayRequest r;
    r.Code = rcCloudUseStart;
    r.ExtraEmptyLine = extraEmptyLine;
    addKey(r, "sSno", fnQueryValue(sSno));
    addKey(r, "sFName", fnQueryValue(sFName));
    addKey(r, "fSname", fnAreaText(area));
    addKey(r, "fOpName", fnBase64QueryText(opNameM));
    addKey(r, "fPcName", fnBase64QueryText(pcNameM));
    return r;
}

const char* ERelayError::KindName() const
{
    switch (FKind) {
    case Connect: return "EConnectError";
    case Tls: return "ETlsError";
    case Timeout: return "EReadTimeout";
    case Closed: return "EConnClosedGracefully";
    case Protocol: return "EProtocolError";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "ERelayError";
}

// Pulls raw lines until n are stored, then answers from the store, so earlier lines can be asked
// for again. n must be at least 1. An exception from FNext passes through to the caller, and the
// lines read before it stay stored.
QString TReplyReader::Line(int32_t n)
{
    while (FLines.size() < n) {
        const QByteArray raw = FNext();
        if (FLines.isEmpty() && raw.isEmpty())
            continue;  // empty lines before the first one do not count
        FLines.append(QString::fromUtf8(raw));
    }
    return FLines.at(n - 1);
}

// Column 8 is index 7. A line shorter than the column gives an empty text, not an error.
QString fnColumn(const QString& line, int32_t column)
{
    return line.mid(column - 1);
}

// A line that is too short gives a shorter or empty status, which fnStatusMessage reports as a
// server error because it is not "000".
QString fnReplyStatus(const QString& line)
{
    return line.mid(10, 3);
}

// Skips one character between the parts without looking at it, so "2024-05-01 12:34:56" and
// "2024/05/01 12:34:56" both give the same Joined text.
TReplyStamp fnSeparatedStamp(const QString& line5)
{
    TReplyStamp s;
    s.Raw = fnColumn(line5, 8);
    const QString& v = s.Raw;
    s.Joined = v.mid(0, 4) + QLatin1Char('/') + v.mid(5, 2) + QLatin1Char('/') + v.mid(8, 2) + QLatin1Char(' ')
               + v.mid(11, 2) + QLatin1Char(':') + v.mid(14, 2) + QLatin1Char(':') + v.mid(17, 2);
    s.Time = stampTime(s.Joined);
    return s;
}

// The same result from digits without separators: "20240501123456" becomes "2024/05/01 12:34:56".
TReplyStamp fnCompactStamp(const QString& line5)
{
    TReplyStamp s;
    s.Raw = fnColumn(line5, 8);
    const QString& v = s.Raw;
    s.Joined = v.mid(0, 4) + QLatin1Char('/') + v.mid(4, 2) + QLatin1Char('/') + v.mid(6, 2) + QLatin1Char(' ')
               + v.mid(8, 2) + QLatin1Char(':') + v.mid(10, 2) + QLatin1Char(':') + v.mid(12, 2);
    s.Time = stampTime(s.Joined);
    return s;
}

void pcReadServerInfo(TReplyReader& reader, bool cloud, bool eraDisplay, TAreaTable& t)
{
    // Old contents are cleared first. If the reply ends early, the reader's exception leaves the
    // table filled only up to that point.
    t = TAreaTable{};
    t.Ftp_Add = fnColumn(reader.Line(6), 8).trimmed();
    t.Ftp_Pass = fnColumn(reader.Line(7), 8).trimmed();
    reader.Line(8);
    const int32_t per = cloud ? 12 : 9;
    int32_t ln = 9;
    for (size_t i = 0; i < 10; ++i) {
        QStringList e;
        // All lines of the area are read before the name is tested, so skipping an unnamed area
        // does not shift the next ones.
        for (int32_t k = 0; k < per; ++k)
            e.append(reader.Line(ln++));
        t.Fol_Name[i] = fnColumn(e[0], 14);
        const QString name = fnFromBase64Text(fnColumn(e[1], 11));
        t.Data_Name[i] = name;
        if (name.trimmed().isEmpty())
            continue;
        t.Kaikei_Nend[i] = fnColumn(e[2], 11);
        const QString sta = fnColumn(e[3], 12);
        const QString end = fnColumn(e[4], 12);
        t.Sta_Kikan[i] = slashedMinutes(sta);
        t.End_Kikan[i] = slashedMinutes(end);
        const QString up = fnColumn(e[5], 11);
        t.Up_Day[i] = slashedMinutes(up);
        // Keeps the seconds that Up_Day drops, because fnCloudFetchDecision compares to the
        // second.
        if (cloud)
            t.Wp_Day[i] = up.mid(0, 4) + QLatin1Char('/') + up.mid(5, 2) + QLatin1Char('/') + up.mid(8, 2)
                          + QLatin1Char(' ') + up.mid(11, 8);
        t.Pas_Word[i] = fnColumn(e[6], 11);
        t.Data_Ver[i] = fnColumn(e[7], 13);
        const QString dn = fnColumn(e[8], 11);
        // Comparing as text works because the stamps begin with the year and have fixed-width
        // parts. For relay a download day counts only when it is later than the upload; an equal
        // or empty one does not.
        const bool storeDown = cloud || QString::compare(up, dn, Qt::CaseSensitive) < 0;
        if (storeDown)
            t.Dn_Day[i] = slashedMinutes(dn);
        if (eraDisplay) {
            t.Sta_Kikan2[i] = eraDate(t.Sta_Kikan[i]);
            t.End_Kikan2[i] = eraDate(t.End_Kikan[i]);
            t.Up_Day2[i] = eraDate(t.Up_Day[i]) + QLatin1Char(' ') + up.mid(11, 5);
            if (storeDown)
                t.Dn_Day2[i] = eraDate(t.Dn_Day[i]) + QLatin1Char(' ') + dn.mid(11, 5);
        } else {
            t.Sta_Kikan2[i] = t.Sta_Kikan[i];
            t.End_Kikan2[i] = t.End_Kikan[i];
            t.Up_Day2[i] = t.Up_Day[i];
            t.Dn_Day2[i] = t.Dn_Day[i];
        }
        // Runs after both display branches and overrides them. Dn_Day itself keeps its zeros; only
        // the display value turns into a dash.
        if (!storeDown || t.Dn_Day[i].startsWith(QLatin1String("0000")))
            t.Dn_Day2[i] = QStringLiteral("-");
        if (cloud) {
            t.Data_Share[i] = fnColumn(e[9], 14).trimmed();
            // With any other share value both names stay empty, and fnInUseMessage answers an
            // empty operator with its short text.
            if (t.Data_Share[i] == QLatin1String("2")) {
                t.Op_Name[i] = fnFromBase64Text(fnColumn(e[10], 15));
                t.Pc_Name[i] = fnFromBase64Text(fnColumn(e[11], 15));
            }
        }
    }
}

QString fnStatusMessage(const QString& status, int32_t oemKind, bool inUse)
{
    if (status == QLatin1String("000"))
        return {};
    if (status == QLatin1String("920"))
        return QStringLiteral("　\r\nサーバーに接続出来ません、通信IDを確認して下さい。\r\n ");
    if (status == QLatin1String("002")) {
        if (inUse || oemKind == 1 || oemKind == 2)
            return QStringLiteral("　\r\nユーザー登録してください。\r\n ");
        return QStringLiteral("　\r\nFenmorクラブにご入会ください。\r\n ");
    }
    // Any other status, an empty one included, is shown in parentheses.
    return QStringLiteral("　\r\nサーバーエラー(") + status + QStringLiteral(")\r\n ");
}

QString DataVerText(int32_t major, int32_t minor)
{
    // The three special pairs must come before the general minor test, which would show 15 and 1
    // as "15.1".
    if (major == 15 && minor == 1)
        return QStringLiteral("23消改版");
    if (major == 11 && minor == 1)
        return QStringLiteral("19消改版");
    if (major == 6 && minor == 1)
        return QStringLiteral("14消改版");
    if (minor != 0)
        return QString::number(major) + QLatin1Char('.') + QString::number(minor);
    // The general rule adds 8 without padding, so 1 would give "9版"; from 2 on the sum has two
    // digits, as 7 gives "15版".
    if (major == 1)
        return QStringLiteral("09版");
    if (major == 2)
        return QStringLiteral("10版");
    return QString::number(major + 8) + QStringLiteral("版");
}

QString fnOpNameM(int32_t opCode, const QString& opName)
{
    // Code 12 and name "ABC" give "  12ABC", trimmed to "12ABC". The padding is lost here, so a
    // reader cannot rely on a fixed column for the name.
    return trimBlanks(QStringLiteral("%1").arg(opCode, 4, 10, QLatin1Char(' ')) + opName);
}

QString fnPcNameM(const QString& hostName)
{
    // Cut first, trimmed second, so a blank left at the cut does not remain. The result is what
    // MyPcNameM has to match in form.
    return trimBlanks(hostName.left(15));
}

QString fnInUseMessage(const QString& opName, const QString& pcName)
{
    if (opName.isEmpty())
        return QStringLiteral("現在使用中のため選択できません。 ");
    // The code was right-aligned in four characters before the name; a
    // sender that trimmed the padding moved the name forward, so the code is
    // the leading digits and the name what follows them.
    const QString t = opName.trimmed();
    qsizetype n = 0;
    // Takes at most four digits: "12345" splits into 1234 and "5". The test below 128 is needed
    // because isDigit also accepts full-width digits, which belong to the name here.
    while (n < t.size() && n < 4 && t.at(n).isDigit() && t.at(n).unicode() < 128)
        ++n;
    // The detour through a number drops leading zeros, "0012" becoming "12"; without digits the
    // code stays empty.
    const QString code = n > 0 ? QString::number(t.left(n).toInt()) : QString();
    const QString name = t.mid(n).trimmed();
    return QStringLiteral("現在使用中のため選択できません。\r\nオペレータコード: [ ") + code + QStringLiteral(" ]")
           + QStringLiteral("\r\n") + QStringLiteral("オペレータ名:     [ ") + name + QStringLiteral(" ]")
           + QStringLiteral("\r\n") + QStringLiteral("コンピュータ名:   [ ") + pcName + QStringLiteral(" ]");
}

TCloudFetch fnCloudFetchDecision(const TCloudFetchInput& in)
{
    // An area without a usable update time cannot be compared, so the in-use mark alone decides.
    if (in.Wp_Day.startsWith(QLatin1String("0000")) || in.Wp_Day.size() < 10)
        return in.InUse ? TCloudFetch::InUse : TCloudFetch::Receive;
    // Needs the full 19 characters with seconds. A shorter text gives an invalid time, which does
    // not count as current and so leads to InUse or Receive.
    const QDateTime area = QDateTime::fromString(in.Wp_Day.left(19), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    const QDateTime local = in.CloudTime.isNull() ? QDateTime() : in.CloudTime.toQDateTime();
    // Both sides are whole seconds; the data set's time is rounded to the
    // nearest second, so a stored value a hair below the second still matches.
    bool current = area.isValid() && local.isValid()
                   && area.toSecsSinceEpoch() == (local.toMSecsSinceEpoch() + 500) / 1000;
    // Must precede the identity test and the UseStart return, either of which would otherwise
    // settle this case. Rounding example for the comparison above: 9999 ms counts as second 10,
    // and 10400 ms does too.
    if (current && in.iCopy == 2 && in.InUse)
        return TCloudFetch::CurrentInUse;
    // Outside stand-alone use, equal times are not enough: computer and operator must each be
    // one's own or blank. A foreign name clears current, and the in-use mark then decides.
    if (current && !in.StandAlone) {
        const bool pcOk = in.Pc_Name == in.MyPcNameM || in.Pc_Name.trimmed().isEmpty();
        const bool opOk = in.Op_Name == in.MyOpNameM || in.Op_Name.trimmed().isEmpty();
        current = pcOk && opOk;
    }
    // An area marked in use can still end here, when the times match, the names pass and iCopy is
    // not 2.
    if (current)
        return TCloudFetch::UseStart;
    return in.InUse ? TCloudFetch::InUse : TCloudFetch::Receive;
}
