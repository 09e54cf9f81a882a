/*
 * Holds the decisions of the data-selection dialog as free functions that keep no state between
 * calls. Option lines become a mode and forced search conditions, the merge lays those over the
 * saved ones, and the filter turns the result into indexes into the caller's list. The
 * function-key rules turn one snapshot of the dialog into captions and enabled flags. The captions
 * double as commands, because the dialog's maintenance code compares their text to choose what to
 * run. Apart from these stand the incremental search over codes and the shortening of folder
 * paths.
 */
#include "datasets/selection/z5DataSentakuLogic.h"

#include "common/uAccFunction.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccRecord.h"

#include <algorithm>

namespace {

// Leaves value untouched when the text is no number, so the default a caller put there survives.
bool toInt(const QString& text, int32_t& value)
{
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    if (ok)
        value = v;
    return ok;
}

bool isEmptyName(const QString& name)
{
    return fnTrimSpace(name).isEmpty();
}

bool isFreeArea(const QString& name)
{
    return name == AkiRyouiki || name == AtarasiiRyouiki;
}

} // namespace

// ProcType keeps the caller's value when SyoriType is absent, not a number or negative, whereas
// FormStyle falls back to 0. The OnlySA fields are written in mode 5 alone, so in other modes they
// hold what the caller had.
void fnParseDataSentakuOptions(const QStringList& lines, TDataSentakuOptions& o)
{
    // Scans all lines, so the last of several lines with one name wins. Only the first "="
    // separates: "A=b=c" yields "b=c" for A. The value keeps its blanks, and present tells an
    // empty value from a missing line.
    auto value = [&lines](const QString& name, bool& present) {
        present = false;
        QString v;
        for (const QString& line : lines) {
            const qsizetype eq = line.indexOf(u'=');
            if (eq < 0)
                continue;
            if (line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                present = true;
                v = line.mid(eq + 1);
            }
        }
        return v;
    };
    bool present = false;
    TDataKensakuRec& k = o.OutDataKensakuRec;
    k = TDataKensakuRec{};
    k.OPCODE = SystemDef.OPCODE;
    k.ListType = 0;

    const QString syori = value(QStringLiteral("SyoriType"), present);
    if (present) {
        int32_t mode = -1;
        toInt(syori, mode);
        if (mode >= 0) {
            if (mode > 5)
                throw EDataSentakuOptionError(QStringLiteral("処理タイプに範囲外の値が設定されました。"));
            // The enumerators run from 0 to 5 in declaration order, so a new mode needs the limit
            // above raised with it.
            o.ProcType = static_cast<TdsProcType>(mode);
        }
    }
    const QString style = value(QStringLiteral("FormStyle"), present);
    o.FormStyle = 0;
    if (present && !toInt(style, o.FormStyle))
        o.FormStyle = 0;

    value(QStringLiteral("JyokenSet"), present);
    if (present) {
        k.JyokenUse = 1;
        int32_t n = 0;
        if (toInt(value(QStringLiteral("DataType"), present), n) && present)
            k.DataType = n;
        n = 0;
        if (toInt(value(QStringLiteral("CodeType"), present), n) && present)
            k.CodeType = n;
        // The last version line present wins.
        const std::pair<const char*, int32_t> versionLines[] = {
            {"DataVer", 0}, {"DataVerMajor", 1}, {"DataVerMore", 2}, {"DataVerFullMatch", 3}};
        // The order of the table decides, not that of the option lines: with
        // DataVerFullMatch=5.2.1 standing before DataVer=5.2, the full match is still taken, as
        // kind 3.
        for (const auto& [name, kbn] : versionLines) {
            const QString v = value(QString::fromLatin1(name), present);
            if (!present)
                continue;
            k.DataVer = v;
            k.DataVer2.clear();
            k.DataVerKbn = kbn;
        }
    }
    // present is read after value() has set it, since && evaluates its left side first; swapping
    // the operands would test the result of an earlier lookup.
    o.ManualFree = value(QStringLiteral("ManualFree"), present).trimmed() == QLatin1String("1") && present;
    if (o.ProcType == dsptOnlySACall) {
        const QString s = value(QStringLiteral("OnlySA_Syori"), present);
        o.OnlySA_Syori = present && s.trimmed() == QLatin1String("Restore") ? 1 : 0;
        o.OnlySA_BackupPath = value(QStringLiteral("OnlySA_BackupPath"), present);
    }
}

TDataKensakuRec fnMergeKensakuConditions(const TDataKensakuRec& saved, const TDataKensakuRec& forced)
{
    TDataKensakuRec w = saved;
    if (w.JyokenUse == 0)
        fnClearKensakuConditions(w);
    if (forced.JyokenUse == 1) {
        // The sort must be copied before w is overwritten, as w is by then the only holder of the
        // saved order here.
        TDataKensakuRec f = forced;
        f.SortCol = w.SortCol;
        f.SortType = w.SortType;
        w = f;
    }
    return w;
}

// An entry must pass every condition that is set; 0 or an empty text switches most of them off.
// Only the entry's own row is tested, not its children. The indexes returned hold only as long as
// the caller's list keeps its order.
std::vector<int32_t> fnFilterDataList(const TDataSentakuRecArray& list, const TDataKensakuRec& c)
{
    // "5.2" gives major 5 and minor 2. "5" leaves minor at 0, so kind 2 then accepts everything
    // from 5.0 upwards.
    int32_t major = 0, minor = 0;
    if (!c.DataVer.isEmpty()) {
        TMojiBunkatu split;
        split.SetDelimiter(u'.');
        split.Execute(c.DataVer);
        if (split.ItemCount() >= 1)
            toInt(split.Items(0), major);
        if (split.ItemCount() >= 2)
            toInt(split.Items(1), minor);
    }
    // Condition and entry name pass through the same two conversions, so half-width and full-width
    // spellings meet. The name may match anywhere in the entry's name.
    const QString name = c.DataName.isEmpty() ? QString() : fnZenkakuUpper(fnLCMapString(LCMAP_FULLWIDTH, c.DataName));
    const QString code = fnTrimSpace(c.DataCode).toUpper();

    std::vector<int32_t> out;
    for (size_t i = 0; i < list.size(); ++i) {
        const TDataListRec& e = list[i].Data;
        // CodeType counts only together with a positive DataType. The special value -13 accepts
        // the data kinds 1 and 3 and ignores CodeType.
        if (c.DataType > 0 && c.CodeType != 0) {
            if (e.DataKbn != c.DataType || e.CodeKbn != c.CodeType)
                continue;
        } else if (c.DataType > 0) {
            if (e.DataKbn != c.DataType)
                continue;
        } else if (c.DataType == -13) {
            if (e.DataKbn != 1 && e.DataKbn != 3)
                continue;
        }
        if (!name.isEmpty() && !fnZenkakuUpper(fnLCMapString(LCMAP_FULLWIDTH, e.DataListName)).contains(name))
            continue;
        if (c.Tanto != 0 && e.Tanto != c.Tanto)
            continue;
        if (!c.DataVer.isEmpty()) {
            bool keep = true;
            // With 5.2 as the condition, kind 1 keeps every 5.x, and kind 2 keeps 5.2, 5.9 and 6.0
            // but drops 5.1. The other two kinds compare text, so a condition of "5.02" does not
            // match version 5.2.
            switch (c.DataVerKbn) {
            case 1:
                keep = e.VerMajor == major;
                break;
            case 2:
                keep = e.VerMajor > major || (e.VerMajor == major && e.VerMinor >= minor);
                break;
            case 3:
                keep = c.DataVer == QStringLiteral("%1.%2.%3").arg(e.VerMajor).arg(e.VerMinor).arg(e.VerRevision);
                break;
            default:
                keep = c.DataVer == QStringLiteral("%1.%2").arg(e.VerMajor).arg(e.VerMinor);
                break;
            }
            if (!keep)
                continue;
        }
        if (!code.isEmpty()) {
            // The condition is a prefix of the code; a shorter code is padded with blanks.
            QString head = e.DataCode.left(code.size());
            head = head.leftJustified(code.size(), u' ');
            if (head.toUpper() != code)
                continue;
        }
        out.push_back(static_cast<int32_t>(i));
    }
    return out;
}

uint8_t fnKyoyuState(const TDataListRec& r)
{
    // KyoyuLock has a meaning on shared rows only; on a local row it is ignored.
    if (r.NetDrive != 1)
        return 0;
    return r.KyoyuLock == 1 ? 2 : 1;
}

QString fnFuncKeyBare(TFuncKey key)
{
    // The order must follow TFuncKey, which goes from F8 straight to F12. fkCount is a size and no
    // valid argument.
    static const char* bare[fkCount] = {"ESC:", "F1:", "F2:", "F3:", "F4:", "F5:", "F6:", "F7:", "F8:", "F12:"};
    return QString::fromLatin1(bare[key]);
}

// Starts from the full captions and then takes away or replaces them in steps, where a later step
// overrides an earlier one. A bare caption switches its command off, because runMaintCommand finds
// no match for it. Whoever rewords a caption here must reword the comparison there as well.
TFuncKeyState fnSetFuncKeys(const TFuncKeyInput& in)
{
    TFuncKeyState s;
    auto& c = s.Captions;
    c[fkEsc] = QStringLiteral("ESC:ｷｬﾝｾﾙ");
    c[fkF1] = QStringLiteral("F1:ヘルプ");
    c[fkF2] = QStringLiteral("F2:コピー");
    c[fkF3] = QStringLiteral("F3:新規作成");
    c[fkF4] = QStringLiteral("F4:割当解除");
    c[fkF5] = QStringLiteral("F5:ﾃﾞｰﾀ削除");
    c[fkF6] = QStringLiteral("F6:保存");
    c[fkF7] = QStringLiteral("F7:復元");
    c[fkF8] = QStringLiteral("F8:印刷");
    c[fkF12] = QStringLiteral("F12:選択");
    const bool sa = in.AppType == nvatSA;
    if (!sa)
        c[fkF4] = QStringLiteral("F4:領域追加");
    if (in.ProcType == dsptNendoKosinCall || in.ProcType == dsptConvertCall)
        c[fkF3] = fnFuncKeyBare(fkF3);
    s.FuncMode = 0;
    auto bare = [&c](TFuncKey k) { c[k] = fnFuncKeyBare(k); };

    const TDataListRec& r = in.Row;
    // Row holds a real catalogue row only when all three conditions are met; otherwise FuncMode
    // stays 0. It becomes 1 for a focused row and 2 while a copy source is marked.
    const bool rowThere = in.GridFocused && in.RowCount > 0 && in.HasRow;
    if (rowThere) {
        s.FuncMode = 1;
        if (in.Copy) {
            s.FuncMode = 2;
            c[fkF2] = QStringLiteral("F2:貼り付け");
        }
        if (in.CloudShareAvailable && r.CloudShare == nvcsUse)
            bare(fkF3);
        const bool emptyName = isEmptyName(r.DataListName);
        if (sa) {
            if (r.NetDrive == 0) {
                // A local row has no share to unassign. Under an empty name there is nothing to
                // copy, delete or save, but F2 stays while a copy is pending because the row can
                // receive it. A named row is occupied, so F3 remains only for adding a distributed
                // child to a row of kind 1.
                bare(fkF4);
                if (emptyName) {
                    if (!in.Copy)
                        bare(fkF2);
                    bare(fkF5);
                    bare(fkF6);
                } else {
                    bare(fkF3);
                    if (r.GassanDataKbn == 1)
                        c[fkF3] = QStringLiteral("F3:分散追加");
                    else if (in.ParentGassan == 2 && r.GassanDataKbn == 10)
                        bare(fkF5);
                }
            } else if (r.KyoyuLock == 0) {
                // A shared row whose lock is 0 keeps F4 and F6, and a child row (kind 10) loses F4
                // too.
                bare(fkF2);
                bare(fkF3);
                bare(fkF5);
                bare(fkF7);
                if (r.GassanDataKbn == 10)
                    bare(fkF4);
                if (in.AppKind == 0) {
                    if (in.AutoCheckVisible && in.KyoyuDataAutoCopy == 0)
                        bare(fkF12);
                } else if (in.AppKind == 2 || in.AppKind == 3) {
                    bare(fkF12);
                }
            } else {
                bare(fkF3);
                bare(fkF4);
                bare(fkF5);
                // The three keys were just made bare, and this gives F3 and F4 back to rows that
                // carry a free-area name. For AkiRyouiki that excludes child rows of kind 10.
                if (((r.GassanDataKbn <= 2) && r.DataListName == AkiRyouiki) || r.DataListName == AtarasiiRyouiki) {
                    c[fkF3] = QStringLiteral("F3:新規作成");
                    c[fkF4] = QStringLiteral("F4:割当解除");
                }
                if (r.GassanDataKbn == 1)
                    c[fkF3] = QStringLiteral("F3:分散追加");
                else if (in.ParentGassan == 1 && r.GassanDataKbn == 10)
                    c[fkF5] = QStringLiteral("F5:ﾃﾞｰﾀ削除");
            }
        } else {
            if (emptyName) {
                if (!in.Copy)
                    bare(fkF2);
                bare(fkF5);
                bare(fkF6);
            } else {
                bare(fkF3);
                if (in.AppType == nvatCS)
                    c[fkF3] = QStringLiteral("F3:持ち出し");
            }
        }
    }
    if (s.FuncMode == 1) {
        // With automatic sharing ticked, both flags stay at their default of false. Otherwise a
        // named shared row gets exactly one of them: Down at lock 0, Up at lock 1.
        if (!in.AutoChecked) {
            if (r.NetDrive == 0) {
                s.KyoyuDownEnabled = isEmptyName(r.DataListName);
                s.KyoyuUpEnabled = false;
            } else if (r.NetDrive == 1) {
                if (isEmptyName(r.DataListName) || isFreeArea(r.DataListName)) {
                    s.KyoyuDownEnabled = s.KyoyuUpEnabled = false;
                } else if (r.KyoyuLock == 0) {
                    s.KyoyuDownEnabled = true;
                } else if (r.KyoyuLock == 1) {
                    s.KyoyuUpEnabled = true;
                }
            }
        }
        s.CloudEnabled = true;
        s.ConvertEnabled = false;
        // F5 and F7 are left alone, so a row with a bad status can still be deleted or restored;
        // DataDelete has its own path for damaged rows.
        if (r.Data_Status != nvdbOK) {
            bare(fkF2);
            bare(fkF3);
            bare(fkF4);
            bare(fkF6);
            bare(fkF12);
            s.KyoyuUpEnabled = false;
            s.CloudEnabled = false;
        }
        // Conversion follows the F3 caption, so this test has to come after the status check,
        // which may have made F3 bare.
        if (c[fkF3] == QStringLiteral("F3:新規作成"))
            s.ConvertEnabled = true;
        if (r.VerMajor == 0)
            s.CloudEnabled = false;
    } else {
        s.KyoyuUpEnabled = s.KyoyuDownEnabled = s.ConvertEnabled = false;
        s.CloudEnabled = s.FuncMode == 2;
    }
    if (!in.GridEnabled || !in.BottomEnabled) {
        // Resetting FuncMode makes the later step clear F2 to F7 as well, which leaves ESC and F1.
        s.FuncMode = 0;
        bare(fkF8);
        bare(fkF12);
    }
    if (in.AppKind == 2 || in.AppKind == 3) {
        s.KyoyuControlsVisible = false;
        if (rowThere) {
            if (r.NetDrive == 1 || (in.AppKind == 3 && r.GassanDataKbn == 1))
                bare(fkF3);
            bare(fkF4);
            if (in.AppKind == 2) {
                bare(fkF6);
                bare(fkF7);
            }
        }
    }
    if (s.FuncMode == 0)
        for (TFuncKey k : {fkF2, fkF3, fkF4, fkF5, fkF6, fkF7})
            bare(k);
    // The mode comes last so that no row rule can bring a key back. The wizard and the stand-alone
    // mode leave at most ESC and F12; conversion also leaves F4 and F5.
    switch (in.ProcType) {
    case dsptSorvelCall:
        for (TFuncKey k : {fkF1, fkF2, fkF3, fkF4, fkF5, fkF6, fkF7, fkF8})
            bare(k);
        s.SearchEnabled = false;
        break;
    case dsptConvertCall:
        for (TFuncKey k : {fkF1, fkF2, fkF3, fkF6, fkF7, fkF8})
            bare(k);
        break;
    case dsptOnlySACall:
        for (TFuncKey k : {fkF1, fkF2, fkF3, fkF4, fkF5, fkF6, fkF7, fkF8})
            bare(k);
        break;
    default:
        break;
    }
    return s;
}

QString fnIncSearchChar(const QString& eventText)
{
    // Keys without text and input that delivers several characters at once are not taken.
    if (eventText.size() != 1)
        return QString();
    const QChar ch = eventText.at(0);
    // Printable ASCII without the blank: codes may hold digits, letters and
    // punctuation such as "-", ".", "/", "*" and "+".
    if (ch.unicode() > 0x20 && ch.unicode() < 0x7F)
        return QString(ch);
    return QString();
}

int fnFindKensakuKey(const QStringList& codes, const QString& key, int first, int last)
{
    // An empty key would equal the empty start of every code and so match the first row.
    if (key.isEmpty())
        return -1;
    const QString k = key.toLower();
    for (int i = std::max(first, 0); i <= last && i < codes.size(); ++i)
        if (codes.at(i).left(key.size()).toLower() == k)
            return i;
    return -1;
}

// The focused row is tested last, so repeating a key steps through the matches. With codes A1, B1,
// A2 and key "a", focus 0 leads to 2, and focus 2 wraps to 0. A focus of -1 searches the whole
// list once.
int fnIncSearch(const QStringList& codes, const QString& key, int focused)
{
    int r = fnFindKensakuKey(codes, key, focused + 1, static_cast<int>(codes.size()) - 1);
    if (r < 0)
        r = fnFindKensakuKey(codes, key, 0, focused);
    return r;
}

QString fnDisplayDataPath(const QString& path, const QString& appData)
{
    // An empty search text is found at every position without moving on, so the loop below would
    // not end.
    if (appData.isEmpty())
        return path;
    // Paths usually begin with the folder as written and are too short to
    // hold it a second time: "~" and the rest, in one allocation.
    const bool leading = path.startsWith(appData);
    // With a folder of 30 characters and a path of 50, the remaining 20 cannot contain the folder
    // again. At an equal length they could, hence the strict comparison.
    if (leading && path.size() - appData.size() < appData.size()) {
        QString out(path.size() - appData.size() + 1, Qt::Uninitialized);
        out[0] = QLatin1Char('~');
        std::copy(path.cbegin() + appData.size(), path.cend(), out.begin() + 1);
        return out;
    }
    qsizetype at = leading ? 0 : path.indexOf(appData, 0, Qt::CaseInsensitive);
    if (at < 0)
        return path;
    QString out;
    // Each replacement puts one character in place of at least one, so the result never outgrows
    // the path.
    out.reserve(path.size());
    qsizetype from = 0;
    while (at >= 0) {
        out += QStringView(path).mid(from, at - from);
        out += QLatin1Char('~');
        from = at + appData.size();
        // The search resumes behind the replaced part and ignores case, so later occurrences are
        // shortened too.
        at = path.indexOf(appData, from, Qt::CaseInsensitive);
    }
    out += QStringView(path).mid(from);
    return out;
}
