/*
 * Carries a data set's memo of linkage settings between its database and a temporary file, and
 * runs the wizard page for the statement of changes in equity. Loading deletes a leftover file,
 * takes over an older memo from SISETUMST, then writes the current memo to the file; saving reads
 * that file back into the database. Saving fails without the file, and SystemDef.TEMP has to stay
 * the same between the two. The form's methods pass their calls on to the page and the memo
 * functions.
 */
#include "wizard/WizardCorpSettings.h"

#include "common/uAccError.h"
#include "wizard/ComDataExp.h"
#include "wizard/WizardForm.h"

#include "common/uAccDbLink.h"
#include "common/uAccQuery.h"
#include "common/uAccRecord.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/ini/SaveFile.h"
#include "platform/text/Codec.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcWizardCorp, "nv.wizard.corp")

namespace {

const QLatin1String kCrLf("\r\n");

const QString NoDataSet = QStringLiteral("no data set is open (the data module's connection is not available)");

TIBTransaction& dataTransaction()
{
    // Both pointers are tested before the transaction is handed out, so callers get an exception
    // with the NoDataSet text instead of dereferencing null.
    TIBTransaction* t = AccDbLink().IBTransactionDAT;
    if (!t || !AccDbLink().IBDatabaseDAT)
        throw ENotConnectedError(QStringLiteral("dataTransaction"), NoDataSet);
    return *t;
}

std::unique_ptr<TIBSQL> dataStatement()
{
    std::unique_ptr<TIBSQL> q = fnCreateSQL(AccDatName, false);
    if (!q)
        throw ENotConnectedError(QStringLiteral("dataStatement"), NoDataSet);
    return q;
}

// The text as a string list holds it: every line (CR LF, LF or CR ended)
// followed by CR LF.
QString asListText(const QString& text)
{
    if (text.isEmpty())
        return QString();
    // CR LF comes first in the pattern so the pair counts as one break; were CR first, each pair
    // would add a blank line.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A closing line break leaves one empty entry, which is dropped: "a\nb\n" splits into "a", "b"
    // and "" and becomes two lines, while "a\n\n" keeps its one blank line.
    if (lines.last().isEmpty())
        lines.removeLast();
    QString r;
    for (const QString& l : lines)
        r += l + kCrLf;
    return r;
}

// The old column's text of every row with SCODE ' '. Database errors of the
// read are logged and give what was read before them: a data set of an older
// layout has no such column. The transaction is committed when it was started
// here, also after such an error.
QString readOldMemoColumn()
{
    // Created outside the try, so a missing connection reaches the caller instead of being logged
    // as an unreadable column.
    platform::OwnTransaction own(dataTransaction());
    QString text;
    try {
        std::unique_ptr<TIBSQL> q = dataStatement();
        q->SQL.Add(QStringLiteral("SELECT XSTR7 FROM SISETUMST"));
        q->SQL.Add(QStringLiteral("WHERE SCODE=:SCODE"));
        q->ParamByName(QStringLiteral("SCODE")).SetAsString(QStringLiteral(" "));
        q->ExecQuery();
        while (!q->Eof()) {
            text += asListText(q->FieldByName(QStringLiteral("XSTR7")).AsString());
            q->Next();
        }
        q->Close();
    } catch (const EIBError& e) {
        qCInfo(lcWizardCorp) << "the older settings column could not be read:" << e.what();
    }
    // A failing commit is only logged, and the text already read is still returned.
    try {
        own.Commit();
    } catch (const EIBError& e) {
        // The guard rolls back what is left; nothing was written.
        qCWarning(lcWizardCorp) << "ending the read of the older settings column failed:" << e.what();
    }
    return text;
}

// The memo and the cleared column are one unit of work: either the memo holds
// the text and the column is empty, or nothing changed.
void moveOldMemo(const QString& text)
{
    // The guard exists before the first write, so an exception from either step skips Commit for
    // both.
    platform::OwnTransaction own(dataTransaction());
    PutAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind, text);
    {
        std::unique_ptr<TIBSQL> q = dataStatement();
        q->SQL.Add(QStringLiteral("UPDATE SISETUMST SET XSTR7=''"));
        q->SQL.Add(QStringLiteral("WHERE SCODE=:SCODE"));
        q->ParamByName(QStringLiteral("SCODE")).SetAsString(QStringLiteral(" "));
        q->ExecQuery();
    }
    own.Commit();
}

// Written to a temporary file beside the target and renamed over it. CP932 as
// the memo is stored; UTF-16LE with its mark for text CP932 cannot hold.
void writeMemoFile(const QString& fileName, const QString& text)
{
    QByteArray bytes;
    // Tested before encoding, since a character CP932 lacks would be lost. The order mark on the
    // other branch lets pcSaveRendoMemo tell the two encodings apart.
    if (platform::canEncode(text, platform::TextEncoding::ShiftJis))
        bytes = platform::encodeText(text, platform::TextEncoding::ShiftJis);
    else
        bytes = platform::byteOrderMark(platform::TextEncoding::Utf16LE)
                + platform::encodeText(text, platform::TextEncoding::Utf16LE);
    QString error;
    if (!platform::SaveFileWhole(fileName, bytes, &error)) {
        qCWarning(lcWizardCorp).noquote() << error;
        throw EFileAccessError(QStringLiteral("writeMemoFile"), fileName,
                               QStringLiteral("連動設定情報のファイル「%1」を書き込めませんでした。").arg(fileName));
    }
}

} // namespace

bool fnIsCorpRendoTarget(const QString& rendoSakiId)
{
    // The comparison is exact: "hj", or "HJ " with a trailing space, is no target.
    return rendoSakiId == QLatin1String("HJ") || rendoSakiId == QLatin1String("RC")
           || rendoSakiId == QLatin1String("GC");
}

QString fnRendoMemoFileName()
{
    const QString temp = SystemDef.TEMP;
    // Trimming serves the test only, the path is built from the unchanged text; "/tmp" and "/tmp/"
    // both give "/tmp/SvRendo.ini".
    if (temp.trimmed().isEmpty())
        throw EFileAccessError(QStringLiteral("fnRendoMemoFileName"), QString(),
                               QStringLiteral("there is no temporary folder for the linkage settings"));
    return temp.endsWith(u'/') ? temp + kRendoMemoFile : temp + u'/' + kRendoMemoFile;
}

void pcLoadRendoMemo(const QString& rendoSakiId)
{
    if (!fnIsCorpRendoTarget(rendoSakiId))
        return;
    const QString fileName = fnRendoMemoFileName();
    // Stops before any database work if the file cannot be removed. When a later database step
    // fails, no file is left, and pcSaveRendoMemo then throws rather than storing another data
    // set's text.
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        throw EFileAccessError(QStringLiteral("pcLoadRendoMemo"), fileName,
                               QStringLiteral("%1 of an earlier data set could not be removed").arg(fileName));

    const QString old = readOldMemoColumn();
    // Without the marker the old column stays as it is. After a move the column is empty, so the
    // next load finds no marker and does not overwrite the newer memo with old text.
    if (old.contains(kRendoMemoOldMarker))
        moveOldMemo(old);

    // Read after the move, so a memo just taken over is the one written. With no memo stored, an
    // empty file is still made, which pcSaveRendoMemo can open.
    const QVariant memo = GetAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind);
    writeMemoFile(fileName, memo.isValid() ? memo.toString() : QString());
}

void pcSaveRendoMemo(const QString& rendoSakiId)
{
    if (!fnIsCorpRendoTarget(rendoSakiId))
        return;
    const QString fileName = fnRendoMemoFileName();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EFileAccessError(QStringLiteral("pcSaveRendoMemo"), fileName,
                               QStringLiteral("%1 could not be read: %2").arg(fileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading breaks off, so the error state is checked
    // before a partial text could replace the stored memo.
    if (f.error() != QFileDevice::NoError)
        throw EFileAccessError(QStringLiteral("pcSaveRendoMemo"), fileName,
                               QStringLiteral("%1 could not be read: %2").arg(fileName, f.errorString()));
    PutAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind,
                  platform::decodeWithBom(bytes, platform::TextEncoding::ShiftJis));
}

// ---------------------------------------------------------------------------
// page9
// ---------------------------------------------------------------------------

TCorpRendoPage::TCorpRendoPage(QWidget* parent) : QWidget(parent)
{
    auto* root = new QVBoxLayout(this);
    SakuseiCheck9 = new QCheckBox(QStringLiteral("株主資本等変動計算書を作成する"), this);
    Label1 = new QLabel(QStringLiteral("株主資本等変動計算書で使用する勘定科目と変動事由の割り当てを設定します。"), this);
    Label1->setWordWrap(true);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(64);
    Label2 = new QLabel(QStringLiteral("[勘定科目]"), this);
    Label3 = new QLabel(QStringLiteral("[変動事由]"), this);
    KamokuList9a = new QTableWidget(this);
    KamokuList9b = new QTableWidget(this);
    for (QTableWidget* g : {KamokuList9a, KamokuList9b})
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Not among the widgets SakuseiCheck9Click switches, so it stays enabled whatever
    // SakuseiCheck9 says.
    cboxMotochoSakusei = new QCheckBox(QStringLiteral("総勘定元帳を作成する"), this);

    auto* grids = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(Label2);
    left->addWidget(KamokuList9a, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(Label3);
    right->addWidget(KamokuList9b, 1);
    grids->addLayout(left, 1);
    grids->addLayout(right, 1);
    root->addWidget(SakuseiCheck9);
    root->addWidget(Label1);
    root->addWidget(Memo1);
    root->addLayout(grids, 1);
    root->addWidget(cboxMotochoSakusei);

    // The notice for a medical corporation's data set: outside the layout, it
    // covers the whole page while shown.
    pnlHojinIryou = new QFrame(this);
    pnlHojinIryou->setFrameShape(QFrame::StyledPanel);
    // Without its own background the frame would let the page's controls show through.
    pnlHojinIryou->setAutoFillBackground(true);
    auto* notice = new QVBoxLayout(pnlHojinIryou);
    auto* heading = new QLabel(QStringLiteral("※ 注意 ※"), pnlHojinIryou);
    QPalette red = heading->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    heading->setPalette(red);
    notice->addStretch();
    notice->addWidget(heading);
    for (const char* line : {"損益計算書の 「剰余金増加額」 または 「剰余金減少額」の 科目残高が発生して",
                             "いる場合は該当科目の連動は行われません。",
                             "データ連動後に、「法人税のSorvel」より残高を入力する必要があります。"})
        notice->addWidget(new QLabel(QString::fromUtf8(line), pnlHojinIryou));
    notice->addStretch();
    pnlHojinIryou->hide();

    connect(SakuseiCheck9, &QCheckBox::toggled, this, [this] { SakuseiCheck9Click(); });
}

void TCorpRendoPage::SakuseiCheck9Click()
{
    const bool on = SakuseiCheck9->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, Memo1, KamokuList9a, KamokuList9b})
        w->setEnabled(on);
    // The grey comes from the application's palette, because the grids' own Disabled colour is
    // overwritten below and would be black once the box had been checked.
    const QColor text = on ? QColor(Qt::black) : QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
    for (QTableWidget* g : {KamokuList9a, KamokuList9b}) {
        QPalette p = g->palette();
        // All three groups get the colour, so the text does not change when the window loses focus
        // or the grid is disabled.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, QPalette::Text, text);
        g->setPalette(p);
    }
}

bool TCorpRendoPage::ApplyMedicalCorpLayout(int32_t dataType)
{
    if (dataType == 3) {
        SakuseiCheck9->setEnabled(false);
        // If the box was checked, this emits toggled and so runs SakuseiCheck9Click, which
        // disables the labels and grids.
        SakuseiCheck9->setChecked(false);
        // The panel is a sibling of the page's controls and in no layout, so it is sized by hand
        // and raised above them.
        pnlHojinIryou->setGeometry(rect());
        pnlHojinIryou->show();
        pnlHojinIryou->raise();
    } else {
        SakuseiCheck9->setEnabled(true);
        pnlHojinIryou->hide();
    }
    return true;
}

void TCorpRendoPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Runs for the hidden panel as well; otherwise it would keep its old size while the page
    // grows.
    pnlHojinIryou->setGeometry(rect());
}

// ---------------------------------------------------------------------------
// The wizard form's steps
// ---------------------------------------------------------------------------

void TForm1::SakuseiCheck9Click()
{
    if (Page9)
        Page9->SakuseiCheck9Click();
}

bool TForm1::ApplyMedicalCorpLayout()
{
    return Page9 ? Page9->ApplyMedicalCorpLayout(AccInf.DATATYPE) : true;
}

void TForm1::LoadRendoMemo()
{
    // FDataExpInfo must be set before this step, as its target id is read without a test.
    pcLoadRendoMemo(FDataExpInfo->RENDOSAKIID);
}

void TForm1::SaveRendoMemo()
{
    pcSaveRendoMemo(FDataExpInfo->RENDOSAKIID);
}
