/*
 * Decides what the wizard's pages allow and what they say: it corrects the chosen period, picks
 * the pages to drop for a target, checks the intermediate file's path and composes the summary
 * text. The functions draw no widgets; they take plain values and hand back a range, a message or
 * lines. In the period check, the path checks and the overwrite question an empty string means
 * that nothing stands in the way. fnBuildSummary is the exception to pure answering, since it also
 * stores the page choices in the TComDataExport it is given. Targets are told apart by their id
 * strings throughout.
 */
#include "wizard/WizardPages.h"

#include "common/uAccDateCmp.h"
#include "common/uAccFunction2Text.h"
#include "database/DataModule.h"
#include "wizard/ComDataExp.h"
#include "wizard/ComRendo.h"
#include "wizard/XMLSaveDoc.h"
#include "platform/text/Codec.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QDate>
#include <QXmlStreamReader>

Q_LOGGING_CATEGORY(lcWizardPages, "nv.wizard.pages")

const std::array<int32_t, 16> QuarterCellFlags{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

// A cell outside 0 to 15 counts as month 1, so the table is never read out of range;
// fnGetPeriodDate relies on this when it asks for the cell before cell 0.
int32_t monthOfCell(int32_t cell)
{
    return cell >= 0 && cell < 16 ? PeriodMonthOfCell[static_cast<size_t>(cell)] : 1;
}

bool isOneOf(const QString& id, std::initializer_list<const char*> ids)
{
    for (const char* s : ids) {
        if (id == QLatin1String(s))
            return true;
    }
    return false;
}

} // namespace

const QString kKikanTukiNextMessage = QStringLiteral("期中開始のため、計算対象期間は通期に設定します。\r");
const QString kKikanTukiClickMessage = QStringLiteral("期中開始のため、計算対象期間は「通期」を設定します。\r");

namespace {

// The quarter cells are 3, 7, 11 and 15; any number outside the table is simply not one, so
// callers may pass edno + 1 or an unset cell.
bool isQuarterCell(int32_t cell)
{
    return cell >= 0 && cell < 16 && QuarterCellFlags[static_cast<size_t>(cell)] == 1;
}

// The corporate targets' range: the data set's first cell to the first half
// (cell 7) or to the whole year (cell 15).
TKikanRange corpRange(int32_t startMNum, int32_t kaisiNo, int32_t edno, int32_t lastNo, const QString& message)
{
    TKikanRange r{startMNum, edno, QString()};
    // With kaisiNo 1 the end is rounded up: 5 gives 7 and 9 gives 15. A kaisiNo above 1 forces the
    // whole year whatever was clicked, and one below 1 leaves the end as it came, without a
    // message.
    if (kaisiNo == 1) {
        if (edno <= 7)
            r.Edno = 7;
        else if (edno <= 15)
            r.Edno = 15;
    } else if (kaisiNo > 1) {
        // A panel of a short year ends before cell 15: its last cell is the
        // whole year as well, so the message is not repeated on every click.
        const bool whole = edno == 15 || edno == lastNo;
        r.Edno = 15;
        if (!whole)
            r.Message = message;
    }
    return r;
}

} // namespace

// Turns a click into the range the target accepts. Without kikanMove the start is pinned to the
// data set's first cell before any other rule. The corporate ids then leave through corpRange,
// which ignores the clicked start altogether; for the others at most one end is moved.
TKikanRange fnKikanPanelMouseUpRule(const QString& id, bool kikanMove, int32_t startMNum, int32_t kaisiNo,
                                    int32_t stno, int32_t edno, int32_t lastNo)
{
    if (!kikanMove)
        stno = startMNum;
    if (isOneOf(id, {"HJ", "RC", "GC"}))
        return corpRange(startMNum, kaisiNo, edno, lastNo, kKikanTukiClickMessage);
    TKikanRange r{stno, edno, QString()};
    if (id == QLatin1String("SY")) {
        // A range for this target may not begin on a quarter cell, so the start steps back to the
        // cell before it: 3 becomes 2 and 7 becomes 6.
        if (isQuarterCell(stno))
            r.Stno = stno - 1;
    } else if (id == QLatin1String("UG_G")) {
        // the range stays as clicked
    } else if (lastNo == edno + 1) {
        // The cell just before the panel's last one is taken as the whole year, and that is
        // written as cell 15 even on a shorter panel: with lastNo 10, a click ending at 9 gives
        // 15. This test must come before the quarter rule, which would otherwise stop at the next
        // quarter cell or leave the end alone.
        r.Edno = 15;
    } else if (edno <= 14 && isQuarterCell(edno + 1)) {
        // An end on the cell before a quarter cell takes that quarter cell in: 2 gives 3 and 6
        // gives 7. An end of 4 stays at 4.
        r.Edno = edno + 1;
    }
    return r;
}

// Applies the rules once more when page 3 is left, with the message worded for Next. The end is
// corrected for the corporate ids only; the other targets keep it as it stands. Running it on a
// range already corrected by the click changes nothing for "SY", because the cell before a quarter
// cell is not itself a quarter cell.
TKikanRange fnKikanPage3NextRule(const QString& id, int32_t startMNum, int32_t kaisiNo, int32_t stno, int32_t edno,
                                 int32_t lastNo)
{
    if (isOneOf(id, {"HJ", "RC", "GC"}))
        return corpRange(startMNum, kaisiNo, edno, lastNo, kKikanTukiNextMessage);
    TKikanRange r{stno, edno, QString()};
    if (id == QLatin1String("SY") && isQuarterCell(stno))
        r.Stno = stno - 1;
    return r;
}

// Refuses a period that ends before the first day the component's tax form covers. For "SY31" an
// end of 2019-09-30 is refused and 2019-10-01 passes; only the end counts, so a period that merely
// begins earlier is accepted. Prefixes without a limit here are always accepted.
QString fnSyKikanRefusal(const QString& prefix, TDateTime periodEnd)
{
    TDateTime first;
    QString reason;
    if (prefix == QLatin1String("SY31")) {
        first = TDateTime::encodeDate(2019, 10, 1);
        reason = QStringLiteral("※本連動コンポーネントは令和元年度以降の申告書に対応しています");
    } else if (prefix == QLatin1String("SY35")) {
        first = TDateTime::encodeDate(2023, 10, 1);
        reason = QStringLiteral("※本連動コンポーネントは令和5年10月改正の申告書に対応しています");
    } else {
        return QString();
    }
    if (!(periodEnd < first))
        return QString();
    return QStringLiteral("指定した集計期間は本連動コンポーネントの対象外の期間です。") + u'\r' + reason;
}

// The result lists pages to take out, not pages to keep. For "HJ" without a parent it is page6,
// page7, page8 and page10, which leaves page9 in place. The ids that lose page3 here have no
// period panel to read, so fnBuildSummary has to take their range from elsewhere; the two id lists
// must stay in step.
QStringList fnRemovedWizardPages(const QString& id, bool hasParent)
{
    QStringList r{QStringLiteral("page6"), QStringLiteral("page7"), QStringLiteral("page8")};
    if (hasParent)
        r << QStringLiteral("page4");
    if (isOneOf(id, {"HJ", "RC", "GC"}))
        r << QStringLiteral("page10");
    else if (isOneOf(id, {"HJ_G", "RC_G", "GC_G", "ST_G"}))
        r << QStringLiteral("page3") << QStringLiteral("page9") << QStringLiteral("page10");
    else if (id == QLatin1String("UG_G"))
        r << QStringLiteral("page9");
    else
        r << QStringLiteral("page9") << QStringLiteral("page10");
    return r;
}

// Gives the income kind a data set starts with, 0 when dataType is not 2. Kind 2 is never
// returned: it shares its data set with kind 1 and is reached only through the radio buttons read
// in fnBuildSummary.
int32_t fnSyotokuSyurui(int32_t dataType, int32_t codeType)
{
    if (dataType != 2)
        return 0;
    if (codeType == 2)
        return 3;
    if (codeType == 4)
        return 4;
    return 1;
}

// Converts a cell to a month counted from 0 and lets fnGetSimeDate work out the date from the
// closing day and the fiscal start. A kind other than "START" or "END" gives a default TDateTime.
TDateTime fnGetPeriodDate(const QString& kind, int32_t kikanFrom, int32_t kikanTo, int32_t lastNo, int32_t sime,
                          TDateTime fiscalStart)
{
    if (kind == QLatin1String("START"))
        return fnGetSimeDate(monthOfCell(kikanFrom) - 1, sime, fiscalStart);
    if (kind == QLatin1String("END")) {
        int32_t m = monthOfCell(kikanTo) - 1;
        // On a short panel the last cell stands for the whole year, so the month comes from the
        // cell before it: with lastNo 10 and kikanTo 10, cell 9 is used. A full panel ending at 15
        // is looked up directly.
        if (lastNo != 15 && lastNo == kikanTo)
            m = monthOfCell(kikanTo - 1) - 1;
        return fnGetSimeDate(m, sime, fiscalStart);
    }
    return TDateTime();
}

// Judges the typed text alone, without asking whether the folder exists. Text that is blank, ends
// in a slash or names an existing folder counts as no file given. With myDoc empty the text is
// tested as typed instead of below the Documents folder.
QString fnCheckExportFilePath(const QString& text, const QString& myDoc)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.endsWith(u'/') || QFileInfo(t).fileName().isEmpty()
        || QFileInfo(myDoc.isEmpty() ? t : fnResolveExportFilePath(t, myDoc)).isDir())
        return QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r");
    const QString folder = QFileInfo(t).path();
    // The path is cleaned before the comparison, so "/tmp/../a.xml" is recognised as lying
    // directly under the root as well.
    if (QFileInfo(t).isAbsolute() && QDir::cleanPath(folder) == QLatin1String("/")) {
        return QStringLiteral("ﾙｰﾄﾌｫﾙﾀﾞ(%1)直下にﾌｧｲﾙは指定できません。").arg(QStringLiteral("/")) + u'\r'
               + QStringLiteral("別のﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + u'\r';
    }
    return QString();
}

// Expects a path already resolved by fnResolveExportFilePath, since a relative one would be taken
// from the process's working directory. The messages name the folder the user chose even when the
// test was made in its parent.
QString fnCheckExportFolder(const QString& path, const QString& myDoc)
{
    const QString folder = QFileInfo(path).absolutePath();
    // The Documents folder is made by the export when it is missing: a file
    // can be written when the folder above it takes the new folder.
    QString usable = folder;
    if (!myDoc.isEmpty() && !QFileInfo::exists(folder) && folder == QFileInfo(myDoc).absoluteFilePath())
        usable = QFileInfo(folder).absolutePath();
    const QFileInfo fi(usable);
    if (!fi.exists() || !fi.isDir())
        return QStringLiteral("指定されたﾌｫﾙﾀﾞ(%1)が見つかりません。").arg(folder) + u'\r'
               + QStringLiteral("存在するﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + u'\r';
    // A real file tells what permission bits, ACLs and read-only mounts allow.
    QTemporaryFile probe(usable + QStringLiteral("/.rendo-XXXXXX"));
    // The probe gets a unique name from the template and is removed when it goes out of scope, so
    // nothing stays behind in the user's folder.
    if (!probe.open()) {
        qCInfo(lcWizardPages) << "no file can be created in" << folder << ":" << probe.errorString();
        return QStringLiteral("指定されたﾌｫﾙﾀﾞ(%1)にﾌｧｲﾙを作成できません。").arg(folder) + u'\r'
               + QStringLiteral("書き込みのできるﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。") + u'\r';
    }
    return QString();
}

// An absolute path comes back trimmed but otherwise as typed, and empty text stays empty instead
// of turning into the Documents folder. A relative one is cleaned too: "a/../b.xml" below "/d"
// gives "/d/b.xml".
QString fnResolveExportFilePath(const QString& text, const QString& myDoc)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || QFileInfo(t).isAbsolute())
        return t;
    return QDir::cleanPath(myDoc + u'/' + t);
}

// Reads whose data an existing intermediate file holds. Known is true only when the name was found
// under REPORT and BASIC; a missing, unreadable or foreign file gives the default owner, which
// fnOtherDataSetFileQuestion treats as a file of the user's own.
TExportFileOwner fnReadExportFileOwner(const QString& path)
{
    TExportFileOwner owner;
    QFile f(path);
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return owner;
    // The header comes first; the statements after it are not needed.
    const QByteArray head = f.read(256 * 1024);
    const QString text = platform::decodeText(head, platform::TextEncoding::ShiftJis);
    const qsizetype root = text.indexOf(QLatin1String("<REPORT"));
    if (root < 0)
        return owner;
    // Read without the declaration: the text is decoded already.
    QXmlStreamReader xml(text.mid(root));
    // Holds the names of the open elements from the root down, so a size of 3 with BASIC second
    // means a direct child of BASIC.
    QStringList stack;
    bool named = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.name().toString();
            if (stack.size() == 3 && stack[1] == QLatin1String("BASIC")) {
                const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
                if (stack[2] == QLatin1String("KOMONSAKINAME")) {
                    owner.Name = value;
                    named = true;
                } else if (stack[2] == QLatin1String("JIGYOUNENDOFROM")) {
                    owner.From = value.trimmed();
                } else if (stack[2] == QLatin1String("JIGYOUNENDOTO")) {
                    owner.To = value.trimmed();
                } else if (stack[2] == QLatin1String("SYOTOKUSYURUI")) {
                    owner.Kind = value.trimmed().toInt();
                }
                // readElementText has already consumed the end tag, so the main loop will not see
                // it and the name must be taken off here. Left on, it would shift every later
                // depth and the remaining fields would be missed.
                stack.removeLast();
            }
        } else if (xml.isEndElement()) {
            // The end of BASIC closes the header. Stopping here also keeps the cut at 256 KB from
            // mattering when the header lies wholly before it.
            if (stack.size() == 2 && stack[1] == QLatin1String("BASIC"))
                break;
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    // The search above also matches a longer tag that merely begins with REPORT, so the root's
    // full name is compared here.
    owner.Known = named && !stack.isEmpty() && stack[0] == QLatin1String("REPORT");
    if (!owner.Known)
        return TExportFileOwner{};
    return owner;
}

namespace {

// A name as the writer puts it into the file: escaped once more when the
// switch asks for it, without the characters XML does not allow.
QString asWritten(const QString& name)
{
    QString s = XmlKinsokuPreEscape ? fnXmlConvKinsokuWord(name) : name;
    s.removeIf([](QChar c) {
        return (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c.unicode() == 0xFFFE
               || c.unicode() == 0xFFFF;
    });
    // A parser reads a line break of the file as a line feed.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The pairs were replaced first, so "\r\n" becomes one line feed and not two; only lone
    // carriage returns are left for this step.
    s.replace(u'\r', u'\n');
    return s;
}

// An invalid date gives an empty string, in the same form as the file's year fields so that the
// two can be compared as text.
QString ymdOf(TDateTime d)
{
    const QDate q = d.toQDate();
    return q.isValid() ? q.toString(QStringLiteral("yyyyMMdd")) : QString();
}

// The kind of data set an income kind comes from: a business data set gives
// either of the first two (the user's choice), real estate and agriculture
// their own; 0 when not known.
int32_t dataSetKindOf(int32_t kind)
{
    if (kind < 1 || kind > 4)
        return 0;
    return kind == 2 ? 1 : kind;
}

const char* const IncomeKindNames[] = {"営業所得用", "その他所得用", "不動産所得用", "農業所得用"};

// The kind is added only when it lies in 1 to 4, which also keeps the index into IncomeKindNames
// within bounds. The dates appear only when both can be read, so half a period is never shown.
QString ownerLine(const QString& name, const QString& from, const QString& to, int32_t kind = 0)
{
    auto day = [](const QString& ymd) {
        const QDate d = QDate::fromString(ymd, QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day()) : QString();
    };
    QString line = name;
    if (dataSetKindOf(kind) != 0)
        line += QStringLiteral("　") + QString::fromUtf8(IncomeKindNames[kind - 1]);
    if (!day(from).isEmpty() && !day(to).isEmpty())
        line += QStringLiteral("（%1～%2）").arg(day(from), day(to));
    return line;
}

} // namespace

// Returns the question to put before the file is replaced, or nothing when the file does not exist
// or already belongs to this data set.
QString fnOtherDataSetFileQuestion(const TComDataExport& exp, const QString& path)
{
    if (!QFileInfo::exists(path))
        return QString();
    const TExportFileOwner owner = fnReadExportFileOwner(path);
    const QString no = QStringLiteral("[いいえ]を押すと中間ﾌｧｲﾙの指定に戻ります。");
    if (!owner.Known) {
        // A file of the user's own (or one that cannot be read as an
        // intermediate file): replacing it loses its contents.
        return QStringLiteral("指定されたﾌｧｲﾙ(%1)は既に存在します。\r").arg(QDir::toNativeSeparators(path))
               + QStringLiteral("中間ﾌｧｲﾙではないため、上書きすると元の内容は失われます。\r")
               + QStringLiteral("上書きしてもよろしいですか？\r") + no;
    }
    const QString from = ymdOf(exp.JIGYONENDOFROM);
    const QString to = ymdOf(exp.JIGYONENDOTO);
    // The plain name is accepted beside the written form, so a file holding the name without the
    // extra escaping still counts as this data set's.
    const bool sameName = owner.Name == asWritten(exp.KOMONSAKI) || owner.Name == exp.KOMONSAKI;
    // A date missing from the file does not count as a difference; one that is present must match
    // exactly.
    const bool sameYear = (owner.From.isEmpty() || owner.From == from) && (owner.To.isEmpty() || owner.To == to);
    // One person's business and real-estate data sets share the name and
    // the year: the kind tells their files apart.
    const int32_t fileKind = dataSetKindOf(owner.Kind);
    const int32_t ownKind = dataSetKindOf(exp.SYOTOKUSYURUI);
    // An unknown kind on either side matches. Kinds 1 and 2 both map to 1 and so agree, while 1
    // against 3 leads to the question.
    const bool sameKind = fileKind == 0 || ownKind == 0 || fileKind == ownKind;
    if (sameName && sameYear && sameKind)
        return QString();
    // Where only the kinds differ, the lines name them.
    const bool byKind = sameName && sameYear;
    return QStringLiteral("指定された中間ﾌｧｲﾙ(%1)には、別のデータの連動データが保存されています。\r")
               .arg(QDir::toNativeSeparators(path))
           + QStringLiteral("　ﾌｧｲﾙのデータ : %1\r").arg(ownerLine(owner.Name, owner.From, owner.To, byKind ? owner.Kind : 0))
           + QStringLiteral("　今回のデータ : %1\r").arg(ownerLine(exp.KOMONSAKI, from, to, byKind ? exp.SYOTOKUSYURUI : 0))
           + QStringLiteral("上書きしてもよろしいですか？\r") + no;
}

// Builds the summary lines and, on the way, writes the page choices into exp: income kind, period,
// tax handling and file path. The text and the stored values come from the same pass, so what is
// shown is what is kept. The values taken from the pages are set afresh on each call, so it can
// run again after the user goes back.
QStringList fnBuildSummary(TComDataExport& exp, const TSummaryInput& in)
{
    QStringList m;
    const QString& id = exp.RENDOSAKIID;
    m << QStringLiteral("【連動元情報】");
    m << QStringLiteral(" 会社名        : %1").arg(exp.KOMONSAKI);
    if (exp.KAIKEINENDO < 1)
        m << QStringLiteral(" 会計年度      : %1 期").arg(QStringLiteral("-"));
    else
        m << QStringLiteral(" 会計年度      : %1 期").arg(exp.KAIKEINENDO);
    const QString ymd = QStringLiteral("yyyy年m月d日");
    m << QStringLiteral(" 会計期間      : %1 ～ %2")
             .arg(fnDateToStrJ(ymd, 1, exp.JIGYONENDOFROM), fnDateToStrJ(ymd, 1, exp.JIGYONENDOTO));

    if (id == QLatin1String("ST")) {
        // Only a business data set offers the choice, and only while its group is shown; with
        // neither button set the kind stays as it was.
        if ((exp.SYOTOKUSYURUI == 1 || exp.SYOTOKUSYURUI == 2) && in.IncomeGroupVisible) {
            if (in.RadioEigyou)
                exp.SYOTOKUSYURUI = 1;
            else if (in.RadioSonota)
                exp.SYOTOKUSYURUI = 2;
        }
        exp.UtiwakeOutFlg = in.Utiwake;
        m << QString() << QStringLiteral("【データ区分】");
        if (exp.SYOTOKUSYURUI >= 1 && exp.SYOTOKUSYURUI <= 4)
            m << QStringLiteral(" 所得種類      : %1").arg(QString::fromUtf8(IncomeKindNames[exp.SYOTOKUSYURUI - 1]));
    } else if (id == QLatin1String("SY")) {
        m << QString() << QStringLiteral("【データ区分】");
        m << QStringLiteral(" 法人個人区分  : %1").arg(exp.DataKUB1 == 2 ? QStringLiteral("個人") : QStringLiteral("法人"));
        m << QStringLiteral(" 課税区分      : %1").arg(exp.TaxKAZEI != 0 ? QStringLiteral("簡易") : QStringLiteral("原則"));
        if (exp.GYOUMUPREFIX == QLatin1String("SY31") || exp.GYOUMUPREFIX == QLatin1String("SY26")) {
            const QString w = exp.TaxKEISAN != 0 ? QStringLiteral("積上方式") : QStringLiteral("原則方式");
            m << QStringLiteral(" 売上税額計算  : %1").arg(w);
            if (exp.TaxKAZEI == 0)
                m << QStringLiteral(" 仕入税額計算  : %1").arg(w);
        }
    }

    if (!isOneOf(id, {"HJ_G", "ST_G", "RC_G", "GC_G"})) {
        exp.KikanFrom = in.PanelStno;
        exp.KikanTo = in.PanelEdno;
        exp.LastNo = in.PanelLastNo;
        // Holds 0 for tax included and 1 for excluded only until the line for "SY" is written.
        // GetSyuukeiZeikbn then replaces it with its own code, so the display test has to stay
        // ahead of that conversion.
        exp.TaxUH = in.TaxIncluded ? 0 : 1;
        m << QString() << QStringLiteral("【計算条件】");
        const TDateTime start = fnGetPeriodDate(QStringLiteral("START"), exp.KikanFrom, exp.KikanTo, exp.LastNo,
                                                exp.SIME, exp.JIGYONENDOFROM);
        const QString startText = fnDateToStrJ(QStringLiteral("yyyy年m月"), 1, start);
        if (exp.KikanFrom == exp.KikanTo) {
            m << QStringLiteral(" 計算対象期間  : ") + startText;
        } else {
            const TDateTime end = fnGetPeriodDate(QStringLiteral("END"), exp.KikanFrom, exp.KikanTo, exp.LastNo,
                                                  exp.SIME, exp.JIGYONENDOFROM);
            // Both ends with the full year: "24年" beside "2024年" reads as
            // another year.
            m << QStringLiteral(" 計算対象期間  : ") + startText + QStringLiteral(" ～ ")
                     + fnDateToStrJ(QStringLiteral("yyyy年m月"), 1, end);
        }
        if (id == QLatin1String("SY"))
            m << (exp.TaxUH == 1 ? QStringLiteral(" 消費税計算区分: 税抜き") : QStringLiteral(" 消費税計算区分: 税込み"));
        exp.TaxUH = TDM::GetSyuukeiZeikbn(exp.TaxUH, 0, 0);
    } else {
        // Without a period panel the range is the data set's own first to last cell, and LastNo
        // follows that end; TaxUH is left untouched.
        exp.KikanFrom = in.StartMNum;
        exp.KikanTo = in.EndMNum;
        exp.LastNo = in.EndMNum;
    }

    if (!in.HasParent) {
        // With a parent the path in exp is kept and not listed, since the page for entering it was
        // removed.
        exp.ExpFilePath = fnResolveExportFilePath(in.Edit4a, in.MyDoc);
        m << QString() << QStringLiteral("【中間ファイル】") << QStringLiteral(" %1").arg(exp.ExpFilePath);
    }

    if (isOneOf(id, {"HJ", "RC", "GC"})) {
        m << QString() << QStringLiteral("【制約事項】")
          << QStringLiteral(" １）法人決算書＞個別注記表タブ＞テンプレートで「Sorvel連動」選択時に限り、")
          << QStringLiteral(" 　　個別注記表の連動を行います。");
    } else if (id == QLatin1String("SY")) {
        m << QString() << QStringLiteral("【制約事項】")
          << QStringLiteral(" １）「課税標準額に対する消費税額の計算の特例の適用」には対応しておりません。");
        // The second and third restrictions concern only TaxKAZEI 0, shown above as 原則; otherwise
        // the list ends after the first. The third line is added for "SY26" alone.
        if (exp.TaxKAZEI == 0) {
            if (exp.GYOUMUPREFIX == QLatin1String("SY13")) {
                m << QStringLiteral(" ２）付表２の項目⑩、⑪の金額については連動を行いません。");
            } else {
                m << QStringLiteral(" ２）以下の輸入消費税区分は連動を行いません。")
                  << QStringLiteral("       521～523　課税輸入") << QStringLiteral("       571～573　課税輸入返還")
                  << QStringLiteral("       721～723　課税輸入") << QStringLiteral("       771～773　課税輸入返還");
                if (exp.GYOUMUPREFIX == QLatin1String("SY26"))
                    m << QStringLiteral(" ３）付表２の項目⑬の金額については連動を行いません。");
            }
        }
    }
    return m;
}
