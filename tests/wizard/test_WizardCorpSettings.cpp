// Corporate-edition linkage settings: the memo steps on a real embedded data
// set, and page 9 with the steps wired into the wizard form on the sample
// office.

#include "common/uAccDbLink.h"
#include "common/uAccQuery.h"
#include "common/uAccRecord.h"
#include "common/z5AppInfo.h"
#include "database/DataModule.h"
#include "database/dialogs/Logon.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Folders.h"
#include "platform/text/Codec.h"
#include "SampleOffice.h"
#include "TempDatabase.h"
#include "ui/xEdit.h"
#include "ui/xWizard.h"
#include "wizard/ComDataExp.h"
#include "wizard/WizardCorpSettings.h"
#include "wizard/WizardExport.h"
#include "wizard/WizardForm.h"
#include "wizard/XMLSaveDoc.h"

#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using nvtest::TempDatabase;

// The section name is the marker that lets the old column move into the memo. The half-width kana
// check the CP932 encoding, and the text already ends in CR LF, so it should pass through
// unchanged.
const QString kOldMemo = QStringLiteral("[HJ_株主資本等変動計算書]\r\n繰越利益剰余金=1\r\nｶﾅ=2\r\n");

// A missing file gives a text of its own, so that it cannot be taken for an empty one; an empty
// file is a result that the tests below expect.
QByteArray readFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray cp932(const QString& text)
{
    return platform::encodeText(text, platform::TextEncoding::ShiftJis);
}

// Reads from the data set that is linked at the moment. The result is an invalid QVariant when
// there is no memo, which differs from an empty memo.
QVariant memo()
{
    return GetAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind);
}

// Runs the memo steps without the form. The link makes a temporary data set and its two
// transactions the current ones, and SystemDef.TEMP points to a folder of the test's own, where
// the steps keep SvRendo.ini.
class CorpMemoTest : public ::testing::Test {
protected:
    CorpMemoTest()
        : trDat(&data.Database()), trSS(&data.Database()),
          link(TAccDbLink{nullptr, nullptr, &data.Database(), &trDat, &trSS})
    {
        // With nowait a lock conflict raises an error at once instead of waiting for the other
        // user; FailedClearingMovesNothing relies on it.
        trDat.Params = QStringList{"read_committed", "rec_version", "nowait"};
        trSS.Params = QStringList{"concurrency", "nowait"};
        savedTemp = SystemDef.TEMP;
        SystemDef.TEMP = temp.path();
        file = temp.filePath(QStringLiteral("SvRendo.ini"));
    }
    ~CorpMemoTest() override
    {
        // A test that stops early may leave the transaction open; it has to end before the members
        // are destroyed.
        if (trDat.Active())
            trDat.Rollback();
        SystemDef.TEMP = savedTemp;
    }
    void setOldColumn(const QString& text)
    {
        // Inserts the row when the table has none with this code, so a test need not prepare it.
        data.Exec("UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME, XSTR7) VALUES (' ', '本社', :X) MATCHING (SCODE)",
                  {{"X", text}});
    }
    QString oldColumn() { return data.ScalarText("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '"); }

    // Declared first because the transactions and the link take its address. It is therefore also
    // destroyed last.
    TempDatabase data{platform::DbKind::DataSet};
    TIBTransaction trDat;
    TIBTransaction trSS;
    TAccDbLinkScope link;
    QTemporaryDir temp;
    QString savedTemp;
    QString file;
};

TEST_F(CorpMemoTest, OtherTargetsReadWriteAndRemoveNothing)
{
    setOldColumn(kOldMemo);
    PutAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind, QStringLiteral("memo\r\n"));
    // The ids are matched exactly: neither the _G variants nor lower-case "hj" nor an empty id
    // counts as a corporate target.
    for (const char* id : {"ST", "ST_G", "HJ_G", "RC_G", "SY", "UG", "hj", ""}) {
        SCOPED_TRACE(id);
        // Without a temporary folder and with no file: nothing is created.
        SystemDef.TEMP.clear();
        EXPECT_NO_THROW(pcLoadRendoMemo(QString::fromLatin1(id)));
        EXPECT_NO_THROW(pcSaveRendoMemo(QString::fromLatin1(id)));
        SystemDef.TEMP = temp.path();
        pcLoadRendoMemo(QString::fromLatin1(id));
        EXPECT_FALSE(QFile::exists(file));
        // A file that is there is neither replaced, removed nor stored.
        writeFile(file, "[other]\r\n");
        pcLoadRendoMemo(QString::fromLatin1(id));
        pcSaveRendoMemo(QString::fromLatin1(id));
        EXPECT_EQ(readFile(file), QByteArray("[other]\r\n"));
        QFile::remove(file);
        // The old column holds the marker here, so it would move if the target were taken for a
        // corporate one.
        EXPECT_EQ(oldColumn(), kOldMemo);
        EXPECT_EQ(memo(), QVariant(QStringLiteral("memo\r\n")));
    }
    EXPECT_FALSE(trDat.Active());
}

TEST_F(CorpMemoTest, OldColumnMovesIntoTheMemoAndTheTemporaryFile)
{
    for (const char* id : {"HJ", "RC", "GC"}) {
        SCOPED_TRACE(id);
        // Each pass starts without a memo, so the one found afterwards must come from this pass.
        data.Exec("DELETE FROM ACCREG_BLOB_BINARY");
        setOldColumn(kOldMemo);
        // Content from an earlier run, which the load has to replace.
        writeFile(file, "[stale]\r\n");
        pcLoadRendoMemo(QString::fromLatin1(id));
        EXPECT_EQ(oldColumn(), QString());
        EXPECT_EQ(memo(), QVariant(kOldMemo));
        EXPECT_EQ(readFile(file), cp932(kOldMemo));
        // The load began a transaction itself and must have finished it, since the caller had none
        // open.
        EXPECT_FALSE(trDat.Active());
        // Once moved, the memo is the one source: a second pass keeps it.
        pcLoadRendoMemo(QString::fromLatin1(id));
        EXPECT_EQ(memo(), QVariant(kOldMemo));
        EXPECT_EQ(readFile(file), cp932(kOldMemo));
    }
}

TEST_F(CorpMemoTest, OldColumnWithoutTheMarkerStaysAndNoMemoGivesAnEmptyFile)
{
    // Line ends of the old column are taken as they come (LF, CR) and end in CR LF.
    setOldColumn(QStringLiteral("[その他]\nA=1"));
    writeFile(file, "[stale]\r\n");
    // Without the marker section nothing moves: the column keeps its text and no memo is made.
    pcLoadRendoMemo(QStringLiteral("HJ"));
    EXPECT_EQ(oldColumn(), QStringLiteral("[その他]\nA=1"));
    EXPECT_FALSE(memo().isValid());
    // The file of an earlier data set never stands for this one.
    EXPECT_EQ(readFile(file), QByteArray());

    // LF and CR are mixed and the last line has no end. Each break becomes CR LF and one is added
    // at the end, so "A=1\rB=2" turns into "A=1\r\nB=2\r\n".
    setOldColumn(QStringLiteral("[HJ_株主資本等変動計算書]\nA=1\rB=2"));
    pcLoadRendoMemo(QStringLiteral("HJ"));
    EXPECT_EQ(memo(), QVariant(QStringLiteral("[HJ_株主資本等変動計算書]\r\nA=1\r\nB=2\r\n")));
    EXPECT_EQ(oldColumn(), QString());
}

TEST_F(CorpMemoTest, DataSetOfAnOlderLayoutWithoutTheColumn)
{
    // With the column gone, the load has to manage with the memo alone. oldColumn() cannot be used
    // in this test, as it selects that very column.
    data.DropColumns(QStringLiteral("SISETUMST"), {QStringLiteral("XSTR7")});
    PutAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind, QStringLiteral("[HJ]\r\nX=1\r\n"));
    EXPECT_NO_THROW(pcLoadRendoMemo(QStringLiteral("GC")));
    EXPECT_EQ(readFile(file), QByteArray("[HJ]\r\nX=1\r\n"));
    EXPECT_FALSE(trDat.Active());
}

TEST_F(CorpMemoTest, CallersTransactionIsLeftOpen)
{
    setOldColumn(kOldMemo);
    // The load finds this transaction open and works inside it instead of starting its own.
    trDat.StartTransaction();
    pcLoadRendoMemo(QStringLiteral("HJ"));
    EXPECT_TRUE(trDat.Active());
    // The file is already written although nothing is committed yet.
    EXPECT_EQ(readFile(file), cp932(kOldMemo));
    // Nothing was committed on the caller's behalf.
    trDat.Rollback();
    EXPECT_EQ(oldColumn(), kOldMemo);
    EXPECT_FALSE(memo().isValid());
}

TEST_F(CorpMemoTest, FailedClearingMovesNothing)
{
    setOldColumn(kOldMemo);
    writeFile(file, "[stale]\r\n");
    // Another user holds the row: the clearing meets a lock conflict.
    TIBTransaction other(&data.Database());
    other.Params = QStringList{"concurrency", "nowait"};
    other.StartTransaction();
    {
        // Setting SNAME to itself changes no data but locks the row. The statement goes at the end
        // of the block, while the transaction stays open and keeps the lock.
        TIBSQL lock(&data.Database(), &other);
        lock.SQL.Add(QStringLiteral("UPDATE SISETUMST SET SNAME=SNAME WHERE SCODE=' '"));
        lock.ExecQuery();
    }
    EXPECT_THROW(pcLoadRendoMemo(QStringLiteral("HJ")), EIBError);
    // The load must end its own transaction on the error path too.
    EXPECT_FALSE(trDat.Active());
    // The stale file is gone even though the load failed, so settings of another data set cannot
    // be picked up by mistake.
    EXPECT_FALSE(QFile::exists(file));
    other.Rollback();
    EXPECT_EQ(oldColumn(), kOldMemo);
    EXPECT_FALSE(memo().isValid());

    // With the lock released, the same call succeeds: the failed attempt left nothing half done.
    pcLoadRendoMemo(QStringLiteral("HJ"));
    EXPECT_EQ(memo(), QVariant(kOldMemo));
}

TEST_F(CorpMemoTest, TemporaryFileGoesBackIntoTheMemo)
{
    // ① is part of CP932 but not of the basic JIS set, so this line checks that the full code page
    // is used in both directions.
    const QString text = QStringLiteral("[HJ_株主資本等変動計算書]\r\n繰越利益剰余金=7\r\n～①\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The same text in three encodings. The two Unicode forms carry a byte order mark, the CP932
    // one has none.
    const Case cases[] = {
        {"CP932", cp932(text)},
        {"UTF-16LE", platform::byteOrderMark(platform::TextEncoding::Utf16LE)
                         + platform::encodeText(text, platform::TextEncoding::Utf16LE)},
        {"UTF-8", platform::byteOrderMark(platform::TextEncoding::Utf8) + text.toUtf8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a different memo in place, so that the result of the previous case cannot pass for
        // this one.
        PutAccRegBlob(kRendoMemoGroup, kRendoMemoKey, kRendoMemoKind, QStringLiteral("[old]\r\n"));
        pcLoadRendoMemo(QStringLiteral("RC"));
        ASSERT_EQ(readFile(file), QByteArray("[old]\r\n"));
        // The export changed the settings in the file.
        writeFile(file, c.bytes);
        pcSaveRendoMemo(QStringLiteral("RC"));
        EXPECT_EQ(memo(), QVariant(text));
        // Whatever encoding the file had when it was saved, the next load writes it in CP932
        // again.
        pcLoadRendoMemo(QStringLiteral("RC"));
        EXPECT_EQ(readFile(file), cp932(text));
    }
    // No file: the error reaches the caller and the memo stays.
    QFile::remove(file);
    EXPECT_THROW(pcSaveRendoMemo(QStringLiteral("RC")), std::runtime_error);
    EXPECT_EQ(memo(), QVariant(text));
    EXPECT_FALSE(trDat.Active());
}

TEST_F(CorpMemoTest, NoOpenDataSetOrTemporaryFolderFailsForCorporateTargets)
{
    // For a corporate target a missing temporary folder is an error, whereas the other targets
    // return without touching anything.
    SystemDef.TEMP.clear();
    EXPECT_THROW(pcLoadRendoMemo(QStringLiteral("HJ")), std::runtime_error);
    SystemDef.TEMP = temp.path();
    // An empty link replaces the fixture's, as if no data set were open.
    TAccDbLinkScope none(TAccDbLink{});
    EXPECT_THROW(pcLoadRendoMemo(QStringLiteral("HJ")), std::runtime_error);
    EXPECT_FALSE(QFile::exists(file));
}

// ---------------------------------------------------------------------------
// The wizard form
// ---------------------------------------------------------------------------

class DataExport : public TComDataExport {
public:
    // The base constructor sets the id to ST, so the wanted one is assigned after it has run.
    DataExport(const QString& e, const QString& p, int32_t f, const QString& id) : TComDataExport(e, p, f)
    {
        RENDOSAKIID = id;
    }
    // A single empty node gives the export a document to write; its content does not matter to
    // these tests.
    void SetDataNode(TXmlSaveDoc& doc) override
    {
        doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString());
    }
};

// Statements on the sample data set through a connection of its own.
class SampleDataSet {
public:
    // Being separate from the wizard's connection, it sees only what the wizard has committed.
    // Text crosses the connection in UTF-8, so the Japanese values arrive whole.
    explicit SampleDataSet(const QString& path)
    {
        db.DatabaseName = path;
        db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        db.Open();
    }
    // Commits at once, because the wizard's own connection could not see the change otherwise.
    void exec(const QString& sql, const nvtest::SqlParams& params = {})
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        nvtest::BindParams(q, params);
        q.ExecQuery();
        q.Close();
        tr.Commit();
    }
    // Each call starts a new transaction and so sees what was committed up to then. A missing row
    // gives "<no row>", which cannot be confused with an empty column.
    QString text(const QString& sql)
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        q.ExecQuery();
        const QString r = q.Eof() ? QStringLiteral("<no row>") : q.Fields(0).AsString();
        q.Close();
        tr.Commit();
        return r;
    }
    // Returns the bytes as stored instead of decoded text, so the tests can also check that the
    // memo is kept in CP932.
    QByteArray memoBytes()
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FGROUP=:G AND FKEY=:K"));
        nvtest::BindParams(q, {{"G", kRendoMemoGroup}, {"K", kRendoMemoKey}});
        q.ExecQuery();
        const QByteArray r = q.Eof() ? QByteArray("<no row>") : q.Fields(0).AsBytes();
        q.Close();
        tr.Commit();
        return r;
    }

private:
    TIBDatabase db;
};

// Drives the whole wizard form on the sample office. SetUp puts the data set into the state before
// the move, with the marker text in the old column and no memo, and TearDown returns it to the
// state that other tests expect.
class CorpWizardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppType = nvatSA;
        AppKind = 0;
        OemKind = 0;
        SystemDef = TSystemDef{};
        SetAppInfoDefault(AppInfo);
        // The form takes its temporary folder from TMPDIR, so the variable must be set before a
        // form is initialised; start() checks that it arrived.
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp.path().toUtf8());
        // Remembered paths from an earlier test must not reach the pages of this one.
        QFile::remove(fnSampleOfficePaths(platform::folders::commonAppData()).SorvelIni);
        office = pcCreateSampleOffice(platform::folders::commonAppData(), nvtest::SqlRoot());
        qputenv("RENDO_REGISTRY_INI", office.RegistryIni.toUtf8());
        QFile f(prog.filePath(QStringLiteral("AppInfo.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Application]\nOEM=-\n");
        // Flushes the text to disk before a form can read the file.
        f.close();
        program = prog.filePath(QStringLiteral("rendo-wizard"));
        sample = std::make_unique<SampleDataSet>(office.DataSet);
        sample->exec(QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY WHERE FGROUP=:G"), {{"G", kRendoMemoGroup}});
        sample->exec(QStringLiteral("UPDATE SISETUMST SET XSTR7=:X WHERE SCODE=' '"), {{"X", kOldMemo}});
        // An UPDATE that matches no row succeeds without a word, so the value is read back to
        // prove that the row was there.
        ASSERT_EQ(sample->text(QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '")), kOldMemo);
    }
    void TearDown() override
    {
        // The sample office is shared by the tests of this process: put it back.
        sample->exec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=2"));
        sample->exec(QStringLiteral("UPDATE SISETUMST SET XSTR7='' WHERE SCODE=' '"));
        sample->exec(QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY WHERE FGROUP=:G"), {{"G", kRendoMemoGroup}});
        sample.reset();
        pcSetSyotokuzeiExportFactory({});
        qunsetenv("RENDO_REGISTRY_INI");
        // A null array means that the variable was not set at all, which is not the same as being
        // set to an empty value.
        if (savedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTmp);
        SystemDef = TSystemDef{};
    }
    void useTarget(const QString& id)
    {
        // The id is captured by value, because the factory runs after this function has returned.
        pcSetSyotokuzeiExportFactory([id](const QString& e, const QString& p, int32_t f) {
            return std::unique_ptr<TComDataExport>(std::make_unique<DataExport>(e, p, f, id));
        });
    }
    // Brings the form to its first page with an operator logged on. An ASSERT in here leaves only
    // this function, so the caller goes on after a failure.
    void start(TForm1& form)
    {
        // Asking for the last message is valid only when there is one, hence the check of the
        // count.
        ASSERT_TRUE(form.Created()) << (messages.count() ? messages.last().Text.toStdString() : std::string());
        // Switched off so that the test can fill in the logon dialog itself.
        form.AutoLogon = false;
        ASSERT_TRUE(form.InitForm()) << messages.last().Text.toStdString();
        ASSERT_EQ(SystemDef.TEMP, tmp.path());
        form.SetMyDoc(docs.path());
        TLogonBox logon(&form);
        ASSERT_TRUE(logon.InitFlg());
        logon.txtOpCode->setText(QString::number(kSampleOperatorCode));
        logon.txtPassword->setText(QString::fromLatin1(kSampleOperatorPassword));
        logon.OKBtnClick();
        ASSERT_EQ(logon.result(), 1);
        ASSERT_TRUE(form.AfterLogon());
        // Widgets report themselves visible only once their window is shown; the medical
        // corporation test depends on that.
        form.show();
    }
    QString page(TForm1& form) { return form.Wizard1->currentWidget()->objectName(); }
    QString tempFile() const { return tmp.filePath(QStringLiteral("SvRendo.ini")); }

    QTemporaryDir tmp;
    QByteArray savedTmp;
    TSampleOffice office;
    QTemporaryDir prog;
    QTemporaryDir docs;
    QString program;
    std::unique_ptr<SampleDataSet> sample;
    MessageRecorder messages;
};

TEST_F(CorpWizardTest, IncomeTaxTargetHasNoPage9AndLeavesTheSettingsAlone)
{
    useTarget(QStringLiteral("ST"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    EXPECT_TRUE(form.Page9.isNull());
    // A negative index means that the wizard has no such page.
    EXPECT_LT(form.Wizard1->PageByName(QStringLiteral("page9")), 0);
    form.btnNext->click();
    form.btnDataSentaku->click();
    ASSERT_TRUE(form.IsDatConnected());
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page3"));
    // With no page 9 in between, page 3 leads straight to page 4.
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.Edit4a->setText(docs.filePath(QStringLiteral("st.xml")));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5"));
    messages.clear();
    form.btnNext->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルが作成されました。\r"));
    EXPECT_EQ(form.EndState(), kEndWritten);
    // A full export for this target leaves no trace of the memo steps: no temporary file, the old
    // column untouched and no memo row.
    EXPECT_FALSE(QFile::exists(tempFile()));
    EXPECT_EQ(sample->text(QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '")), kOldMemo);
    EXPECT_EQ(sample->memoBytes(), QByteArray("<no row>"));
}

TEST_F(CorpWizardTest, CorporateTargetCarriesTheMemoThroughTheExport)
{
    useTarget(QStringLiteral("HJ"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    ASSERT_FALSE(form.Page9.isNull());
    TCorpRendoPage& p9 = *form.Page9;
    // Creation checks both boxes: the assignment controls are usable.
    EXPECT_TRUE(p9.SakuseiCheck9->isChecked());
    EXPECT_TRUE(p9.cboxMotochoSakusei->isChecked());
    // Checks that the assignment controls follow the check box. For the two tables the text colour
    // must follow as well: black exactly when they are enabled.
    auto gridsAre = [&](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{p9.Label1, p9.Label2, p9.Label3, p9.Memo1, p9.KamokuList9a,
                                                          p9.KamokuList9b})
            EXPECT_EQ(w->isEnabled(), on) << w->metaObject()->className();
        for (QTableWidget* g : {p9.KamokuList9a, p9.KamokuList9b})
            EXPECT_EQ(g->palette().color(QPalette::Active, QPalette::Text) == QColor(Qt::black), on);
    };
    gridsAre(true);
    p9.SakuseiCheck9->click();
    gridsAre(false);
    p9.SakuseiCheck9->click();
    gridsAre(true);

    form.btnNext->click();
    form.btnDataSentaku->click();
    ASSERT_TRUE(form.IsDatConnected());
    // The old column became the memo, and the memo the temporary file.
    EXPECT_EQ(readFile(tempFile()), cp932(kOldMemo));
    EXPECT_EQ(sample->text(QStringLiteral("SELECT XSTR7 FROM SISETUMST WHERE SCODE=' '")), QString());
    // The stored bytes are CP932, the same as in the temporary file.
    EXPECT_EQ(sample->memoBytes(), cp932(kOldMemo));

    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page3"));
    // Not a medical corporation: the statement can be made, no notice.
    EXPECT_TRUE(p9.SakuseiCheck9->isEnabled());
    EXPECT_TRUE(p9.SakuseiCheck9->isChecked());
    EXPECT_TRUE(p9.pnlHojinIryou->isHidden());
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page9"));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.Edit4a->setText(docs.filePath(QStringLiteral("hj.xml")));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5"));

    // The export changed the settings; after the run they are the memo.
    const QString changed = QStringLiteral("[HJ_株主資本等変動計算書]\r\n繰越利益剰余金=9\r\n");
    writeFile(tempFile(), cp932(changed));
    messages.clear();
    form.btnNext->click();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルが作成されました。\r"));
    EXPECT_EQ(form.EndState(), kEndWritten);
    EXPECT_EQ(sample->memoBytes(), cp932(changed));
}

TEST_F(CorpWizardTest, MedicalCorporationGetsTheNoticeInsteadOfTheStatement)
{
    // Has to be committed before the data set is chosen, as AccInf is filled from it at that
    // point.
    sample->exec(QStringLiteral("UPDATE ACCDEF1 SET DATATYPE=3"));
    useTarget(QStringLiteral("HJ"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    ASSERT_FALSE(form.Page9.isNull());
    TCorpRendoPage& p9 = *form.Page9;
    form.btnNext->click();
    form.btnDataSentaku->click();
    ASSERT_TRUE(form.IsDatConnected());
    ASSERT_EQ(AccInf.DATATYPE, 3);
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page3"));
    // Choosing the data set has cleared and locked the box that creation had checked, and the
    // assignment tables are disabled with it.
    EXPECT_FALSE(p9.SakuseiCheck9->isChecked());
    EXPECT_FALSE(p9.SakuseiCheck9->isEnabled());
    EXPECT_FALSE(p9.KamokuList9a->isEnabled());
    // isHidden() reports the panel's own flag and so works while another page is current;
    // isVisible() is tested only once page 9 is shown.
    EXPECT_FALSE(p9.pnlHojinIryou->isHidden());
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page9"));
    // The notice covers the page as shown.
    EXPECT_TRUE(p9.pnlHojinIryou->isVisible());
    EXPECT_EQ(p9.pnlHojinIryou->geometry(), p9.rect());
}

TEST_F(CorpWizardTest, SettingsThatCannotBePreparedLeaveNoDataSetChosen)
{
    useTarget(QStringLiteral("HJ"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    // The temporary file's place is taken by a folder that cannot be removed.
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("SvRendo.ini/x")));
    form.btnNext->click();
    form.btnDataSentaku->click();
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.startsWith(QStringLiteral("連動設定情報の準備に失敗しました。\r")));
    EXPECT_EQ(messages.last().DlgType, mtError);
    // The failure takes back the whole choice: the connection is closed and the list is empty, so
    // the next click stays on page 2.
    EXPECT_FALSE(form.IsDatConnected());
    EXPECT_EQ(form.listDataInfo->rowCount(), 0);
    form.btnNext->click();
    EXPECT_EQ(page(form), QStringLiteral("page2"));
}

TEST_F(CorpWizardTest, SettingsNotSavedAfterTheExportAreReportedWithoutUndoingTheFile)
{
    useTarget(QStringLiteral("GC"));
    TForm1 form(TWizardCommandLine{}, program);
    start(form);
    form.btnNext->click();
    form.btnDataSentaku->click();
    ASSERT_TRUE(form.IsDatConnected());
    // Three clicks lead from page 2 through pages 3 and 9 to page 4.
    form.btnNext->click();
    form.btnNext->click();
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page4"));
    form.Edit4a->setText(docs.filePath(QStringLiteral("gc.xml")));
    form.btnNext->click();
    ASSERT_EQ(page(form), QStringLiteral("page5"));
    // With the file gone, saving the memo fails after the export has run.
    ASSERT_TRUE(QFile::remove(tempFile()));
    messages.clear();
    form.btnNext->click();
    // The error about the settings comes first and the success message still follows, since the
    // export file itself was written.
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.messages()[0].DlgType, mtError);
    EXPECT_TRUE(messages.messages()[0].Text.startsWith(QStringLiteral("連動設定情報の保存に失敗しました。\r")));
    EXPECT_EQ(messages.last().Text, QStringLiteral("中間ファイルが作成されました。\r"));
    EXPECT_EQ(form.EndState(), kEndWritten);
    EXPECT_TRUE(QFile::exists(docs.filePath(QStringLiteral("gc.xml"))));
    // The memo moved from the old column is kept as it was.
    EXPECT_EQ(sample->memoBytes(), cp932(kOldMemo));
}

} // namespace
