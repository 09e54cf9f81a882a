#include "maintenance/dbupdate/z5Convert_Fb30.h"

#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccGassanMark.h"
#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "datasets/core/DataMarks.h"
#include "datasets/core/uAccClasses.h"
#include "datasets/uAccBackupRestore.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"
#include "platform/core/RegularFile.h"
#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"
#include "platform/os/FileOps.h"
#include "platform/text/Codec.h"
#include "platform/text/TextMetrics.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcConvertFb30, "nv.convert.fb30")

int32_t Fb15OpCode = 0;
int32_t Fb15AppType = -1;

namespace {

int32_t g_resultCode = 0;

// The information file is a few lines; a file of the name beyond this is no
// information file.
constexpr qint64 MaxConvertInfoBytes = 4 * 1024 * 1024;
// A statement of a table file: the database takes no statement longer than
// 10 MB, so a longer line or statement is a damaged file (a file of one
// endless line is never held whole).
constexpr qint64 MaxConvertStatementBytes = 16 * 1024 * 1024;

// Process identifiers of the menu corrections: the budget basic-rule
// function's entries now open the repayment schedule; the medical edition's
// three report functions and the retired communication entries go.
const QString ClassHensaiYotei = QStringLiteral("NvKariireHensaiYotei");
const QString ClassYosanKihon = QStringLiteral("NvYosanKihonRule");
const QString ClassMsdGyoumu = QStringLiteral("NvMsdHoukokuGyoumu");
const QString ClassMsdShisan = QStringLiteral("NvMsdHoukokuShisan");
const QString ClassMsdKansa = QStringLiteral("NvMsdHoukokuKansa");

QString joinPath(const QString& a, const QString& b)
{
    return a.isEmpty() ? b : QDir(a).filePath(b);
}

bool isKind12(int32_t dataType)
{
    return dataType == 1 || dataType == 2;
}

// A statement the database refuses for what it says: its text (-104), a
// table or column it names (-204, -206), its count of values (-804), or a
// value the column cannot take (conversion -303, -413; too long or too large
// -802; NOT NULL and other rules -625, -297, -530). Not the database's or the
// connection's own failures (I/O, a full disk, a lost server, a lock).
bool fnConvertStatementRefused(const EIBError& e)
{
    if (e.ConnectionLost())
        return false;
    switch (e.SQLCode()) {
    case -104: case -204: case -206: case -297: case -303: case -413: case -530: case -625: case -802: case -804:
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t ConvertResultCode()
{
    return g_resultCode;
}

// ---- information file, image, names, re-laying ------------------------------

TConvertInfo fnReadConvertInfo(const QString& path)
{
    QByteArray bytes;
    QString why;
    if (!platform::ReadRegularFile(path, MaxConvertInfoBytes, bytes, &why))
        throw EFileAccessError(QStringLiteral("fnReadConvertInfo"), path,
                               QStringLiteral("コンバート情報ファイルを読み込めません（%1）: %2").arg(why, path));
    const QString text = platform::decodeWithBom(bytes, platform::TextEncoding::ShiftJis);
    // Keys are compared without case and without the blanks around them
    // ("sqlcount = 486" gives the count 486); the line of each is kept for
    // the words of a refusal.
    struct Value {
        QString text;
        int line = 0;
        QString raw;
    };
    QHash<QString, Value> values;
    int lineNo = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++lineNo;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (!key.isEmpty() && !values.contains(key))  // the first of two equal names counts, as in a name-value list
            values.insert(key, Value{line.mid(eq + 1), lineNo, line});
    }
    const auto damaged = [&path](const QString& what) {
        return EFileAccessError(QStringLiteral("fnReadConvertInfo"), path,
                                QStringLiteral("コンバート情報ファイルが壊れています（%1）: %2").arg(what, path));
    };
    // A count is read whole or refused: blanks around it aside it is ASCII
    // digits (a sign allowed, for the range checks of the callers). Any other
    // form ("12O", "1,200", full-width digits, "486x") or a number beyond 64
    // bits is no count the pump wrote, and taking it as no count would
    // switch the check of the statements off. An empty value gives none.
    const auto count = [&](const QString& key, std::optional<qint64>& out) {
        out.reset();
        const auto it = values.constFind(key);
        if (it == values.constEnd())
            return;
        const QString t = it->text.trimmed();
        if (t.isEmpty())
            return;
        const qsizetype digitsFrom = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
        bool form = t.size() > digitsFrom;
        for (qsizetype i = digitsFrom; form && i < t.size(); ++i)
            form = t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9');
        bool ok = false;
        const qint64 v = form ? t.toLongLong(&ok, 10) : 0;
        if (!ok)
            throw damaged(QStringLiteral("%1行目「%2」: %3")
                              .arg(it->line)
                              .arg(it->raw.trimmed(), form ? QStringLiteral("件数が大きすぎます")
                                                           : QStringLiteral("件数が半角の数字ではありません")));
        out = v;
    };
    // A statement count: 0 is the key's default and gives none; a negative
    // count or one beyond 32 bits cannot be true.
    const auto statementCount = [&](const QString& key, int32_t& value, bool& given) {
        std::optional<qint64> c;
        count(key, c);
        value = 0;
        given = false;
        if (!c)
            return;
        const Value& v = values[key];
        if (*c < 0)
            throw damaged(QStringLiteral("%1行目「%2」: 件数が負の数です").arg(v.line).arg(v.raw.trimmed()));
        if (*c > INT32_MAX)
            throw damaged(QStringLiteral("%1行目「%2」: 件数が大きすぎます").arg(v.line).arg(v.raw.trimmed()));
        value = static_cast<int32_t>(*c);
        given = value > 0;
    };
    auto num = [&values](const QString& key, int32_t def) {
        bool ok = false;
        const int v = values.value(key).text.trimmed().toInt(&ok);
        return ok ? v : def;
    };
    TConvertInfo info;
    info.OpCode = num(QStringLiteral("opcode"), 0);
    info.AppType = num(QStringLiteral("apptype"), -1);
    info.DataType = num(QStringLiteral("datatype"), -1);
    info.CodeType = num(QStringLiteral("codetype"), -1);
    statementCount(QStringLiteral("sqlcount"), info.SqlCount, info.SqlCountGiven);
    info.GassanDataKbn = num(QStringLiteral("gassandatakbn"), 0);
    // A parent has at most 999 children, and the file names each of them: a
    // count beyond that or a child without its line means the file is
    // damaged, not a parent with that many children.
    std::optional<qint64> children;
    count(QStringLiteral("gassanchildcnt"), children);
    const qint64 childCount = children.value_or(0);
    if (childCount < 0 || childCount > MaxConvertChildren)
        throw damaged(QStringLiteral("分散データ数 %1").arg(childCount));
    info.GassanChildCnt = static_cast<int32_t>(childCount);
    for (int n = 1; n <= info.GassanChildCnt; ++n) {
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        if (!values.contains(QStringLiteral("gassanchilddata") + nn))
            throw damaged(QStringLiteral("分散データ %1 の指定がありません").arg(n));
        info.ChildData.append(values.value(QStringLiteral("gassanchilddata") + nn).text);
        int32_t childSql = 0;
        bool childGiven = false;
        statementCount(QStringLiteral("gassanchildsqlcount") + nn, childSql, childGiven);
        info.ChildSqlCount.push_back(childSql);
        info.ChildSqlCountGiven.push_back(childGiven);
    }
    return info;
}

QString fnConvertImageName(int32_t dataType, int32_t codeType)
{
    if (dataType == 1)
        return QStringLiteral("init_acc11.fbK");
    if (dataType == 2 && codeType >= 1 && codeType <= 4)
        return QStringLiteral("init_acc2%1.fbK").arg(codeType);
    if (dataType == 3)
        return QStringLiteral("init_acc31.fbK");
    return QString();
}

QString fnConvertChildName(const QString& childPath)
{
    QString p = childPath.trimmed();
    while (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    const QString name = p.mid(cut + 1);
    if (!platform::fileops::isPlainEntryName(name) || name.contains(QLatin1Char(':')))
        return QString();
    return name;
}

QString fnConvertReLayout(const QString& value, int w)
{
    if (value.isEmpty())
        return value;
    // Code points of the value with their widths.
    std::vector<std::pair<QString, int>> chars;
    for (qsizetype i = 0; i < value.size();) {
        const qsizetype n = value.at(i).isHighSurrogate() && i + 1 < value.size() ? 2 : 1;
        const QString c = value.mid(i, n);
        chars.emplace_back(c, platform::displayWidth(c));
        i += n;
    }
    int total = 0;
    for (const auto& c : chars)
        total += c.second;
    QString head;
    int width = 0;
    size_t headEnd = 0;
    for (const auto& c : chars) {
        if (width + c.second > w)
            break;
        head += c.first;
        width += c.second;
        ++headEnd;
    }
    // Trimmed of blanks and controls only: a full-width blank is text.
    head = fnTrimStr(head);
    // The tail is what follows the head: its width is (total - w), and one
    // more when a full-width character straddles w, so that character moves
    // to the tail instead of being dropped.
    QString tail;
    if (total > w) {
        for (size_t i = headEnd; i < chars.size(); ++i)
            tail += chars[i].first;
    }
    tail = fnTrimStr(tail);
    const int headChars = platform::codePointCount(head);
    if (headChars < w)
        head += QString(w - headChars, QLatin1Char(' '));
    else
        head = platform::leftCodePoints(head, w);
    return head + tail;
}

QString fnConvertUnescape(QString line)
{
    line.replace(QLatin1String("%CL%"), QLatin1String("\r\n"));
    line.replace(QLatin1String("%CR%"), QLatin1String("\r"));
    line.replace(QLatin1String("%LF%"), QLatin1String("\n"));
    return line;
}

bool TConvertStatementEnd::Feed(const QString& line)
{
    qsizetype mark = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (!m_quote.isNull()) {
            // A doubled quote closes and opens again at once.
            if (ch == m_quote)
                m_quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            m_quote = ch;
        } else if (mark < 0 && ch == QLatin1Char(')') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char(';')) {
            mark = i;
        }
    }
    return m_quote.isNull() && mark >= 0 && mark == line.size() - 2;
}

bool fnConvertLineEndsStatement(const QString& line)
{
    return TConvertStatementEnd().Feed(line);
}

// ---- name lists --------------------------------------------------------------

QStringList fnConvertTriggerNames(int32_t dataType)
{
    struct T {
        const char* name;
        int kinds;  // 0 all, 12 kinds 1/2 only, 3 the other kinds only
    };
    static const T all[] = {
        {"ACCDEF1_AFTER_UPDATE", 0}, {"ACCVERSION_AFTER_UPDATE", 0}, {"BUMONMST_AFTER_INSET", 12},
        {"BUMONMST_AFTER_INSET2", 0}, {"BUMONMST_BEFORE_DELETE", 0}, {"CASHFMKU_BEFORE_INSERT", 0},
        {"CASHFMST_BEFORE_INSERT", 0}, {"HOJOMST_BEFORE_INSERT", 0}, {"HOJOMST_AFTER_UPDATE", 0},
        {"HOJOMST_BEFORE_DELETE", 0}, {"KAKOZAN_AFTER_UPDATE", 0}, {"KAMOKUMST_BEFORE_INSERT", 0},
        {"KAMOKUMST_AFTER_INSERT", 0}, {"KAMOKUMST_AFTER_UPDATE", 0}, {"KAMOKUMST_AFTER_UPDATE2", 0},
        {"KAMOKUMST_AFTER_UPDATE3", 12}, {"KAMOKUMST_BEFORE_DELETE", 0}, {"KAMOKUSZ_AFTER_INSET", 0},
        {"KAMOKUSZ_AFTER_INSET505", 0}, {"KAMOKUSZ_AFTER_UPDATE", 0}, {"KAMOKUSZ_AFTER_DELETE2", 0},
        {"KOBETU_AFTER_INSET", 12}, {"KSSETSWK_BEFORE_INSERT", 0}, {"KSSETSWKINIT_BEFORE_INSERT", 0},
        {"MADOBUN_BEFORE_INSERT", 0}, {"MADOTEK_BEFORE_INSERT", 0}, {"OPDEFSISETU_AFTER_DELETE", 0},
        {"SISETUBUM_AFTER_INSET", 0}, {"SISETUBUM_AFTER_INSET2", 0}, {"SISETUBUM_AFTER_DELETE", 0},
        {"SISETUBUM_AFTER_DELETE2", 0}, {"SISETUMST_BEFORE_INSERT", 3}, {"SISETUMST_AFTER_INSERT", 0},
        {"SISETUMST_AFTER_DELETE", 0}, {"SISETUMST_AFTER_INSERT2", 0}, {"SISETUMST_AFTER_INSERT3", 0},
        {"SISETUMST_BEFORE_UPDATE", 3}, {"SIWAKE_AFTER_INSERT", 0}, {"SIWAKE_BEFORE_UPDATE", 0},
        {"SIWAKE_AFTER_UPDATE", 0}, {"SIWAKE2_AFTER_INSERT", 0}, {"SIWAKE2_AFTER_UPDATE", 0},
        {"SWKDIC_BEFORE_INSERT", 0}, {"SWKDICTI_BEFORE_INSERT", 0}, {"SWKSEARCH_BEFORE_INSERT", 0},
        {"TEKDIC_BEFORE_INSERT", 0}, {"TEKDICTI_BEFORE_INSERT", 0}, {"TEKDICTI_2_BEFORE_INSERT", 0},
        {"TEKDIC_2_BEFORE_INSERT", 0}, {"TORDIC_BEFORE_INSERT", 0}, {"TORDICTI_BEFORE_INSERT", 0},
        {"TORDICTI_2_BEFORE_INSERT", 0}, {"TORDIC_2_BEFORE_INSERT", 0},
    };
    QStringList out;
    for (const T& t : all)
        if (t.kinds == 0 || (t.kinds == 12) == isKind12(dataType))
            out.append(QString::fromLatin1(t.name));
    return out;
}

QStringList fnConvertIndexNames()
{
    return {QStringLiteral("IDX_KAKOZAN_A01"),     QStringLiteral("IDX_KAKOZAN_A02"),     QStringLiteral("IDX_KAMOKU_MS_A01"),
            QStringLiteral("IDX_KAMOKU_MS_A02"),   QStringLiteral("IDX_KAMOKU_SZ_A01"),   QStringLiteral("IDX_KAMOKU_SZ_A02"),
            QStringLiteral("IDX_KAKOSIWAKE1_A01"), QStringLiteral("IDX_KAKOSIWAKE1_D01"), QStringLiteral("IDX_KAKOSIWAKE2_A01"),
            QStringLiteral("IDX_KAKOSIWAKE2_D01"), QStringLiteral("IDX_SIWAKE_A01"),      QStringLiteral("IDX_SIWAKE_D01"),
            QStringLiteral("IDX_SIWAKE2_A01")};
}

QStringList fnConvertForeignKeyNames(int32_t dataType)
{
    static const char* const common =
        "ACCDEF2_C01 ACCDEF5_C01 ACCDEF5_C02 AOPRO_KAMOKU_YOSAN_C01 AOPRO_KANSA_KOMOKU_C01 AOPRO_KANSA_KOMOKU_C02 "
        "AOPRO_KANSA_KOMOKU_ITEMS_C01 AOPRO_KANSA_KOMOKU_ITEMS_C02 AOPRO_KANSA_KOMOKU_ITEMS_C03 CASHFMKU_C01 CASHFMKU_C02 "
        "CHOUBO_C01 CHOUBO_HOJO_C01 CHOUBO_HOJO_C02 GAIKYOSYO_ITEM_C01 GROUPLIST_C01 GROUPLIST_C02 HIKAKU_BUMON_C01 "
        "HIKAKU_BUMON_C02 HIKAKU_GROUP_C01 HIKAKU_GROUP_C02 HIKAKU_SISETU_C01 HIKAKU_SISETU_C02 HIKAKU_SISETU_GROUP_C01 "
        "HIKAKU_SISETU_GROUP_C02 HOJOMST_C01 KAKOSIWAKE1_C01 KAKOSIWAKE1_C02 KAKOSIWAKE1_C03 KAKOSIWAKE1_C04 "
        "KAKOSIWAKE2_C01 KAKOSIWAKE2_C02 KAKOSIWAKE2_C03 KAKOSIWAKE2_C04 KAKOZAN_C01 KAMOKUMST_C01 KAMOKUMST_C02 "
        "KAMOKUMST_C03 KAMOKUMST_C04 KAMOKUMST_C05 KAMOKU_KOSEI_GROUP_C01 KAMOKU_MS_C01 KAMOKU_SZ_C01 KAMOKU_SZ_C02 "
        "KAMOKU_SZ_C03 KAMOKU_SZ_C04 KAMOKU_TAX_C01 KAMOKU_TAX_C02 KANSA_ITEM_C01 KANSA_ITEM_C02 KANSA_ITEM_C03 "
        "KANSA_ITEM_C04 KANSA_ITEM_C05 KANSA_ITEM_C06 KARIIRE_HENSAI_YOTEIHYO_C01 KARIIRE_MEISAI_C01 KARIIRE_MEISAI_C02 "
        "KARIIRE_MEISAI_C03 KARIIRE_MEISAI_C04 KARIIRE_MEISAI_C05 KARIIRE_MEISAI_C06 KEIEIKEIKAKU_CF_C01 "
        "KEIEIKEIKAKU_PL_C01 "
        "@12 "
        "KSBUMONHB_C01 KSBUMONHB_C02 KS_DAICHO_C01 KS_SETSWK_C01 KS_SETSWK_C02 KS_SETSWK_C03 KS_SETSWK_C04 "
        "KS_SETSWK_C05 KS_SETSWK_C06 KS_SETSWK_C07 KS_SETSWK_C08 KS_SETSWK_C09 KS_SETSWK_INIT_C01 KS_SETSWK_INIT_C02 "
        "KS_SETSWK_INIT_C03 KS_SETSWK_INIT_C04 KS_SETSWK_INIT_C05 KS_SETSWK_INIT_C06 KS_SETSWK_INIT_C07 "
        "KS_SETSWK_INIT_C08 KS_SISAN_C01 KS_SISAN_C02 KS_SISAN_C03 KS_SISAN_C04 KS_TRANSSWK_C01 MADOBUN_C01 "
        "MADOTEK_C01 MADOTEK_C02 MADOTEK_C03 MADOTEKIYO_NONDISPLAY_C01 MADOTEKIYO_NONDISPLAY_C02 TL_KMKGROUP_C01 "
        "@3A "
        "MEISAI_FILE_PATTERN_C01 MEISAI_JYOKEN_RULE_C01 MEISAI_JYOKEN_RULE_C02 MEISAI_JYOKEN_RULE_C03 "
        "MEISAI_JYOKEN_RULE_C04 MEISAI_JYOKEN_RULE_C05 MEISAI_JYOKEN_RULE_C06 MEISAI_TEKIYO_MAP_C01 "
        "MEISAI_TEKIYO_MAP_C02 "
        "@3B "
        "OPDEFSISETU_C01 OPLICENSE_C01 SISETREG_C01 SISETUBUM_C01 SISETUBUM_C02 SISETUGROUPLIST_C01 "
        "SISETUGROUPLIST_C02 SIWAKE_C01 SIWAKE_C02 SIWAKE_C03 SIWAKE_C04 SIWAKE2_C01 SWKDIC_C01 SWKDIC_C02 SWKDIC_C03 "
        "SWKDIC_C04 SWKDIC_C05 SWKDIC_C06 SWKDIC_C07 SWKDIC_C08 SWKDICTI_C01 TANAOROSI_C01 TANAOROSI_C02 TEKDIC_C01 "
        "TEKDIC_C02 TEKDIC_C03 TEKDIC_C04 TEKDIC_C05 TEKDIC_C06 TEKDICTI_C01 TEKDICTI_2_C01 TEKDIC_2_C01 TEKDIC_2_C02 "
        "TEKDIC_2_C03 TEKDIC_2_C04 TEKDIC_2_C05 TEKDIC_2_C06 TORDIC_C01 TORDIC_C02 TORDIC_C03 TORDIC_C04 TORDIC_C05 "
        "TORDIC_C06 TORDIC_C07 TORDICTI_C01 TORDICTI_2_C01 TORDIC_2_C01 TORDIC_2_C02 TORDIC_2_C03 TORDIC_2_C04 "
        "TORDIC_2_C05 TORDIC_2_C06 UTIWAKE01_C01 UTIWAKE03_C01 UTIWAKE04A_C01 UTIWAKE04B_C01 UTIWAKE09_C01 "
        "UTIWAKE10_C01 UTIWAKE11_C01 YOSOKUINF_C01 YOSOKUINF_C02";
    static const char* const kind12 = "KES_HENDOUKAMOKU_C01 KOBETU_GROUPLIST_C01 KOBETU_GROUPLIST_C02 KOBETU_KAMOKU_C01";
    static const char* const other3a =
        "MDT_CHUUKI_C01 MDT_CONT_C01 MDT_HIKIATE_C01 MDT_HIKIATE_C02 MDT_HIKIATE_C03 MDT_HOJOKIN_C01 MDT_HOJOKIN_C02 "
        "MDT_HOJOKIN_C03 MDT_HONBU_C01 MDT_JUNSISAN_C01 MDT_KARIIRE_C01 MDT_KARIIRE_C02 MDT_KARIIRE_C03 "
        "MDT_KASITUKE_C01 MDT_KASITUKE_C02 MDT_KASITUKE_C03 MDT_KOTEI_C01 MDT_KOTEI_C02 MDT_KYUYO_C01 MDT_OTGENKA_C01 "
        "MDT_OTGENKA_C02 MDT_OTGENKA_C03 MDT_OTHIKI_C01 MDT_OTHIKI_C02 MDT_OTHIKI_C03 MDT_OTMUKOTEI_C01 "
        "MDT_OTMUKOTEI_C02 MDT_OTTSUMI_C01 MDT_OTTSUMI_C02 MDT_OTTSUMI_C03 MDT_OTYUKOTEI_C01 MDT_OTYUKOTEI_C02 "
        "MDT_TANPO_C01";
    static const char* const other3b = "MK_SISANHYO_KLIST_C01 MSD_HOUKOKU_GYOUMU_C01 MSD_HOUKOKU_LO2_C01 MSD_HOUKOKU_LO2_C02";
    QStringList out;
    for (const QString& w : QString::fromLatin1(common).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (w == QLatin1String("@12")) {
            if (isKind12(dataType))
                out += QString::fromLatin1(kind12).split(QLatin1Char(' '));
        } else if (w == QLatin1String("@3A")) {
            if (!isKind12(dataType))
                out += QString::fromLatin1(other3a).split(QLatin1Char(' '));
        } else if (w == QLatin1String("@3B")) {
            if (!isKind12(dataType))
                out += QString::fromLatin1(other3b).split(QLatin1Char(' '));
        } else {
            out.append(w);
        }
    }
    return out;
}

// ---- the loader --------------------------------------------------------------

struct TConvertLoader::ForeignKey {
    QString name;
    QString table;
    QStringList columns;
    QString refTable;
    QStringList refColumns;
    QString updateRule;
    QString deleteRule;
};

TConvertLoader::TConvertLoader(TIBDatabase& db, TIBTransaction& tr, QStringList& log, TConvertInfoSink info, QString prefix)
    : m_db(db), m_tr(tr), m_log(log), m_info(std::move(info)), m_prefix(std::move(prefix)),
      m_sql1(std::make_unique<TIBSQL>(&db, &tr)), m_sql2(std::make_unique<TIBSQL>(&db, &tr))
{
    m_sql1->ParamCheck = false;
    ProcessMessages = [] {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
    };
}

TConvertLoader::~TConvertLoader() = default;

void TConvertLoader::exec(const QString& text)
{
    if (!m_tr.Active())
        m_tr.StartTransaction();
    m_sql1->SQL.SetText(text);
    m_sql1->ExecQuery();
    m_sql1->Close();
}

void TConvertLoader::SwitchTriggers(int flag, int32_t dataType)
{
    const QString word = flag ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
    for (const QString& name : fnConvertTriggerNames(dataType))
        exec(QStringLiteral("ALTER TRIGGER \"%1\" %2").arg(name, word));
}

void TConvertLoader::SwitchIndexes(int flag)
{
    const QString word = flag ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE");
    for (const QString& name : fnConvertIndexNames())
        exec(QStringLiteral("ALTER INDEX \"%1\" %2").arg(name, word));
}

void TConvertLoader::SwitchForeignKeys(int flag, int32_t dataType)
{
    auto quoted = [](const QStringList& names) {
        QStringList q;
        for (const QString& n : names)
            q.append(QLatin1Char('"') + n + QLatin1Char('"'));
        return q.join(QStringLiteral(", "));
    };
    if (flag == 0) {
        // The definitions come from the database itself before they go.
        m_keys.clear();
        if (!m_tr.Active())
            m_tr.StartTransaction();
        TIBSQL head(&m_db, &m_tr);
        head.SQL.SetText(QStringLiteral(
            "SELECT TRIM(RC.RDB$RELATION_NAME) AS T, TRIM(RC.RDB$INDEX_NAME) AS I, TRIM(U.RDB$RELATION_NAME) AS RT, "
            "TRIM(U.RDB$INDEX_NAME) AS RI, TRIM(R.RDB$UPDATE_RULE) AS UR, TRIM(R.RDB$DELETE_RULE) AS DR "
            "FROM RDB$RELATION_CONSTRAINTS RC "
            "JOIN RDB$REF_CONSTRAINTS R ON R.RDB$CONSTRAINT_NAME = RC.RDB$CONSTRAINT_NAME "
            "JOIN RDB$RELATION_CONSTRAINTS U ON U.RDB$CONSTRAINT_NAME = R.RDB$CONST_NAME_UQ "
            "WHERE RC.RDB$CONSTRAINT_NAME = :N"));
        TIBSQL segs(&m_db, &m_tr);
        segs.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) AS F FROM RDB$INDEX_SEGMENTS WHERE RDB$INDEX_NAME = :I "
                                        "ORDER BY RDB$FIELD_POSITION"));
        auto columns = [&segs](const QString& index) {
            QStringList out;
            segs.ParamByName(QStringLiteral("I")).SetAsString(index);
            for (segs.ExecQuery(); !segs.Eof(); segs.Next())
                out.append(segs.FieldByName(QStringLiteral("F")).AsString());
            segs.Close();
            return out;
        };
        for (const QString& name : fnConvertForeignKeyNames(dataType)) {
            head.ParamByName(QStringLiteral("N")).SetAsString(name);
            head.ExecQuery();
            if (head.Eof())
                throw EIBClientError(QStringLiteral("foreign key %1 is not defined in this database").arg(name),
                                     QStringLiteral("SwitchForeignKeys"));
            ForeignKey k;
            k.name = name;
            k.table = head.FieldByName(QStringLiteral("T")).AsString();
            const QString index = head.FieldByName(QStringLiteral("I")).AsString();
            k.refTable = head.FieldByName(QStringLiteral("RT")).AsString();
            const QString refIndex = head.FieldByName(QStringLiteral("RI")).AsString();
            k.updateRule = head.FieldByName(QStringLiteral("UR")).AsString();
            k.deleteRule = head.FieldByName(QStringLiteral("DR")).AsString();
            head.Close();
            k.columns = columns(index);
            k.refColumns = columns(refIndex);
            m_keys.push_back(k);
        }
        for (const ForeignKey& k : m_keys)
            exec(QStringLiteral("ALTER TABLE \"%1\" DROP CONSTRAINT \"%2\"").arg(k.table, k.name));
        return;
    }
    for (const ForeignKey& k : m_keys) {
        QString text = QStringLiteral("ALTER TABLE \"%1\" ADD CONSTRAINT \"%2\" FOREIGN KEY (%3) REFERENCES \"%4\" (%5)")
                           .arg(k.table, k.name, quoted(k.columns), k.refTable, quoted(k.refColumns));
        // RESTRICT is how the database records "no action" and "none".
        if (k.updateRule != QLatin1String("RESTRICT"))
            text += QStringLiteral(" ON UPDATE ") + k.updateRule;
        if (k.deleteRule != QLatin1String("RESTRICT"))
            text += QStringLiteral(" ON DELETE ") + k.deleteRule;
        exec(text);
    }
}

QStringList TConvertLoader::TableNames()
{
    if (!m_tr.Active())
        m_tr.StartTransaction();
    QStringList out;
    m_sql2->SQL.Clear();
    m_sql2->SQL.Add(QStringLiteral("SELECT RDB$RELATION_NAME AS TABLE_NAME"));
    m_sql2->SQL.Add(QStringLiteral("FROM RDB$RELATIONS"));
    m_sql2->SQL.Add(QStringLiteral("WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0"));
    m_sql2->SQL.Add(QStringLiteral("ORDER BY RDB$RELATION_NAME ASC"));
    for (m_sql2->ExecQuery(); !m_sql2->Eof(); m_sql2->Next())
        out.append(m_sql2->FieldByName(QStringLiteral("TABLE_NAME")).AsString().trimmed());
    m_sql2->Close();
    return out;
}

void TConvertLoader::DeleteBuiltInRecords()
{
    const QStringList tables = TableNames();
    for (int i = 0; i < tables.size(); ++i) {
        exec(QStringLiteral("DELETE FROM ") + tables[i]);
        if (i % 20 == 0 && ProcessMessages)
            ProcessMessages();
    }
}

int64_t TConvertLoader::RegisterConvertData(const QString& folder, int32_t expectedTotal)
{
    if (m_info)
        m_info(m_prefix + QStringLiteral("データの移行前処理中…"));
    int64_t overall = 1;
    int64_t executed = 0;
    auto progress = [&] {
        // Without an expected total there is no meaningful percentage.
        if (expectedTotal <= 0)
            return;
        const int64_t percent = overall * 100 / expectedTotal;
        if (percent > 0 && m_info)
            m_info(m_prefix + QStringLiteral("データの移行中") + QStringLiteral("( %1％ )…").arg(percent));
    };
    for (const QString& table : TableNames()) {
        m_log.append(table + QStringLiteral("テーブルのレコード登録要求"));
        // The table's file as the user knows it (for the words), and where it
        // is read: only below the pump folder, a link leading out of it
        // refused as a name that is no table's.
        const QString shown = joinPath(folder, table + QStringLiteral(".sql"));
        QString outside;
        const QString inside = platform::fileops::pathInside(folder, table + QStringLiteral(".sql"), &outside);
        if (inside.isEmpty()) {
            qCWarning(lcConvertFb30) << "table file refused:" << outside;
            throw EUserMessageError(QStringLiteral("RegisterConvertData"),
                                    QStringLiteral("移行元のファイルが移行元のフォルダの外を指しています（%1テーブル）: %2")
                                        .arg(table, shown));
        }
        const QFileInfo there(inside);
        if (there.exists() || there.isSymLink()) {
            int64_t count = 0;
            int64_t pendingLines = 0;
            int64_t lineNo = 0;
            int64_t statementLine = 0;  // the line the open statement starts on
            bool pendingText = false;
            QString statement;
            TConvertStatementEnd end;
            QFile file;
            auto finish = [&] {
                m_tr.CommitRetaining();
                m_log.append(QStringLiteral("%1件登録").arg(count));
                file.close();
                if (ProcessMessages)
                    ProcessMessages();
            };
            // A refusal of the file, in words naming the table, the row and the file.
            const auto refuse = [&](const QString& what) {
                return EUserMessageError(QStringLiteral("RegisterConvertData"),
                                         QStringLiteral("移行元のファイルを読み込めません（%1テーブルの%2件目、%3行目）。%4: %5")
                                             .arg(table)
                                             .arg(count + 1)
                                             .arg(lineNo)
                                             .arg(what, shown));
            };
            try {
                // Only a regular file is read (a pipe or a device of the name
                // would wait or never end).
                struct stat st {};
                QString why;
                const int fd = platform::OpenRegularFile(inside, -1, st, &why);
                if (fd < 0)
                    throw EUserMessageError(QStringLiteral("RegisterConvertData"),
                                            QStringLiteral("移行元のファイルを読み込めません（%1テーブル、%2）: %3")
                                                .arg(table, why, shown));
                if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                    ::close(fd);
                    throw EUserMessageError(QStringLiteral("RegisterConvertData"),
                                            QStringLiteral("移行元のファイルを読み込めません（%1テーブル）: %2").arg(table, shown));
                }
                if (!m_tr.Active())
                    m_tr.StartTransaction();
                // The line break that ended the line before: a text of a
                // statement over several lines keeps the file's own breaks
                // (CR LF stays CR LF).
                QString lineBreak;
                while (!file.atEnd()) {
                    QByteArray raw = file.readLine(MaxConvertStatementBytes + 2);
                    if (raw.isEmpty() && file.error() != QFileDevice::NoError)
                        throw refuse(QStringLiteral("ファイルを最後まで読めませんでした"));
                    ++lineNo;
                    if (!raw.endsWith('\n') && !file.atEnd())
                        throw refuse(QStringLiteral("行が長すぎます"));
                    const bool crlf = raw.endsWith("\r\n");
                    if (raw.endsWith('\n'))
                        raw.chop(1);
                    if (raw.endsWith('\r'))
                        raw.chop(1);
                    const QString decoded = platform::decodeText(raw, platform::TextEncoding::ShiftJis);
                    // Bytes that are no character of the code page (a file
                    // cut inside a character, another encoding) would reach
                    // the data set as replacement characters.
                    if (decoded.contains(QChar(QChar::ReplacementCharacter)))
                        throw refuse(QStringLiteral("文字として読めないバイトがあります"));
                    const QString line = fnConvertUnescape(decoded);
                    if (!statement.isEmpty() || pendingLines > 0)
                        statement += lineBreak;
                    else
                        statementLine = lineNo;
                    lineBreak = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
                    statement += line;
                    if (statement.size() > MaxConvertStatementBytes)
                        throw refuse(QStringLiteral("文が長すぎます"));
                    ++pendingLines;
                    pendingText = pendingText || !line.trimmed().isEmpty();
                    if (!end.Feed(line))
                        continue;
                    m_sql1->SQL.SetText(statement);
                    try {
                        m_sql1->ExecQuery();
                    } catch (const EIBError& e) {
                        // The same key twice (SQLCODE -803, a primary or
                        // unique key or a unique index): the pump wrote a row
                        // twice. Any other refusal of the statement itself
                        // (its text, a name or a value the table cannot
                        // take); failures of the database or the connection
                        // pass as they are.
                        const bool twice = e.SQLCode() == -803;
                        if (!twice && !fnConvertStatementRefused(e))
                            throw;
                        qCWarning(lcConvertFb30) << "a statement of" << table << "is refused:" << e.Message();
                        m_log.append(QStringLiteral("%1テーブルの%2件目の文に対するデータベースの応答: %3")
                                         .arg(table)
                                         .arg(count + 1)
                                         .arg(e.Message().simplified()));
                        const QString text =
                            twice ? QStringLiteral("移行元のデータに同じ行が重複しています（%1テーブルの%2件目）。"
                                                   "移行元のファイルに同じキーの行が二度書かれています: %3")
                                  : QStringLiteral("移行元のデータを登録できません（%1テーブルの%2件目）。"
                                                   "移行元のファイルの文が壊れているか、この表に合わない値があります: %3");
                        throw EUserMessageError(QStringLiteral("RegisterConvertData"),
                                                text.arg(table).arg(count + 1).arg(shown));
                    }
                    m_sql1->Close();
                    statement.clear();
                    pendingLines = 0;
                    pendingText = false;
                    ++overall;
                    ++executed;
                    if (count % 2000 == 0) {
                        m_tr.CommitRetaining();
                        progress();
                    }
                    ++count;
                }
                if (file.error() != QFileDevice::NoError)
                    throw refuse(QStringLiteral("ファイルを最後まで読めませんでした"));
                if (pendingText) {
                    // A statement without its end: the file was cut short,
                    // and its rows would be lost.
                    m_log.append(QStringLiteral("警告: 最後の文の後の%1行は文として完結していないため登録されません").arg(pendingLines));
                    throw EUserMessageError(QStringLiteral("RegisterConvertData"),
                                            QStringLiteral("移行元のファイルが途中で切れています（%1テーブルの%2件目、%3行目からの文が完結していません）: %4")
                                                .arg(table)
                                                .arg(count + 1)
                                                .arg(statementLine)
                                                .arg(shown));
                }
            } catch (...) {
                finish();
                throw;
            }
            finish();
        }
        m_log.append(table + QStringLiteral("テーブルのレコード登録終了"));
    }
    if (m_info)
        m_info(m_prefix + QStringLiteral("データの移行中") + QStringLiteral("( %1％ )…").arg(100));
    return executed;
}

// ---- the migration -----------------------------------------------------------

namespace {

struct TRun {
    TConvertFb30Rec request;
    TConvertFb30Rec work;
    int32_t sqlCount = 0;  // statements expected for the data set being loaded
    bool sqlCountGiven = false;  // whether the information file gives that count
    TConvertInfo info;
    QString imagePath;
    QString prefix;
    QStringList log;
    TConvertInfoSink sink;
    QStringList createdFolders;    // removed again after a failure, innermost first
    QStringList createdDatabases;  // folders whose scratch database this run restored
    QStringList placedDatabases;   // folders whose database file this run put in place
    bool targetCreated = false;
    QString reason;                // why the run stopped, for the user

    void text(const QString& t) const
    {
        if (sink)
            sink(t);
    }
};

bool serverMode()
{
    return AppType == nvatCS || AppType == nvatSBC;
}

// A data set is built under this name in its folder (the data set's file
// name with a suffix, so that the services worker knows it for a data set)
// and renamed to the data set's file name only when it and every child are
// complete: a run that is killed leaves no half-made data set under the real
// name. The restore's own work files begin with the same name.
QString scratchName()
{
    return DataFileName + QStringLiteral(".converting");
}

// A conversion refused for a reason stop() recorded (not a fault to report
// as an exception).
struct TRefused {};

void stop(TRun& run, const QString& reason)
{
    run.log.append(reason);
    if (run.reason.isEmpty())
        run.reason = reason;
}

QString databaseName(const QString& folder, const QString& file)
{
    if (serverMode())
        return TDM::fnDatabaseName(AppType, SystemDef.SERVERNAME, folder, file);
    return joinPath(folder, file);
}

bool serverFileExists(const QString& path)
{
    return DM && DM->ServerFileOperation(QStringLiteral("FEXIST"), path, QString());
}

// What an interrupted run of the migration leaves in a folder: the scratch
// database (with the restore's own scratch file) and, in the target, child
// folders holding nothing else or a child database it had already placed.
// The data-set information file the caller writes before the run is no
// leftover and stays, and so does the lock file of the working mark this
// process set in it ("being created"); a mark another process holds means
// someone else works on the folder.
bool onlyRunLeftovers(const QString& folder, const QStringList& childNames, QStringList& leftovers)
{
    const QDir dir(folder);
    const QString info = QFileInfo(fnDataInfoIniFileName(folder)).fileName();
    const bool ownMark = fnDataMarkHeldHere(folder);
    const auto isScratch = [](const QFileInfo& e) {
        return e.fileName().startsWith(scratchName()) && e.isFile() && !e.isSymLink();
    };
    for (const QFileInfo& e : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString name = e.fileName();
        if (name == info)
            continue;
        if (name == DataMarkLockName && ownMark && e.isFile() && !e.isSymLink())
            continue;
        if (isScratch(e)) {
            leftovers.append(e.filePath());
            continue;
        }
        if (childNames.contains(name) && e.isDir() && !e.isSymLink()) {
            for (const QFileInfo& c : QDir(e.filePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                if (!isScratch(c) && !(c.isFile() && !c.isSymLink() && (c.fileName() == DataFileName || c.fileName() == info)))
                    return false;
            leftovers.append(e.filePath());
            continue;
        }
        return false;
    }
    return true;
}

// Creates a folder that must be new, empty, or hold only what an interrupted
// run left (which is removed); remembers it when it was made here.
bool makeTarget(TRun& run, const QString& folder, const QStringList& childNames = {})
{
    if (serverMode()) {
        // The server's copy replaces a file: a slot that holds a data set is
        // refused here, as on this computer.
        if (DM && DM->AccFileExists(joinPath(folder, DataFileName), AppType)) {
            stop(run, QStringLiteral("コンバート先のフォルダにはすでに会計データがあります: ") + folder);
            return false;
        }
        if (!DM || !DM->AccMakeDirectory(folder, AppType)) {
            stop(run, QStringLiteral("コンバート先のフォルダを作成できません: ") + folder);
            return false;
        }
        run.createdFolders.prepend(folder);
        // What an interrupted run left: the scratch database and, below a
        // target without its data set, the children it had already placed.
        QStringList leftovers{joinPath(folder, scratchName())};
        for (const QString& child : childNames)
            leftovers << joinPath(joinPath(folder, child), scratchName()) << joinPath(joinPath(folder, child), DataFileName);
        for (const QString& file : leftovers) {
            if (serverFileExists(file) && !DM->ServerFileOperation(QStringLiteral("FDEL"), file, QString())) {
                stop(run, QStringLiteral("前回中断したデータ移行の作業ファイルを削除できません: ") + file);
                return false;
            }
        }
        return true;
    }
    QDir dir(folder);
    if (dir.exists()) {
        if (QFileInfo::exists(joinPath(folder, DataFileName))) {
            stop(run, QStringLiteral("コンバート先のフォルダにはすでに会計データがあります: ") + folder);
            return false;
        }
        QStringList leftovers;
        if (!onlyRunLeftovers(folder, childNames, leftovers)) {
            stop(run, QStringLiteral("コンバート先のフォルダが空ではありません: ") + folder);
            return false;
        }
        for (const QString& path : leftovers) {
            const bool removed = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
            if (!removed) {
                stop(run, QStringLiteral("前回中断したデータ移行の作業ファイルを削除できません: ") + path);
                return false;
            }
        }
        if (!leftovers.isEmpty())
            run.log.append(QStringLiteral("前回中断したデータ移行の作業ファイルを削除しました: ") + folder);
        return true;
    }
    if (!QDir().mkpath(folder)) {
        stop(run, QStringLiteral("コンバート先のフォルダを作成できません: ") + folder);
        return false;
    }
    run.createdFolders.prepend(folder);
    return true;
}

// Removes what the run made below a folder: its scratch database, the data
// set it placed and, when the run created the folder, the folder.
void removeTarget(TRun& run, const QString& folder)
{
    if (serverMode()) {
        if (DM) {
            if (run.createdDatabases.contains(folder)) {
                const QString scratch = joinPath(folder, scratchName());
                if (serverFileExists(scratch))
                    DM->ServerFileOperation(QStringLiteral("FDEL"), scratch, QString());
            }
            if (run.placedDatabases.contains(folder))
                DM->AccDatDropDatabase(SystemDef.SERVERNAME, folder);
            if (run.createdFolders.contains(folder))
                DM->AccDeleteDirectory(folder, AppType, false);
        }
        run.createdDatabases.removeAll(folder);
        run.placedDatabases.removeAll(folder);
        run.createdFolders.removeAll(folder);
        return;
    }
    if (run.createdDatabases.contains(folder)) {
        QFile::remove(joinPath(folder, scratchName()));
        run.createdDatabases.removeAll(folder);
    }
    if (run.placedDatabases.contains(folder)) {
        QFile::remove(joinPath(folder, DataFileName));
        run.placedDatabases.removeAll(folder);
    }
    if (run.createdFolders.contains(folder)) {
        QDir(folder).removeRecursively();
        run.createdFolders.removeAll(folder);
    }
}

// Puts a finished scratch database under the data set's file name.
bool placeDatabase(TRun& run, const QString& folder)
{
    const QString scratch = joinPath(folder, scratchName());
    const QString target = joinPath(folder, DataFileName);
    bool placed = false;
    if (serverMode()) {
        placed = DM && DM->ServerFileOperation(QStringLiteral("FCOPY"), scratch, target);
        if (placed)
            DM->ServerFileOperation(QStringLiteral("FDEL"), scratch, QString());
    } else {
        placed = !QFileInfo::exists(target) && QFile::rename(scratch, target);
    }
    if (!placed) {
        stop(run, QStringLiteral("移行したデータベースを所定の場所に置けませんでした: ") + target);
        return false;
    }
    run.createdDatabases.removeAll(folder);
    run.placedDatabases.append(folder);
    return true;
}

void deleteAccReg(TIBSQL& sql, const QString& group, const QString& key)
{
    sql.SQL.SetText(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP = :G AND ACODE = :C"));
    sql.ParamByName(QStringLiteral("G")).SetAsString(group);
    sql.ParamByName(QStringLiteral("C")).SetAsString(key);
    sql.ExecQuery();
    sql.Close();
}

void execLines(TIBSQL& sql, const QStringList& lines)
{
    sql.SQL.Clear();
    for (const QString& l : lines)
        sql.SQL.Add(l);
    sql.ExecQuery();
    sql.Close();
}

void writeDataVersion(TRun& run, TIBDatabase& db, TIBTransaction& tr)
{
    TIBSQL sql(&db, &tr);
    TIBSQL read(&db, &tr);
    if (serverMode()) {
        deleteAccReg(sql, QStringLiteral("基本設定"), QStringLiteral("合算データ区分"));
        deleteAccReg(sql, QStringLiteral("基本設定"), QStringLiteral("合算データ数"));
    } else if (run.info.GassanDataKbn == 10 && run.info.GassanChildCnt == 0) {
        deleteAccReg(sql, QStringLiteral("基本設定"), QStringLiteral("合算データ区分"));
    }
    deleteAccReg(sql, QStringLiteral("通信設定"), QStringLiteral("クラウド区分"));

    execLines(sql, {QStringLiteral("DELETE FROM TUSIN_ID"), QStringLiteral("WHERE REC=1")});
    execLines(sql, {QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0,CLOUD_TIME=NULL"), QStringLiteral("WHERE REC=1")});
    execLines(sql, {QStringLiteral("UPDATE OPMENU"), QStringLiteral("SET CLASS='%1'").arg(ClassHensaiYotei),
                    QStringLiteral("WHERE (CLASS='%1')").arg(ClassYosanKihon)});
    execLines(sql, {QStringLiteral("DELETE FROM OPMENU"), QStringLiteral("WHERE (CLASS='NvMeetingToolSetting')"),
                    QStringLiteral("OR (CLASS='NvYojitsuSender' AND OPTIONS='SyoriType=1')"),
                    QStringLiteral("OR (CLASS='NvYojitsuSender' AND OPTIONS='SyoriType=0')"),
                    QStringLiteral("OR (CLASS='NvDataTusin' AND OPTIONS='SyoriType=3')"),
                    QStringLiteral("OR (CLASS='NvDataTusin' AND OPTIONS='SyoriType=4')"),
                    QStringLiteral("OR (CLASS='NvDataTusin' AND OPTIONS='SyoriType=8')"),
                    QStringLiteral("OR (CLASS='NvDataTusin' AND OPTIONS='SyoriType=5')"),
                    QStringLiteral("OR (CLASS='NvTusinSettei' AND OPTIONS='SyoriType=2')"),
                    QStringLiteral("OR (CLASS='%1')").arg(ClassMsdGyoumu), QStringLiteral("OR (CLASS='%1')").arg(ClassMsdShisan),
                    QStringLiteral("OR (CLASS='%1')").arg(ClassMsdKansa)});
    execLines(sql, {QStringLiteral("UPDATE UTIWAKE06"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN)")});
    execLines(sql, {QStringLiteral("UPDATE UTIWAKE12"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN)")});
    execLines(sql, {QStringLiteral("UPDATE UTIWAKE14"), QStringLiteral("SET KINMU=F_LRTrim(KINMU)")});
    execLines(sql, {QStringLiteral("UPDATE UTIWAKE15A"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN)")});

    if (run.info.DataType == 3) {
        execLines(sql, {QStringLiteral("UPDATE MK_JYUNSHISAN_HENDO"), QStringLiteral("SET NUM=REC")});
    } else {
        execLines(sql, {QStringLiteral("UPDATE AO_FUDOUSAN"), QStringLiteral("SET KUBUN=F_LRTrim(KUBUN),YOUTO=F_LRTrim(YOUTO)")});
        read.SQL.SetText(QStringLiteral("SELECT REC,SHOZAITI,TINSYAKU\nFROM AO_FUDOUSAN\nORDER BY REC"));
        sql.SQL.SetText(QStringLiteral("UPDATE AO_FUDOUSAN\nSET SHOZAITI=:SHOZAITI,TINSYAKU=:TINSYAKU\nWHERE REC=:REC"));
        for (read.ExecQuery(); !read.Eof(); read.Next()) {
            const QString shozaiti = read.FieldByName(QStringLiteral("SHOZAITI")).AsString();
            const QString tinsyaku = read.FieldByName(QStringLiteral("TINSYAKU")).AsString();
            QString s = shozaiti;
            QString t = tinsyaku;
            try {
                s = fnConvertReLayout(shozaiti, 22);
                t = fnConvertReLayout(tinsyaku, 24);
            } catch (const std::exception&) {
                s = shozaiti;
                t = tinsyaku;
            }
            sql.ParamByName(QStringLiteral("REC")).SetAsInteger(read.FieldByName(QStringLiteral("REC")).AsInteger());
            sql.ParamByName(QStringLiteral("SHOZAITI")).SetAsString(s);
            sql.ParamByName(QStringLiteral("TINSYAKU")).SetAsString(t);
            sql.ExecQuery();
            sql.Close();
        }
        read.Close();
    }

    QString memo = QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QLatin1Char(',')
                   + QString::number(SystemDef.OPCODE2) + QLatin1Char(',') + SystemDef.OPNAME + QLatin1Char(',')
                   + SystemDef.PCNAME + QStringLiteral(",コンバート");
    memo = platform::leftCodePoints(memo, 100).trimmed();
    sql.SQL.SetText(QStringLiteral("INSERT INTO ACCVERSION(REC,MAJOR,MINOR1,MINOR2,MEMO)\nVALUES(:REC,:MAJOR,:MINOR1,:MINOR2,:MEMO)"));
    sql.ParamByName(QStringLiteral("REC")).SetAsInteger(1);
    sql.ParamByName(QStringLiteral("MAJOR")).SetAsInteger(17);
    sql.ParamByName(QStringLiteral("MINOR1")).SetAsInteger(0);
    sql.ParamByName(QStringLiteral("MINOR2")).SetAsInteger(0);
    sql.ParamByName(QStringLiteral("MEMO")).SetAsString(memo);
    sql.ExecQuery();
    sql.Close();
    // A distributed child leaves with the identity of what it holds, so the
    // consolidation knows it, and every copy of it, as the child it was
    // migrated from (a second migration of the same data included).
    fnGiveChildIdentityIfChild(db, tr);
}

bool restoreImage(TRun& run, const QString& database)
{
    TBackupRestoreThread worker;
    worker.ProcType = 1;
    worker.ToolType = serverMode() ? nvttGBak : nvttIBComp;
    worker.DataBaseType = 1;
    worker.ServerName = SystemDef.SERVERNAME;
    worker.DataBaseName = database;
    worker.FileName = run.imagePath;
    worker.RestoreIndex = true;
    if (!worker.Prepare())
        return false;
    worker.Work();
    worker.Finish();
    if (!worker.Result())
        qCWarning(lcConvertFb30) << "restoring the initial image failed:" << worker.ErrInfomation().ErrMessage1
                             << worker.ErrInfomation().ErrMessage2;
    return worker.Result();
}

// Why the new database could not be made from the image: a local target
// whose disk has less room left than such a database takes is reported as
// full (the restore itself leaves nothing behind to tell); anything else is
// put on the image.
QString restoreFailureText(const TRun& run, const QString& folder)
{
    const QFileInfo image(run.imagePath);
    if (!serverMode() && image.isFile()) {
        const QStorageInfo disk(folder);
        // A restored database takes several times the room of its image.
        const qint64 need = std::max<qint64>(image.size() * 4, qint64(4) * 1024 * 1024);
        if (disk.isValid() && disk.bytesAvailable() < need)
            return QStringLiteral("ディスクの空き容量が不足しているため、データベースを作成できませんでした（空き %1 KB）: ")
                       .arg(disk.bytesAvailable() / 1024)
                   + folder;
    }
    return QStringLiteral("初期化データベースを作成できませんでした: ") + run.imagePath;
}

bool convertOne(TRun& run, const QStringList& childNames = {})
{
    const QString folder = run.work.SelDataPath;
    if (!makeTarget(run, folder, childNames))
        return false;
    run.log.append(QStringLiteral("初期化データベースのリストア要求"));
    run.log.append(folder);
    run.text(run.prefix + QStringLiteral("データベースの作成中…"));
    const QString database = serverMode() ? joinPath(folder, scratchName()) : databaseName(folder, scratchName());
    if (!restoreImage(run, database)) {
        g_resultCode = 202;
        run.log.append(QStringLiteral("初期化データベースのリストア失敗"));
        stop(run, restoreFailureText(run, folder));
        removeTarget(run, folder);
        return false;
    }
    run.createdDatabases.append(folder);
    platform::crashPoint("convert.restored");
    run.log.append(QStringLiteral("初期化データベースのリストア成功"));

    bool ok = false;
    TIBDatabase db;
    TIBTransaction tr(&db);
    try {
        run.log.append(QStringLiteral("データベースの接続要求"));
        db.DatabaseName = databaseName(folder, scratchName());
        db.Params = TDM::fnConnectParams();
        db.Open();
        run.log.append(QStringLiteral("データベースの接続成功"));
        tr.StartTransaction();
        TConvertLoader loader(db, tr, run.log, run.sink, run.prefix);
        const int32_t kind = run.info.DataType;

        run.text(QStringLiteral("トリガーを無効化…"));
        run.log.append(QStringLiteral("トリガーの無効化要求"));
        loader.SwitchTriggers(0, kind);
        tr.CommitRetaining();
        run.log.append(QStringLiteral("トリガーの無効化成功"));
        run.text(QStringLiteral("制約を無効化…"));
        run.log.append(QStringLiteral("制約の無効化要求"));
        loader.SwitchForeignKeys(0, kind);
        tr.CommitRetaining();
        run.log.append(QStringLiteral("制約の無効化成功"));
        run.text(QStringLiteral("インデックスを無効化…"));
        run.log.append(QStringLiteral("インデックスの無効化要求"));
        loader.SwitchIndexes(0);
        tr.CommitRetaining();
        run.log.append(QStringLiteral("インデックスの無効化成功"));

        run.text(run.prefix + QStringLiteral("データの移行中…"));
        run.log.append(QStringLiteral("ビルトインレコードの削除要求"));
        loader.DeleteBuiltInRecords();
        tr.Commit();
        tr.StartTransaction();
        run.log.append(QStringLiteral("ビルトインレコードの削除成功"));

        run.text(run.prefix + QStringLiteral("データの移行中…"));
        run.log.append(QStringLiteral("コンバートデータの登録要求"));
        const int64_t loaded = loader.RegisterConvertData(run.work.Fb15Folder, run.sqlCount);
        // The pump counts every row it wrote: another number of statements
        // (a table file missing or cut short, or one of a table the data set
        // has not, or rows added to a file) means rows would be lost or come
        // from elsewhere. Nothing of the run stays. A pump that gives no
        // count has every table file loaded, and the log says so.
        if (!run.sqlCountGiven) {
            run.log.append(QStringLiteral("コンバート情報ファイルに件数の指定がないため、件数を照合せずに登録しました（登録した件数 %1）")
                               .arg(loaded));
        } else if (loaded != run.sqlCount) {
            stop(run, QStringLiteral("移行元のデータの件数がコンバート情報ファイルと一致しません（登録できた件数 %1、"
                                     "コンバート情報ファイルの件数 %2）。移行元のファイルが欠けているか、途中で切れています: %3")
                          .arg(loaded)
                          .arg(run.sqlCount)
                          .arg(run.work.Fb15Folder));
            throw TRefused{};
        }
        tr.Commit();
        platform::crashPoint("convert.loaded");
        tr.StartTransaction();
        run.log.append(QStringLiteral("コンバートデータの登録成功"));

        run.text(QStringLiteral("トリガーを有効化…"));
        run.log.append(QStringLiteral("トリガーの有効化要求"));
        loader.SwitchTriggers(1, kind);
        tr.CommitRetaining();
        run.log.append(QStringLiteral("トリガーの有効化成功"));
        run.text(QStringLiteral("制約を有効化…"));
        run.log.append(QStringLiteral("制約の有効化要求"));
        loader.SwitchForeignKeys(1, kind);
        tr.CommitRetaining();
        run.log.append(QStringLiteral("制約の有効化成功"));
        run.text(QStringLiteral("インデックスを有効化…"));
        run.log.append(QStringLiteral("インデックスの有効化要求"));
        loader.SwitchIndexes(1);
        tr.CommitRetaining();
        run.log.append(QStringLiteral("インデックスの有効化成功"));

        run.text(QStringLiteral("終了処理中…"));
        run.log.append(QStringLiteral("ジェネレーター値の更新要求"));
        {
            TIBSQL sql(&db, &tr);
            sql.SQL.SetText(QStringLiteral("EXECUTE PROCEDURE INIT_GENERATOR"));
            sql.ExecQuery();
            sql.Close();
        }
        run.log.append(QStringLiteral("ジェネレーター値の更新成功"));
        run.log.append(QStringLiteral("データバージョンの書き込み要求"));
        writeDataVersion(run, db, tr);
        run.log.append(QStringLiteral("データバージョンの書き込み成功"));

        // Rows per table as they now stand.
        {
            TIBSQL count(&db, &tr);
            for (const QString& table : loader.TableNames()) {
                count.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
                count.ExecQuery();
                const qint64 n = count.Fields(0).AsInt64();
                count.Close();
                if (n > 0)
                    run.log.append(QStringLiteral("%1: %2件").arg(table).arg(n));
            }
        }
        tr.Commit();
        g_resultCode = 1;
        ok = true;
    } catch (const TRefused&) {
        // The reason is the run's; the caller shows it.
    } catch (const EUserMessageError& e) {
        stop(run, e.Details());
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        run.log.append(QStringLiteral("例外エラー: ") + message);
        fnMessageDlg(QStringLiteral("例外エラー: ") + message, mtError, mbOK);
    }
    try {
        if (tr.Active())
            ok ? tr.Commit() : tr.Rollback();
        if (db.Connected())
            db.Close();
    } catch (const std::exception& e) {
        qCWarning(lcConvertFb30) << "closing the converted data set:" << e.what();
        ok = false;
    }
    if (!ok)
        removeTarget(run, folder);
    return ok;
}

void saveLog(const TRun& run)
{
    if (run.request.Fb15Folder.isEmpty())
        return;
    // The log goes into the pump folder itself, never through a link of its
    // name to somewhere else.
    QString outside;
    const QString path = platform::fileops::pathInside(run.request.Fb15Folder, QStringLiteral("convert.log"), &outside);
    if (path.isEmpty()) {
        qCWarning(lcConvertFb30) << "convert.log not written:" << outside;
        return;
    }
    QSaveFile f(path);
    if (!platform::OpenForWriting(f)) {
        qCWarning(lcConvertFb30) << "cannot write convert.log into" << run.request.Fb15Folder;
        return;
    }
    f.write(platform::encodeText(run.log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), platform::TextEncoding::ShiftJis));
    if (!f.commit())
        qCWarning(lcConvertFb30) << "cannot write convert.log into" << run.request.Fb15Folder;
}

} // namespace

bool ConvertOldDataSet(const TConvertFb30Rec& request, const TConvertInfoSink& info)
{
    TRun run;
    run.request = request;
    run.work = request;
    run.sink = info;
    g_resultCode = 0;
    bool ok = false;
    try {
        run.log.append(QStringLiteral("コンバート情報ファイルの参照要求"));
        try {
            run.info = fnReadConvertInfo(request.Fb15InfoFile);
        } catch (const EFileAccessError& e) {
            stop(run, e.Details());
            saveLog(run);
            fnMessageDlg(QStringLiteral("データ移行を中止しました。\r") + run.reason, mtError, mbOK);
            return false;
        }
        Fb15OpCode = run.info.OpCode;
        Fb15AppType = run.info.AppType;
        run.sqlCount = run.info.SqlCount;
        run.sqlCountGiven = run.info.SqlCountGiven;
        ConvertFb15OpCode = Fb15OpCode;
        ConvertFb15AppType = Fb15AppType;
        run.log.append(request.Fb15InfoFile);
        run.log.append(QStringLiteral("データ体系: %1,%2").arg(run.info.DataType).arg(run.info.CodeType));
        const QString image = fnConvertImageName(run.info.DataType, run.info.CodeType);
        if (image.isEmpty()) {
            g_resultCode = 101;
            run.log.append(QStringLiteral("データ体系不明"));
            run.reason = QStringLiteral("移行元のデータ体系が不明です（%1,%2）。").arg(run.info.DataType).arg(run.info.CodeType);
        } else {
            run.imagePath = joinPath(joinPath(SystemDef.ROOT, QStringLiteral("bin_convert/init")), image);
            run.log.append(run.imagePath);
            run.log.append(QStringLiteral("コンバート情報ファイルの参照成功"));
            // Child names must be plain folder names before anything is made.
            QStringList childNames;
            bool namesOk = true;
            for (const QString& child : run.info.ChildData) {
                const QString name = fnConvertChildName(child);
                if (name.isEmpty()) {
                    stop(run, QStringLiteral("分散データのフォルダ名が不正です: ") + child);
                    namesOk = false;
                    break;
                }
                // The child's files are read only from below the pump folder
                // and its data set made only below the target: a folder of
                // the name that is a link leading out of either is refused.
                QString outside;
                if (platform::fileops::pathInside(request.Fb15Folder, name, &outside).isEmpty()
                    || (!serverMode() && platform::fileops::pathInside(request.SelDataPath, name, &outside).isEmpty())) {
                    qCWarning(lcConvertFb30) << "child folder refused:" << outside;
                    stop(run, QStringLiteral("分散データのフォルダが移行元または移行先のフォルダの外を指しています: ") + child);
                    namesOk = false;
                    break;
                }
                childNames.append(name);
            }
            ok = namesOk && convertOne(run, childNames);
            for (int n = 0; ok && n < childNames.size(); ++n) {
                run.prefix = QStringLiteral("分散");
                run.log.append(QStringLiteral("分散データのコンバート要求") + QStringLiteral("  ※%1").arg(n + 1));
                run.work = request;
                run.work.SelDataPath = joinPath(request.SelDataPath, childNames[n]);
                run.work.Fb15Folder = joinPath(request.Fb15Folder, childNames[n]);
                run.sqlCount = run.info.ChildSqlCount[static_cast<size_t>(n)];
                run.sqlCountGiven = run.info.ChildSqlCountGiven[static_cast<size_t>(n)];
                ok = convertOne(run);
                if (ok)
                    run.log.append(QStringLiteral("分散データのコンバート成功"));
            }
            // Every database is complete: the children take their names
            // first, the parent last, so that a parent under its real name
            // always has its children.
            for (int n = static_cast<int>(childNames.size()) - 1; ok && n >= 0; --n)
                ok = placeDatabase(run, joinPath(request.SelDataPath, childNames[n]));
            platform::crashPoint("convert.children-placed");
            ok = ok && placeDatabase(run, request.SelDataPath);
        }
    } catch (...) {
        run.work = request;
        saveLog(run);
        throw;
    }
    run.work = request;
    saveLog(run);
    if (!ok) {
        // Only what this run made goes: children first, then the target.
        QStringList made = run.createdDatabases;
        for (const QString& f : run.placedDatabases)
            if (!made.contains(f))
                made.append(f);
        for (const QString& f : run.createdFolders)
            if (!made.contains(f))
                made.append(f);
        // Children lie below the target: the longest paths go first.
        std::sort(made.begin(), made.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& folder : made)
            removeTarget(run, folder);
        if (!run.reason.isEmpty())
            fnMessageDlg(QStringLiteral("データ移行を中止しました。\r") + run.reason, mtError, mbOK);
    }
    return ok;
}

// ---- initial images ----------------------------------------------------------

namespace {

void applyScripts(TIBDatabase& db, const QString& folder)
{
    TIBTransaction tr(&db);
    TIBSQL sql(&db, &tr);
    sql.ParamCheck = false;
    for (const QString& file : platform::SqlScriptFiles(folder)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EIBClientError(QStringLiteral("Cannot read %1").arg(file), QStringLiteral("pcMakeConvertImage"));
        for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(f.readAll()))) {
            if (st.text.trimmed().compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
                continue;
            try {
                platform::OwnTransaction own(tr);
                sql.SQL.SetText(st.text);
                sql.ExecQuery();
                sql.Close();
                own.Commit();
            } catch (const EIBError& e) {
                throw EIBError(QStringLiteral("%1:%2: %3").arg(QFileInfo(file).fileName()).arg(st.line).arg(e.Message()),
                               e.SQLCode(), e.IBErrorCode(), e.Where(), e.SQL(), e.GDSCodes());
            }
        }
    }
    sql.Unprepare();
}

} // namespace

void pcMakeConvertImage(const QString& sqlRoot, const QString& folder, const QString& fileName)
{
    const QRegularExpression re(QStringLiteral("^init_acc(\\d)(\\d)\\.fbK$"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        throw EIBClientError(QStringLiteral("not an image name: %1").arg(fileName), QStringLiteral("pcMakeConvertImage"));
    const int dataType = m.captured(1).toInt();
    const int codeType = m.captured(2).toInt();
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw EIBClientError(QStringLiteral("no scratch folder"), QStringLiteral("pcMakeConvertImage"));
    const QString path = scratch.filePath(QStringLiteral("image.fdb"));
    platform::DbCreateOptions o;
    o.databaseName = path;
    o.kind = platform::DbKind::DataSet;
    o.sqlRoot = sqlRoot;
    platform::CreateDatabaseFromScripts(o);
    {
        TIBDatabase db;
        db.DatabaseName = path;
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        if (dataType == 3)
            applyScripts(db, QDir(sqlRoot).filePath(QStringLiteral("dataset/medical")));
        applyScripts(db, QDir(sqlRoot).filePath(QStringLiteral("convert")));
        if (dataType == 3)
            applyScripts(db, QDir(sqlRoot).filePath(QStringLiteral("convert/medical")));
        TIBTransaction tr(&db);
        TIBSQL sql(&db, &tr);
        {
            platform::OwnTransaction own(tr);
            sql.SQL.SetText(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE = :D, CODETYPE = :C WHERE REC = 1"));
            sql.ParamByName(QStringLiteral("D")).SetAsInteger(dataType);
            sql.ParamByName(QStringLiteral("C")).SetAsInteger(dataType == 2 ? codeType : 1);
            sql.ExecQuery();
            sql.Close();
            own.Commit();
        }
        db.Close();
    }
    if (!QDir().mkpath(folder))
        throw EIBClientError(QStringLiteral("cannot create %1").arg(folder), QStringLiteral("pcMakeConvertImage"));
    // Saved beside the target under a scratch name, then renamed over it.
    const QString target = QDir(folder).filePath(fileName);
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    platform::ServiceConnection conn;
    platform::BackupOptions b;
    b.database = path;
    b.backupFile = part;
    try {
        platform::BackupDatabase(conn, b);
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw EIBClientError(QStringLiteral("cannot write %1").arg(target), QStringLiteral("pcMakeConvertImage"));
    }
}

void pcMakeConvertImages(const QString& sqlRoot, const QString& folder)
{
    for (const char* name : {"init_acc11.fbK", "init_acc21.fbK", "init_acc22.fbK", "init_acc23.fbK", "init_acc24.fbK",
                             "init_acc31.fbK"})
        pcMakeConvertImage(sqlRoot, folder, QString::fromLatin1(name));
}
