// Query factories and the key-value stores on a real embedded data set.

#include "common/uAccError.h"
#include "common/uAccDbLink.h"
#include "common/uAccQuery.h"
#include "common/uAccRecord.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBSQL.h"
#include "platform/text/Codec.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using nvtest::Null;
using nvtest::TempDatabase;

TEST(QueryFactory, BindsByCaseSensitiveName)
{
    // No database is opened here: the test compares only the addresses the factories bind. The
    // databases are declared before the transactions that point to them, so they are destroyed
    // after them.
    TIBDatabase def, dat;
    TIBTransaction trDef(&def), trDat(&dat), trSS(&dat);
    {
        // The link lasts only for this inner block, which is what lets the checks after it run
        // with no link in place.
        TAccDbLinkScope link(TAccDbLink{&def, &trDef, &dat, &trDat, &trSS});
        struct Case {
            QString name;
            bool snapshot;
            TIBDatabase* db;
            TIBTransaction* tr;
        };
        // Only the exact name "ACCDEF" selects the definition database; "accdef" and the empty
        // name fall to the data database. The snapshot flag picks the separate transaction trSS
        // there, but changes nothing for the definition database, which has one transaction for
        // both cases.
        const Case cases[] = {
            {"ACCDEF", false, &def, &trDef}, {"ACCDEF", true, &def, &trDef}, {"accdef", false, &dat, &trDat},
            {"ACCDAT", false, &dat, &trDat}, {"ACCDAT", true, &dat, &trSS},  {"", true, &dat, &trSS},
        };
        for (const Case& c : cases) {
            auto q = fnCreateQuery(c.name, c.snapshot);
            auto s = fnCreateSQL(c.name, c.snapshot);
            ASSERT_TRUE(q && s) << c.name.toStdString();
            EXPECT_EQ(q->Database(), c.db) << c.name.toStdString();
            EXPECT_EQ(q->Transaction(), c.tr) << c.name.toStdString() << c.snapshot;
            EXPECT_EQ(s->Database(), c.db);
            EXPECT_EQ(s->Transaction(), c.tr);
            EXPECT_EQ(q->SQL.Count(), 0);
        }
    }
    // Without a data module there is nothing to bind to: nil.
    EXPECT_EQ(fnCreateQuery("ACCDEF"), nullptr);
    EXPECT_EQ(fnCreateSQL("ACCDAT", true), nullptr);
    // With no query to work on, the key-value read throws instead of handing back the default.
    EXPECT_THROW(GetAccRegValue("g", "k", QStringLiteral("文字"), ""), std::runtime_error);
}

// Each test gets its own data set, linked without a definition database. The member order matters:
// the transactions and the link take addresses from data, so data must be built first and
// destroyed after them.
class AccRegTest : public ::testing::Test {
protected:
    AccRegTest()
        : data(platform::DbKind::DataSet), trDat(&data.Database()), trSS(&data.Database()),
          link(TAccDbLink{nullptr, nullptr, &data.Database(), &trDat, &trSS})
    {
        // trDat sees what others have committed meanwhile, while trSS keeps the view it had at its
        // start. With nowait, a lock conflict fails at once instead of hanging the test run.
        trDat.Params = QStringList{"read_committed", "rec_version", "nowait"};
        trSS.Params = QStringList{"concurrency", "nowait"};
        // Blob reads create picture files under SystemDef.TEMP. Pointing it at the temporary
        // directory lets them vanish with the fixture; the old path is kept because the settings
        // record is global.
        savedTemp = SystemDef.TEMP;
        SystemDef.TEMP = temp.path();
    }
    ~AccRegTest() override
    {
        // A test that stops at a failed ASSERT may leave trDat open. It is rolled back here, while
        // the link and the database still exist.
        if (trDat.Active())
            trDat.Rollback();
        SystemDef.TEMP = savedTemp;
    }

    // This and atype read the columns directly, so the tests can check what was stored without
    // going through the routines under test.
    QString atext(const QString& g, const QString& k)
    {
        return data.ScalarText("SELECT ATEXT FROM ACCREG WHERE AGROUP=:G AND ACODE=:K", {{"G", g}, {"K", k}});
    }
    QString atype(const QString& g, const QString& k)
    {
        return data.ScalarText("SELECT ATYPE FROM ACCREG WHERE AGROUP=:G AND ACODE=:K", {{"G", g}, {"K", k}});
    }

    TempDatabase data;
    TIBTransaction trDat;
    TIBTransaction trSS;
    TAccDbLinkScope link;
    QTemporaryDir temp;
    QString savedTemp;
};

const QString G = QStringLiteral("基本設定");

TEST_F(AccRegTest, ReadOfAMissingKeyCreatesTheRow)
{
    // The default arrives as text and is stored as text in the new row, then converted by the type
    // name: "3" comes back as the integer 3.
    const QVariant v = GetAccRegValue(G, "合算データ区分", QStringLiteral("整数"), "3");
    EXPECT_EQ(v.metaType().id(), QMetaType::Int);
    EXPECT_EQ(v.toInt(), 3);
    EXPECT_FALSE(trDat.Active());  // started and committed by the read
    EXPECT_EQ(data.Count("ACCREG"), 1);
    EXPECT_EQ(atype(G, "合算データ区分"), QStringLiteral("整数"));
    EXPECT_EQ(atext(G, "合算データ区分"), "3");

    // The second read finds the row; the default no longer matters.
    EXPECT_EQ(GetAccRegValue(G, "合算データ区分", QStringLiteral("整数"), "9").toInt(), 3);
    EXPECT_EQ(data.Count("ACCREG"), 1);
}

TEST_F(AccRegTest, TypeTableRoundTrips)
{
    // stored is the text expected in ATEXT, read the value expected back. They differ from the
    // input where the type loses something: a 64-bit 42 returns as a plain integer, and a null
    // date is kept as an empty text and returns as a null date.
    struct Case {
        const char* type;
        QVariant value;
        QString stored;
        QVariant read;
    };
    const TDateTime day = TDateTime::encodeDate(2024, 3, 5);
    // Date and time add up because the date is a whole number of days and the time a fraction of
    // one.
    const TDateTime stamp(day.value() + TDateTime::encodeTime(13, 4, 5).value());
    const Case cases[] = {
        {"文字", QStringLiteral("伊藤商店, 本店"), QStringLiteral("伊藤商店, 本店"), QStringLiteral("伊藤商店, 本店")},
        {"論理", true, "TRUE", true},
        {"論理", false, "FALSE", false},
        {"日付", QVariant::fromValue(day), "2024/03/05", QVariant::fromValue(day)},
        {"日付", QVariant::fromValue(TDateTime()), "", QVariant::fromValue(TDateTime())},
        {"整数", qint64(42), "42", 42},
        {"整数", qint64(-7), "-7", -7},
        {"金額", QVariant::fromValue(*Currency::fromString(u"-1234.5")), "-1234.5",
         QVariant::fromValue(*Currency::fromString(u"-1234.5"))},
        {"実数", 2.5, "2.5", 2.5},
        {"実数", 1e20, "1E20", 1e20},
        {"日時", QVariant::fromValue(stamp), "2024/03/05 13:04:05", QVariant::fromValue(stamp)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString key = QStringLiteral("k%1").arg(++n);
        const QString type = QString::fromUtf8(c.type);
        PutAccRegValue(G, key, type, c.value);
        EXPECT_EQ(atext(G, key), c.stored) << c.type;
        EXPECT_EQ(atype(G, key), type);
        // The default is a text that fits none of the cases, so a read that missed the row would
        // show up in the comparison.
        const QVariant got = GetAccRegValue(G, key, type, "unused");
        if (c.read.metaType() == QMetaType::fromType<TDateTime>()) {
            ASSERT_EQ(got.metaType(), QMetaType::fromType<TDateTime>()) << c.type;
            // The time passes through text with whole seconds and comes back as a fraction of a
            // day, so it may differ in the last bits. 1e-8 of a day is just under a millisecond.
            EXPECT_NEAR(got.value<TDateTime>().value(), c.read.value<TDateTime>().value(), 1e-8) << c.type;
        } else if (c.read.metaType() == QMetaType::fromType<Currency>()) {
            ASSERT_EQ(got.metaType(), QMetaType::fromType<Currency>());
            EXPECT_EQ(got.value<Currency>(), c.read.value<Currency>());
        } else {
            EXPECT_EQ(got, c.read) << c.type << " " << got.toString().toStdString();
        }
    }
    // An integer wider than the 32 bits it is read back as is refused, not stored to read as 0.
    EXPECT_THROW(PutAccRegValue(G, "k1", QStringLiteral("整数"), qint64(5000000000LL)), EAccRegTypeError);
    // k1 belongs to the first case of the table. Its old text shows that the refused value did not
    // touch the row.
    EXPECT_EQ(atext(G, "k1"), QStringLiteral("伊藤商店, 本店"));
    EXPECT_FALSE(trDat.Active());
}

TEST_F(AccRegTest, StoredTextsThatReadSpecially)
{
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "empty"}, {"ATYPE", "文字"}, {"ATEXT", ""}});
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "null"}, {"ATYPE", "文字"}, {"ATEXT", Null{}}});
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "word"}, {"ATYPE", "整数"}, {"ATEXT", "abc"}});
    // An empty or NULL text reads as one blank, not as the default "x": the default counts only
    // when the row is missing.
    EXPECT_EQ(GetAccRegValue(G, "empty", QStringLiteral("文字"), "x"), QVariant(QStringLiteral(" ")));
    EXPECT_EQ(GetAccRegValue(G, "null", QStringLiteral("文字"), "x"), QVariant(QStringLiteral(" ")));
    // The type passed by the caller decides the reading, not the ATYPE of the row. The same "abc"
    // is 0 as an integer, an error as an amount and false as a truth value.
    EXPECT_EQ(GetAccRegValue(G, "word", QStringLiteral("整数"), "1"), QVariant(0));
    // An amount that is no amount is refused, never read as 0.
    EXPECT_THROW(GetAccRegValue(G, "word", QStringLiteral("金額"), "1"), EDataFormError);
    EXPECT_EQ(GetAccRegValue(G, "word", QStringLiteral("論理"), "1"), QVariant(false));
    // Reading with an unknown type name returns this text as the value, whereas writing with one
    // throws.
    EXPECT_EQ(GetAccRegValue(G, "word", QStringLiteral("整数型"), "1"), QVariant(QStringLiteral("Data Type Error")));
}

// The group read at once reads every setting as the single read does, writes
// nothing and leaves the caller's transaction open.
TEST_F(AccRegTest, GroupReadAgreesWithTheSingleRead)
{
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "empty"}, {"ATYPE", "文字"}, {"ATEXT", ""}});
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "null"}, {"ATYPE", "文字"}, {"ATEXT", Null{}}});
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "word"}, {"ATYPE", "整数"}, {"ATEXT", "abc"}});
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "使用税率8%"}, {"ATYPE", "論理"}, {"ATEXT", "FALSE"}});
    // The key is stored with a trailing blank and looked up without it below, so the group read
    // has to ignore that blank as the single read does.
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "期首 "}, {"ATYPE", "日付"}, {"ATEXT", "2024/04/01"}});
    data.Insert("ACCREG", {{"AGROUP", "減価償却設定"}, {"ACODE", "other"}, {"ATYPE", "整数"}, {"ATEXT", "7"}});
    // Counted before the reads, to show at the end that the missing keys below gave their defaults
    // without creating rows.
    const int rows = data.Count("ACCREG");
    trDat.StartTransaction();
    const TAccRegGroup group(G);
    EXPECT_TRUE(trDat.Active());
    struct Case {
        const char* key;
        const char* type;
        const char* def;
    };
    const Case cases[] = {{"empty", "文字", "x"},      {"null", "文字", "x"},         {"word", "整数", "1"},
                          {"word", "論理", "1"},       {"word", "型", "1"},           {"使用税率8%", "論理", "TRUE"},
                          {"期首", "日付", "0"},       {"missing", "整数", "12"},     {"missing", "文字", ""},
                          {"other", "整数", "3"}};
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.key), type = QString::fromUtf8(c.type), def = QString::fromUtf8(c.def);
        const QVariant single = ReadAccRegValue(G, key, type, def);
        const QVariant grouped = group.Value(key, type, def);
        // The metatype is compared as well as the text, since an integer 0 and the text "0" would
        // otherwise look alike.
        EXPECT_EQ(grouped.metaType(), single.metaType()) << c.key << " " << c.type;
        EXPECT_EQ(grouped.toString(), single.toString()) << c.key << " " << c.type;
    }
    EXPECT_EQ(group.Value("期首", QStringLiteral("日付"), "0").value<TDateTime>(), TDateTime::encodeDate(2024, 4, 1));
    EXPECT_EQ(group.Value("other", QStringLiteral("整数"), "3").toInt(), 3);  // another group's setting
    // The count sees committed rows only, so the commit has to come first: a row written by one of
    // the reads would stay hidden without it.
    trDat.Commit();
    EXPECT_EQ(data.Count("ACCREG"), rows);
}

TEST_F(AccRegTest, PutKeepsTheStoredTypeAndRejectsUnknownTypes)
{
    data.Insert("ACCREG", {{"AGROUP", G}, {"ACODE", "k"}, {"ATYPE", "文字"}, {"ATEXT", "old"}});
    // Updating replaces the text but keeps the ATYPE of the row, so the passed type only governs
    // how the value is turned into text.
    PutAccRegValue(G, "k", QStringLiteral("整数"), qint64(7));
    EXPECT_EQ(atype(G, "k"), QStringLiteral("文字"));
    EXPECT_EQ(atext(G, "k"), "7");

    EXPECT_THROW(PutAccRegValue(G, "k", QStringLiteral("数値"), 8), EAccRegTypeError);
    // The value must fit its type. "abc" is no integer, so no row "new" appears and the count
    // below stays at 1.
    EXPECT_THROW(PutAccRegValue(G, "new", QStringLiteral("整数"), QStringLiteral("abc")), EAccRegTypeError);
    EXPECT_EQ(atext(G, "k"), "7");
    EXPECT_EQ(data.Count("ACCREG"), 1);
    EXPECT_FALSE(trDat.Active());

    DeleteAccRegValue(G, "k");
    EXPECT_EQ(data.Count("ACCREG"), 0);
}

TEST_F(AccRegTest, CallersTransactionIsLeftOpenAndErrorsRollBackOnlyOwnWork)
{
    trDat.StartTransaction();
    PutAccRegValue(G, "k", QStringLiteral("文字"), QStringLiteral("v"));
    EXPECT_TRUE(trDat.Active());
    EXPECT_EQ(data.Count("ACCREG"), 0);  // not committed yet
    trDat.Commit();
    EXPECT_EQ(data.Count("ACCREG"), 1);

    // A value too long for its column fails; the transaction the routine
    // started is rolled back, so nothing of it stays open.
    const QString longKey(200, u'x');
    EXPECT_THROW(GetAccRegValue(G, longKey, QStringLiteral("文字"), "d"), EIBError);
    EXPECT_FALSE(trDat.Active());
    // The same failure again, now inside a transaction the caller opened. The routine must leave
    // it open, and the caller decides what becomes of it.
    trDat.StartTransaction();
    EXPECT_THROW(GetAccRegValue(G, longKey, QStringLiteral("文字"), "d"), EIBError);
    EXPECT_TRUE(trDat.Active());
    trDat.Rollback();
}

TEST_F(AccRegTest, BlobPictureAndMemoRoundTrip)
{
    const QString group = QStringLiteral("仕訳帳＿摘要履歴");
    // The length is given because the data holds zero bytes; without it the array would end at the
    // first one, after four bytes.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00 binary \x00\xFF", 19);
    const QString src = temp.path() + "/in.jpg";
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
    }
    // For a picture the value is the path of a file whose bytes are stored; for a memo it is the
    // text itself.
    PutAccRegBlob(group, "1", QStringLiteral("画Ｊ"), src);
    EXPECT_EQ(data.ScalarText("SELECT FTYPE FROM ACCREG_BLOB_BINARY WHERE FKEY='1'"), QStringLiteral("画Ｊ"));

    // The kind passed here is a memo, yet a picture file comes back: the stored FTYPE decides how
    // a blob is read.
    const QString f1 = GetAccRegBlob(group, "1", QStringLiteral("メモ")).toString();
    const QString f2 = GetAccRegBlob(group, "1", QString()).toString();
    EXPECT_NE(f1, f2);  // two reads in the same second never share a file
    for (const QString& f : {f1, f2}) {
        EXPECT_TRUE(QFileInfo(f).fileName().startsWith("accreg-")) << f.toStdString();
        EXPECT_TRUE(f.endsWith(".jpg"));
        EXPECT_EQ(QFileInfo(f).absolutePath(), QDir(temp.path()).absolutePath());
        QFile in(f);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), jpeg);
    }
    PutAccRegBlob(group, "1", QStringLiteral("画像"), src);  // update
    // The extension follows the stored kind and not the content, as the source is still the same
    // JPEG file.
    EXPECT_TRUE(GetAccRegBlob(group, "1", QString()).toString().endsWith(".bmp"));

    // Memo: stored as CP932 lines with CR LF.
    PutAccRegBlob(group, "2", QStringLiteral("メモ"), QStringLiteral("一行目\n二行目 ｶﾅ\r\n"));
    auto q = fnCreateSQL("ACCDAT");
    // This statement runs on trDat directly, so the test has to start the transaction itself. It
    // is closed and committed before the next store call, which can then open and end its own.
    trDat.StartTransaction();
    q->SQL.Add("SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FKEY='2'");
    q->ExecQuery();
    EXPECT_EQ(q->FieldByName("FVALUE").AsBytes(),
              platform::encodeText(u"一行目\r\n二行目 ｶﾅ\r\n", platform::TextEncoding::ShiftJis));
    q->Close();
    trDat.Commit();
    EXPECT_EQ(GetAccRegBlob(group, "2", QString()), QVariant(QStringLiteral("一行目\r\n二行目 ｶﾅ\r\n")));

    // A memo holding a character CP932 lacks is kept whole (UTF-16LE with its mark), not turned into "?".
    PutAccRegBlob(group, "3", QStringLiteral("メモ"), QStringLiteral("a\U0001F600b\n𠮷野家"));
    // Each line comes back ended by CR LF, including the last one, which had no line break when it
    // was written.
    EXPECT_EQ(GetAccRegBlob(group, "3", QString()), QVariant(QStringLiteral("a\U0001F600b\r\n𠮷野家\r\n")));

    // A memo saved with a byte-order mark is read in that encoding.
    data.Insert("ACCREG_BLOB_BINARY", {{"FGROUP", group}, {"FKEY", "4"}, {"FTYPE", "メモ"},
                                       {"FVALUE", QByteArray("\xEF\xBB\xBF") + QStringLiteral("😀x").toUtf8()}});
    EXPECT_EQ(GetAccRegBlob(group, "4", QString()), QVariant(QStringLiteral("😀x\r\n")));

    // No row, or a kind without a reading: unassigned. Unknown kinds are not written.
    EXPECT_FALSE(GetAccRegBlob(group, "none", QString()).isValid());
    data.Insert("ACCREG_BLOB_BINARY", {{"FGROUP", group}, {"FKEY", "5"}, {"FTYPE", "音声"}, {"FVALUE", QByteArray("x")}});
    EXPECT_FALSE(GetAccRegBlob(group, "5", QString()).isValid());
    EXPECT_THROW(PutAccRegBlob(group, "6", QStringLiteral("音声"), "x"), EAccRegTypeError);
    EXPECT_THROW(PutAccRegBlob(group, "6", QStringLiteral("画像"), temp.path() + "/missing.bmp"), std::runtime_error);
    EXPECT_EQ(data.Count("ACCREG_BLOB_BINARY", "WHERE FKEY='6'"), 0);
    EXPECT_FALSE(trDat.Active());
}

TEST_F(AccRegTest, DeleteBlobByKeyOrByCondition)
{
    // Two keys in two groups make four rows, so a delete that ignored either the group or the key
    // would remove too many.
    for (const char* key : {"1", "2"})
        for (const char* grp : {"A", "B"})
            data.Insert("ACCREG_BLOB_BINARY", {{"FGROUP", grp}, {"FKEY", key}, {"FTYPE", "メモ"}, {"FVALUE", Null{}}});
    DeleteAccRegBlob("A", "1", QString());
    EXPECT_EQ(data.Count("ACCREG_BLOB_BINARY"), 3);
    EXPECT_EQ(data.Count("ACCREG_BLOB_BINARY", "WHERE FGROUP='A' AND FKEY='1'"), 0);

    // A caller's condition replaces the default; the values stay parameters.
    DeleteAccRegBlob("B'; --", "", "WHERE FGROUP=:FGROUP");
    EXPECT_EQ(data.Count("ACCREG_BLOB_BINARY"), 3);
    // The condition names only the group, so the empty key plays no part. Both remaining rows of B
    // go, 3 - 2 = 1, and A with key 2 is left.
    DeleteAccRegBlob("B", "", "WHERE FGROUP=:FGROUP");
    EXPECT_EQ(data.Count("ACCREG_BLOB_BINARY"), 1);
}

TEST_F(AccRegTest, HoukokuReadInsideCallersTransactionCommitsNothing)
{
    trDat.StartTransaction();
    PutAccRegValue(G, "half-done", QStringLiteral("文字"), QStringLiteral("x"));
    // The row is missing, so this read inserts its default inside the open transaction. The counts
    // stay 0 before and after the rollback, which shows that neither that row nor the pending
    // setting was committed.
    EXPECT_FALSE(fnIsKikinAri());
    EXPECT_TRUE(trDat.Active());
    EXPECT_EQ(data.Count("ACCREG"), 0);
    EXPECT_EQ(data.Count("MSD_HOUKOKU"), 0);
    trDat.Rollback();
    EXPECT_EQ(data.Count("ACCREG"), 0);
    EXPECT_EQ(data.Count("MSD_HOUKOKU"), 0);

    // On its own, the read inserts the default row and commits it.
    EXPECT_FALSE(fnIsKikinAri());
    EXPECT_FALSE(trDat.Active());
    EXPECT_EQ(data.Count("MSD_HOUKOKU", "WHERE MDGROUP='法人概要' AND MDCODE='基金' AND MDTYPE='文字' AND MDTEXT1='無'"), 1);
    data.Exec("UPDATE MSD_HOUKOKU SET MDTEXT1='有' WHERE MDCODE='基金'");
    EXPECT_TRUE(fnIsKikinAri());
    // Types beyond the first five are unknown to this store.
    EXPECT_EQ(GetHoukokuValue("法人概要", "x", QStringLiteral("日時"), ""), QVariant(QStringLiteral("Data Type Error")));
}

TEST_F(AccRegTest, ZaidanSyakaiTokutei)
{
    struct Case {
        const char* zaidan;
        const char* iryo;
        bool expected;
    };
    // Either setting is enough: the first must be "財団", or the second one of the two special
    // corporation kinds. "社団" with an ordinary second value gives false.
    const Case cases[] = {{"財団", "", true},       {"社団", "", false},     {"", "社会医療法人", true},
                          {"", "特定医療法人", true}, {"社団", "一般", false}};
    for (const Case& c : cases) {
        // Clearing the table first leaves exactly one row for each setting, so neither read can
        // find the value of the previous case.
        data.Exec("DELETE FROM MSD_HOUKOKU");
        data.Insert("MSD_HOUKOKU", {{"MDGROUP", "法人概要"}, {"MDCODE", "財団社団"}, {"MDTYPE", "文字"}, {"MDTEXT1", c.zaidan}});
        data.Insert("MSD_HOUKOKU", {{"MDGROUP", "法人概要"}, {"MDCODE", "医療法人"}, {"MDTYPE", "文字"}, {"MDTEXT1", c.iryo}});
        EXPECT_EQ(fnIsZaidanSyakaiTokutei(), c.expected) << c.zaidan << "/" << c.iryo;
    }
}

TEST(AccRegText, BoolTexts)
{
    // Only the word TRUE counts, in upper or lower case. The text is not trimmed, and "1" is
    // false, so a stored setting must hold exactly what fnBoolToStr writes, apart from case.
    EXPECT_TRUE(fnStrToBool("true"));
    EXPECT_TRUE(fnStrToBool2("TrUe"));
    EXPECT_FALSE(fnStrToBool(" TRUE"));
    EXPECT_FALSE(fnStrToBool("1"));
    EXPECT_EQ(fnBoolToStr(true), "TRUE");
    EXPECT_EQ(fnBoolToStr(false), "FALSE");
}

} // namespace
