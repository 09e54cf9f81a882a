/*
 * Prints the data sets of the current group as a list on A4, each followed by its child sets.
 * PrintDataSetList reads the records, selects them all and calls PrintOut, which has writeDocument
 * set up the page and draw the lines before it prints or previews the result. Every line takes two
 * steps: PrintPageHeader picks its height, turning the page when full, and writeRow draws it
 * there. Both rely on m_row, so the first must run before the second.
 */
#include "print/datalist/z5DataListPrint.h"

#include "common/uAccDbLink.h"
#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Horizontal positions of the columns. The year and period are centred on theirs, the others start
// there. The name is given a width of 700, which ends before the year: 250 + 700 = 950 against
// 1050 in portrait. The -1 marks the code column, which portrait does not draw.
struct Columns {
    int no, noHead, code, name, year, period, folder;
};

const Columns kPortrait{170, 180, -1, 250, 1050, 1350, 1600};
const Columns kLandscape{170, 180, 250, 450, 1250, 1550, 1800};

} // namespace

TPrDataList::TPrDataList() : PTool(CreatePrintTool()) {}

int TPrDataList::PrintPageHeader()
{
    if (m_row >= 1 && m_row <= m_rows - 1) {
        ++m_row;
        return 405 + (m_row - 1) * 44;
    }
    TQuendrix& q = *PTool;
    const QString k = QStringLiteral("黒"), off = QStringLiteral("OFF");
    const QString lineColour = QString::number(q.UserColor1);
    const TDefaultPrintRec& r = FDefaultPrintRec;
    const Columns& c = FYousiHoukou == 1 ? kLandscape : kPortrait;
    // Pages are turned when a further line needs room, not when one fills up, so a list that ends
    // on a full page leaves no blank page behind.
    if (m_row > 0)
        q.Ejectpage();
    q.NText(m_right / 2, 150, FPrintType == 1 ? QStringLiteral("共有データリスト") : QStringLiteral("データリスト"), m_font,
            r.TitleFontSize, QString(), k, off, QStringLiteral("CENTER"), 0);
    q.NText(m_right, 250, QStringLiteral("PAGE ") + QString::number(m_page).rightJustified(4, u' '), m_font,
            r.HeaderFontSize, QString(), k, off, QStringLiteral("RIGHT"), 0);
    q.Line(150, 300, m_right, 300, 4, 0, lineColour);
    auto head = [&](int x, const QString& text, const QString& align) {
        q.NText(x, 325, text, m_font, r.HeaderFontSize, QString(), k, off, align, 0);
    };
    head(c.noHead, QStringLiteral("No"), QStringLiteral("LEFT"));
    if (FYousiHoukou == 1)
        head(c.code, QStringLiteral("コード"), QStringLiteral("LEFT"));
    head(c.name, QStringLiteral("データリスト名"), QStringLiteral("LEFT"));
    head(c.year, QStringLiteral("会計年度"), QStringLiteral("CENTER"));
    head(c.period, QStringLiteral("会計期間"), QStringLiteral("CENTER"));
    head(c.folder, QStringLiteral("データフォルダ"), QStringLiteral("LEFT"));
    q.Line(150, 390, m_right, 390, 4, 0, lineColour);
    q.Line(150, m_bottom, m_right, m_bottom, 4, 0, lineColour);
    // The height returned below belongs to the first line, so that line is already counted.
    m_row = 1;
    ++m_page;
    return 405;
}

void TPrDataList::writeRow(const TDataListRec& rec, int y, const QString& number)
{
    TQuendrix& q = *PTool;
    const QString k = QStringLiteral("黒"), off = QStringLiteral("OFF");
    const int size = FDefaultPrintRec.DetailFontSize;
    const Columns& c = FYousiHoukou == 1 ? kLandscape : kPortrait;
    if (!number.isEmpty())
        q.NText(c.no, y, number, m_font, size, QString(), k, off, QStringLiteral("LEFT"), 0);
    if (FYousiHoukou == 1)
        q.NText(c.code, y, rec.DataCode, m_font, size, QString(), k, off, QStringLiteral("LEFT"), 0);
    q.Text2(c.name, y, rec.Display_DataListName, m_font, size, QString(), k, off, QStringLiteral("LEFT"), 700, false, true);
    // Without a name or with a year below 1, the year and period columns stay blank.
    const bool period = !rec.DataListName.isEmpty() && rec.Nendo >= 1;
    q.NText(c.year, y, period ? QString::number(rec.Nendo) + QStringLiteral(" 期") : QString(), m_font, size, QString(), k,
            off, QStringLiteral("CENTER"), 0);
    q.NText(c.period, y, period ? rec.Kikan : QString(), m_font, size, QString(), k, off, QStringLiteral("CENTER"), 0);
    QString folder = rec.DataPath;
    // The test is needed because QString::replace with an empty search text would insert "~"
    // between all the characters.
    if (!SystemDef.APPDATA.isEmpty())
        folder.replace(SystemDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
    q.NText(c.folder, y, folder, m_font, size, QString(), k, off, QStringLiteral("LEFT"), 0);
    // m_row already counts this line. The last line of a full page gets no rule, as the page frame
    // closes it at m_bottom.
    if (m_row < m_rows)
        q.Line(150, y + 34, m_right, y + 34, 0, 2, QString::number(q.UserColor1));
}

void TPrDataList::writeDocument()
{
    TQuendrix& q = *PTool;
    // Overrides whatever size the caller put in the record; the row height of 44 is fixed as well.
    FDefaultPrintRec.DetailFontSize = 9;
    m_page = 1;
    m_row = 0;
    m_rows = FYousiHoukou == 1 ? 35 : 55;
    m_right = FYousiHoukou == 1 ? 2820 : 2000;
    m_bottom = FYousiHoukou == 1 ? 1945 : 2820;
    m_font = FDefaultPrintRec.PrintFontType == 1 ? QStringLiteral("ＭＳ ゴシック") : QStringLiteral("ＭＳ 明朝");

    q.Title = QStringLiteral("印刷プレビュー");
    const QString temp = SystemDef.TEMP.isEmpty() ? QDir::tempPath() : SystemDef.TEMP;
    q.DataFile = QDir(temp).filePath(QStringLiteral("データリスト.TMP"));
    q.FormFile.clear();
    q.PaperSize = 9;
    q.Orientation = FYousiHoukou;
    q.TopMargin = 0;
    q.LeftMargin = 0;
    q.SetZoom(10);
    q.UserColor1 = 0;
    q.UserColor2 = 0;
    q.NetColor1 = SystemDef.NetColor1;
    q.NetColor2 = SystemDef.NetColor2;
    SetPrintStyleMono(FDefaultPrintRec.ColorKbn, q);
    q.PrintFom = false;
    q.ModeSw = false;
    q.Permit = true;

    // A fresh temporary name in the same folder, so two prints never share a file.
    q.BeginDoc(true);
    try {
        q.DataHeader();
        int position = 0;
        for (int index : FOutputDataList) {
            // Counted before the range check, so a skipped index still uses up a number: with two
            // entries, the indexes 0, 99, 1 print as 1 and 3 when FPrintType is not 0.
            ++position;
            if (index < 0 || index >= int(FDataList.size()))
                continue;
            const TDataListPrintEntry& e = FDataList[size_t(index)];
            const int y = PrintPageHeader();
            const int n = FPrintType == 0 ? e.Data.Rec : position;
            writeRow(e.Data, y, QString::number(n).rightJustified(3, u' '));
            // Children carry no number, and they may run over to the next page apart from their
            // parent.
            for (const TDataListRec& child : e.Child)
                writeRow(child, PrintPageHeader(), QString());
        }
    } catch (...) {
        // Ends the document on failure too, so that each BeginDoc has its EndDoc, and then lets
        // the caller see the error.
        q.EndDoc();
        throw;
    }
    q.EndDoc();
}

QString TPrDataList::WriteDataFile()
{
    writeDocument();
    // Read after writing, because BeginDoc replaces the name set in writeDocument.
    return PTool->DataFile;
}

bool TPrDataList::PrintOut(int Mode, int /*PrnDlg*/, int /*Copie*/)
{
    writeDocument();
    return Mode == 1 ? PTool->PrintOut() : PTool->Preview();
}

std::vector<TDataListPrintEntry> ReadDataListForPrint()
{
    std::vector<TDataListPrintEntry> result;
    TIBDatabase* db = AccDbLink().IBDatabaseDEF;
    TIBTransaction* tr = AccDbLink().IBTransactionDEF;
    if (!db || !tr)
        return result;
    TDataSentakuListCtl ctl;
    std::vector<int> recs;
    std::vector<std::pair<int, int>> children;
    {
        // Only the keys are read in this transaction; the full records are fetched after the
        // commit.
        platform::OwnTransaction guard(*tr);
        TIBQuery q(db, tr);
        q.SQL.Add(QStringLiteral("SELECT REC FROM DATALIST WHERE GROUPID=:GROUPID ORDER BY REC"));
        q.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        q.Open();
        for (; !q.Eof(); q.Next())
            recs.push_back(q.FieldByName(QStringLiteral("REC")).AsInteger());
        q.Close();
        TIBQuery c(db, tr);
        c.SQL.Add(QStringLiteral("SELECT REC,ROWNO FROM CHILD_DATALIST WHERE GROUPID=:GROUPID ORDER BY REC,ROWNO"));
        c.ParamByName(QStringLiteral("GROUPID")).SetAsInteger(SystemDef.GROUPID);
        c.Open();
        for (; !c.Eof(); c.Next())
            children.emplace_back(c.FieldByName(QStringLiteral("REC")).AsInteger(),
                                  c.FieldByName(QStringLiteral("ROWNO")).AsInteger());
        c.Close();
        guard.Commit();
    }
    for (int rec : recs) {
        TDataListPrintEntry e;
        e.Data.Rec = rec;
        // The record goes in with its key set and is filled by the call, so Rec must be assigned
        // first.
        ctl.GetDataListRecord(nvrkRec, e.Data, true);
        // Scans all children for each parent. The order by ROWNO is kept, and a child whose parent
        // is not in the list is left out.
        for (const auto& [parent, rowNo] : children) {
            if (parent != rec)
                continue;
            TDataListRec child;
            child.Rec = parent;
            child.RowNo = rowNo;
            child.GassanDataKbn = 10;
            ctl.GetDataListRecord(nvrkRec, child, true);
            e.Child.push_back(child);
        }
        result.push_back(std::move(e));
    }
    return result;
}

bool PrintDataSetList(int Mode, int YousiHoukou)
{
    TPrDataList list;
    InitDefRecord(list.FDefaultPrintRec);
    list.FDefaultPrintRec.PrintName = QStringLiteral("DataSentakuList");
    list.FPrintType = 0;
    list.FYousiHoukou = YousiHoukou;
    list.FDataList = ReadDataListForPrint();
    // The output list holds indexes into FDataList, so the records must be loaded first. Here all
    // are taken, in order of REC.
    for (int i = 0; i < int(list.FDataList.size()); ++i)
        list.FOutputDataList.push_back(i);
    return list.PrintOut(Mode, 1, 1);
}
