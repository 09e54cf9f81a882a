/*
 * Text rules for exchanging journal entries as delimited lines: trimming, cleaning, quoting,
 * splitting and converting single fields, plus the column titles and column positions. Import and
 * export are counterparts here, so a change to how one side writes quotes, link numbers or percent
 * codes has to be matched on the side that reads them. A line is first split into fields, and the
 * field readers then turn the text into numbers and amounts. The functions keep no state between
 * calls; bad input comes back as an empty, zero or unchanged value, or through an output
 * parameter, and not as an exception.
 */
#include "maintenance/z5SiwakeText.h"

#include "common/uAccTaxCmp.h"
#include "platform/text/DelphiFormat.h"

#include <QDir>

#include <limits>
#include <utility>

namespace {

bool isBlankChar(QChar c) { return c == u' ' || c == QChar(0x3000); }

} // namespace

// Strips every code unit up to 32 from both ends, tabs included. On a tab-separated line this also
// removes empty fields at the ends, which is why fnSplitImportLine tries its own trim first. The
// ideographic space U+3000 stays.
QString fnTrimControl(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Strips only the ASCII space and the ideographic space U+3000, so unlike fnTrimControl it leaves
// tabs and line breaks at the ends.
QString fnTrimBlanks(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlankChar(s.at(b)))
        ++b;
    while (e > b && isBlankChar(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Counts a surrogate pair as one character and never cuts between its halves. The result can
// therefore hold more than count UTF-16 units; a count of zero or less gives an empty string.
QString fnCutChars(const QString& s, int count)
{
    qsizetype i = 0;
    int n = 0;
    while (i < s.size() && n < count) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        ++i;
        ++n;
    }
    return s.left(i);
}

QString fnCleanExportText(const QString& s, int fileFormat)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        // A NUL is no text: a file holding one is refused whole as binary
        // when it is read (the export's own import included).
        if (c == u'\t' || c == u'\r' || c == u'\n' || c.unicode() == 0)
            continue;
        // A double quote inside the text would clash with the quotes fnQuoted puts around it, and
        // the splitter drops every double quote. Format 2 writes U+201D, the others an apostrophe.
        if (c == u'"')
            r.append(fileFormat == 2 ? QChar(0x201D) : QChar(u'\''));
        else
            r.append(c);
    }
    return r;
}

// Turns each apostrophe into a double quote, the reverse of what the export does outside format 2.
// The exchange is not exact: a text that held a real apostrophe before the export comes back with
// a double quote.
QString fnCleanImportText(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        r.append(c == u'\'' ? QChar(u'"') : c);
    }
    return r;
}

QString fnQuoted(const QString& s, int fileFormat)
{
    return QLatin1Char('"') + fnCleanExportText(s, fileFormat) + QLatin1Char('"');
}

// Writes the characters that would disturb a line as the percent codes of their UTF-8 bytes: a tab
// becomes %09, a double quote %22, U+FEFF %EF%BB%BF. The percent sign itself is encoded as %25, so
// fnGassanTextDecode can tell a code from a literal percent sign and restores the text exactly.
QString fnGassanTextEncode(const QString& s)
{
    QString r;
    r.reserve(s.size());
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u == u'%' || u == u'"' || u < 0x20 || u == 0x7F || u == 0xFEFF) {
            for (const char b : QString(c).toUtf8())
                r += QLatin1Char('%') + QString::number(static_cast<uchar>(b), 16).rightJustified(2, QLatin1Char('0')).toUpper();
        } else {
            r.append(c);
        }
    }
    return r;
}

QString fnGassanTextDecode(const QString& s)
{
    if (!s.contains(QLatin1Char('%')))
        return s;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toUtf8()));
}

// Splits at every separator first, then joins the pieces of a quoted field that contained it. With
// a comma, "a,b" in quotes gives the pieces "a and b"; the first waits in buffer, the second
// completes it, and the field becomes a,b. The joins put in a comma whatever the separator is.
QStringList fnSplitQuotedLine(const QString& line, const QString& separator)
{
    QStringList fields;
    if (line.isEmpty() || separator.isEmpty())
        return fields;
    QStringList pieces = line.split(separator);
    // A separator at the very end adds no empty piece after it.
    if (line.endsWith(separator))
        pieces.removeLast();
    QString buffer;
    const QChar q(u'"');
    for (const QString& piece : std::as_const(pieces)) {
        if (piece.isEmpty()) {
            fields.append(QString());
            continue;
        }
        const bool begins = piece.startsWith(q);
        const bool ends = piece.endsWith(q);
        if (piece.size() == 1 && begins) {
            buffer = QStringLiteral("\",");
        } else if (piece.size() >= 2 && begins && !ends) {
            buffer = piece + QLatin1Char(',');
        } else if (piece.size() >= 2 && !begins && ends) {
            fields.append(buffer + piece);
            buffer.clear();
        } else if (piece.size() >= 2 && !begins && !ends && !buffer.isEmpty()) {
            buffer += piece + QLatin1Char(',');
        } else {
            fields.append(piece);
        }
    }
    // Quotes are removed only now because the loop above needs them to see where a field begins
    // and ends. All of them go, not just the outer pair.
    for (QString& f : fields)
        f.remove(q);
    return fields;
}

// Splits a line while keeping empty fields at its ends, and falls back to the plainly trimmed line
// when that does not give itemCount fields. With a tab separator and itemCount 3, a line of a,
// tab, b, tab yields a, b and an empty field; the plain trim would lose the last tab and yield
// two.
QStringList fnSplitImportLine(const QString& line, const QString& separator, int itemCount)
{
    if (separator.size() == 1) {
        const QChar sep = separator.at(0);
        auto trimmable = [&](QChar c) { return c.unicode() <= 32 && c != sep; };
        qsizetype b = 0;
        qsizetype e = line.size();
        while (b < e && trimmable(line.at(b)))
            ++b;
        while (e > b && trimmable(line.at(e - 1)))
            --e;
        const QString exact = line.mid(b, e - b);
        QStringList fields = fnSplitQuotedLine(exact, separator);
        // fnSplitQuotedLine adds nothing after a closing separator, so the empty last field is put
        // back here before counting.
        if (!exact.isEmpty() && exact.endsWith(sep))
            fields.append(QString());
        if (fields.size() == itemCount)
            return fields;
    }
    return fnSplitQuotedLine(fnTrimControl(line), separator);
}

// Returns the text before the first separator with its quotes still on, or the whole line when the
// separator is empty or does not occur.
QString fnFirstField(const QString& line, const QString& separator)
{
    const qsizetype p = separator.isEmpty() ? -1 : line.indexOf(separator);
    return p < 0 ? line : line.left(p);
}

// Kinds 12, 13 and 14 have a word; 12 with record 15 gives 振:15. Any other kind, or a record
// number below 1, gives a plain 0, which fnReadLinkNoText reads as no link because it has no
// colon.
QString fnLinkNoText(int32_t linkKub, int32_t linkRec)
{
    QString word;
    switch (linkKub) {
    case 12: word = QStringLiteral("振"); break;
    case 13: word = QStringLiteral("入"); break;
    case 14: word = QStringLiteral("出"); break;
    default: return QStringLiteral("0");
    }
    if (linkRec <= 0)
        return QStringLiteral("0");
    return QStringLiteral("%1:%2").arg(word).arg(linkRec);
}

// Both outputs are zeroed first and set only when word and number are both valid, so a false
// result never leaves half a link behind.
bool fnReadLinkNoText(const QString& text, int32_t& linkKub, int32_t& linkRec)
{
    linkKub = 0;
    linkRec = 0;
    const qsizetype p = text.indexOf(u':');
    if (p < 0)
        return false;
    const QString word = fnTrimBlanks(text.left(p));
    int32_t kub = 0;
    if (word == QStringLiteral("振"))
        kub = 12;
    else if (word == QStringLiteral("入"))
        kub = 13;
    else if (word == QStringLiteral("出"))
        kub = 14;
    else
        return false;
    // fnFieldInt gives 0 for unreadable text, so the test below refuses that together with zero
    // and negative numbers.
    const int32_t n = fnFieldInt(text.mid(p + 1));
    if (n < 1)
        return false;
    linkKub = kub;
    linkRec = n;
    return true;
}

// Maps a stored group code to the one written in format 2. Several stored codes share one written
// code, so the mapping cannot be reversed, and it must be applied just once: 1100 becomes 1110,
// which a second pass would turn into 1130. A code that is not listed or not a number is returned
// unchanged.
QString fnFormat2GroupCode(const QString& storedCode)
{
    struct Row {
        int stored;
        const char* written;
    };
    static const Row map[] = {
        {1100, "1110"}, {1110, "1130"}, {1120, "1130"}, {1200, "1200"}, {1300, "1300"}, {1330, "1310"},
        {1410, "1400"}, {1420, "1400"}, {1430, "1400"}, {1440, "1400"}, {1450, "1400"}, {1460, "1400"},
        {1470, "1400"}, {1480, "1400"}, {1490, "1400"}, {1500, "1400"}, {1600, "1600"}, {1700, "1700"},
        {1800, "1800"}, {2100, "2100"}, {2200, "2200"}, {3110, "3100"}, {3210, "3200"}, {3310, "3200"},
        {3410, "3300"}, {3510, "3500"}, {4110, "4100"}, {4210, "4100"}, {4220, "4100"}, {4230, "4100"},
        {4240, "4100"}, {4250, "4100"}, {4310, "4100"}, {4320, "4100"}, {4330, "4100"}, {4340, "4100"},
        {4350, "4100"}, {4360, "4100"}, {4365, "4100"}, {4410, "4100"}, {4420, "4100"}, {4430, "4100"},
        {4120, "4110"}, {4260, "4110"}, {4370, "4110"}, {6110, "6100"}, {6120, "6100"}, {6130, "6100"},
        {6210, "6100"}, {6220, "6100"}, {6230, "6100"}, {6240, "6100"}, {6310, "6100"}, {6410, "6100"},
        {6510, "6100"}, {6610, "6100"}, {6710, "6100"}, {6810, "6100"}, {7110, "7100"}, {7210, "7200"},
        {8110, "8100"}, {8210, "8200"}, {9200, "8300"}, {9300, "8300"}, {9400, "8300"}, {9500, "8300"},
        {9900, "9900"},
    };
    const int code = fnFieldInt(storedCode.trimmed());
    if (code != 0)
        for (const Row& r : map)
            if (r.stored == code)
                return QString::fromLatin1(r.written);
    return storedCode;
}

// The order of the titles is the column order of the header: 31 titles for format 2, which has the
// rate kind column, and 35 for the others, which end with the office memo, dates and approver.
QStringList fnSiwakeHeaderTitles(int fileFormat)
{
    QStringList t{QStringLiteral("日付"),         QStringLiteral("決算区分"),       QStringLiteral("証憑番号"),
                  QStringLiteral("本支店コード"), QStringLiteral("支店名"),         QStringLiteral("借方分類コード"),
                  QStringLiteral("借方科目コード"), QStringLiteral("借方補助コード"), QStringLiteral("借方部門コード"),
                  QStringLiteral("借方消費税コード"), QStringLiteral("借方科目名"),   QStringLiteral("借方補助名"),
                  QStringLiteral("借方部門名"),   QStringLiteral("貸方分類コード"), QStringLiteral("貸方科目コード"),
                  QStringLiteral("貸方補助コード"), QStringLiteral("貸方部門コード"), QStringLiteral("貸方消費税コード"),
                  QStringLiteral("貸方科目名"),   QStringLiteral("貸方補助名"),     QStringLiteral("貸方部門名"),
                  QStringLiteral("金額"),         QStringLiteral("税額"),           QStringLiteral("税額自動区分"),
                  QStringLiteral("税入力区分"),   QStringLiteral("税率")};
    if (fileFormat == 2)
        t << QStringLiteral("税率区分");
    t << QStringLiteral("摘要（上段）") << QStringLiteral("取引先（下段）") << QStringLiteral("付箋")
      << QStringLiteral("メモ");
    if (fileFormat != 2)
        t << QStringLiteral("事務所メモ") << QStringLiteral("作成日") << QStringLiteral("承認日")
          << QStringLiteral("承認者コード") << QStringLiteral("承認者名");
    return t;
}

// The titles are joined with commas whatever separator the data lines use.
QString fnSiwakeHeaderLine(int fileFormat)
{
    QStringList quoted;
    for (const QString& t : fnSiwakeHeaderTitles(fileFormat))
        quoted << QLatin1Char('"') + t + QLatin1Char('"');
    return quoted.join(QLatin1Char(','));
}

// The debit rate decides unless it is zero and the credit rate is positive. The rate only tells
// whether there is tax at all; the text comes from the ZeirituList entry whose kind matches,
// without its percent sign. No rate gives 0, an unlisted kind an empty text.
QString fnSiwakeRateText(Currency debitRate, Currency creditRate, int32_t rateKind)
{
    Currency rate = debitRate;
    if (rate.isZero() && creditRate > Currency())
        rate = creditRate;
    if (rate.isZero())
        return QStringLiteral("0");
    for (const TZeiRituRec& r : ZeirituList)
        if (r.RateKbn == rateKind)
            return QString(r.Name).remove(QLatin1Char('%'));
    return QString();
}

// Takes the remainder after dividing by the group number times 10000: operator 20023 in group 2
// gives 20023 % 20000 = 23. The product is formed in 64 bits because a group number above 214748
// would overflow 32 bits, and the guard also rules out a division by zero.
QString fnApproverLoginCode(int32_t shoninOpcode, int32_t groupId)
{
    if (shoninOpcode <= 0 || groupId <= 0)
        return QString();
    const int64_t divisor = static_cast<int64_t>(groupId) * 10000;
    return QString::number(shoninOpcode % divisor);
}

// Empty, non-numeric and overflowing text all give 0, so a caller that must tell these from a real
// zero has to check the text itself.
int32_t fnFieldInt(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// Reads a whole-yen amount and reports through state why a text is refused; the returned zero
// means something only when state is Ok. Empty text is Ok and zero. 1234.00 gives 1234, 12.5 is a
// Fraction, and 1.2.3 or a lone sign is NotNumber.
Currency fnFieldAmount(const QString& text, TAmountText& state)
{
    state = TAmountText::Ok;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Currency();
    // Only plain decimal text: digits with an optional sign and point.
    bool digits = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        // isDigit also accepts digits of other scripts, such as full-width ones; the limit of 128
        // keeps only ASCII digits.
        if (c.isDigit() && c.unicode() < 128)
            digits = true;
        else if (!((c == u'-' || c == u'+') && i == 0) && c != u'.') {
            state = TAmountText::NotNumber;
            return Currency();
        }
    }
    if (!digits || t.count(u'.') > 1) {
        state = TAmountText::NotNumber;
        return Currency();
    }
    const qsizetype point = t.indexOf(u'.');
    if (point >= 0) {
        // Journal amounts are whole yen: a fraction is refused, not cut off.
        for (qsizetype i = point + 1; i < t.size(); ++i)
            if (t.at(i) != u'0') {
                state = TAmountText::Fraction;
                return Currency();
            }
    }
    // Only the part before the point is converted, as the rest is known to be zeros. A text such
    // as .00 passes the digit check but has no whole part, so it is refused here.
    const QString whole = point < 0 ? t : t.left(point);
    if (whole == QStringLiteral("-") || whole == QStringLiteral("+") || whole.isEmpty()) {
        state = TAmountText::NotNumber;
        return Currency();
    }
    // The text is by now an optional sign and ASCII digits, so a failed conversion is reported as
    // a number out of range.
    const std::optional<Currency> v = Currency::fromString(whole);
    if (!v) {
        state = TAmountText::TooLarge;
        return Currency();
    }
    return *v;
}

// Gives the zero-based position of each import field. These are not the positions of
// fnSiwakeHeaderTitles, which has name columns in between: index 10 is the credit group here but
// the debit account name there. ITEMCOUNT must grow with any added column.
TSWKIMPREC fnSiwakeImportMap(bool gassanIO)
{
    TSWKIMPREC m;
    m.HIZUKE = 0;
    m.KESSAN = 1;
    m.DNUM = 2;
    m.SNUM = 3;
    m.SCODE = 4;
    m.L_KGROUP = 5;
    // Two members read the same column, so both must move together if the layout changes.
    m.L_KCODE = m.L_USERCODE = 6;
    m.L_HCODE = 7;
    m.L_BCODE = 8;
    m.L_TAXCODE = 9;
    m.R_KGROUP = 10;
    m.R_KCODE = m.R_USERCODE = 11;
    m.R_HCODE = 12;
    m.R_BCODE = 13;
    m.R_TAXCODE = 14;
    m.KINGAKU = 15;
    m.ZEIGAKU = 16;
    m.ZEIRITUNO = 17;
    m.AUTCALCU = 18;
    m.TAXCALCU = 19;
    m.OLDRATE = 20;
    m.TEKTEXT = 21;
    m.TORTEXT = 22;
    m.FUSEN1 = 23;
    m.FUSEN2 = 24;
    m.COMMENT = 25;
    m.AO_COMMENT = 26;
    m.DENPYOU_NO = 27;
    m.KANSADATE = 28;
    m.EDITDATE = 29;
    m.ITEMCOUNT = SiwakeItemCount;
    // The consolidation columns follow the 30 ordinary ones, at 30 to 40, so the ordinary
    // positions are the same in both layouts.
    if (gassanIO) {
        m.L_KNAME = 30;
        m.L_HNAME = 31;
        m.L_BNAME = 32;
        m.L_SIKIN = 33;
        m.R_KNAME = 34;
        m.R_HNAME = 35;
        m.R_BNAME = 36;
        m.R_SIKIN = 37;
        m.SYOUNIN_OPCODE = 38;
        m.SYOUNIN_OPNAME = 39;
        m.SYOUNIN_HIZUKE = 40;
        m.ITEMCOUNT = SiwakeItemCountGassan;
    }
    return m;
}

// The name holds only the day, as in importlog240315.txt, so all imports from one folder on the
// same day share a log path.
QString fnImportLogPath(const QString& folder, TDateTime day)
{
    return QDir(folder).filePath(QStringLiteral("importlog") + FormatDateTime(u"yymmdd", day) +
                                 QStringLiteral(".txt"));
}

// Kind and number form the reason's code, for example W-2 before the colon. In the time pattern nn
// stands for minutes, since mm is the month.
QString fnImportLogLine(TDateTime now, const QString& path, int lineNo, QChar kind, int number,
                        const QString& reason)
{
    return QStringLiteral("%1 %2 %3行目 %4-%5:%6")
        .arg(FormatDateTime(u"yyyy/mm/dd hh:nn:ss", now), path)
        .arg(lineNo)
        .arg(kind)
        .arg(number)
        .arg(reason);
}
