// The database version check: version texts, the step list, and the version
// read from a real data set; an unreadable version never counts as usable.

#include "datasets/core/z5DbVersionCheck.h"

#include "common/uAccDbLink.h"
#include "MessageRecorder.h"
#include "platform/db/IBDatabase.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

using nvtest::TempDatabase;

// With an empty step list the last version acts as 17.0.0: an equal or older text gives 1, a
// higher third number alone gives 2, and a higher first or second number gives 0.
TEST(DbVersionCheck, VersionTextsAgainstTheLastVersion)
{
    struct Case {
        const char* text;
        bool known;
        const char* version;
        int connect;
    };
    // "16.12.40" counts as older in spite of its larger later numbers, because the first number
    // decides before them. "017.00.1" comes back as "17.0.1": the parts are taken as numbers, so
    // leading zeros drop out.
    const Case cases[] = {
        {"17.0.0", true, "17.0.0", 1},  {"17.0.5", true, "17.0.5", 2},   {"17.1.0", true, "17.1.0", 0},
        {"18.0.0", true, "18.0.0", 0},  {"16.12.40", true, "16.12.40", 1}, {"017.00.1", true, "17.0.1", 2},
        // Not three whole numbers: unknown, and so not usable.
        {"17.0", false, "0.0.0", 0},    {"a.b.c", false, "0.0.0", 0},    {"17.0.0.1", false, "0.0.0", 0},
        {"17.x.3", false, "0.0.0", 0},  {"17.-1.0", false, "0.0.0", 0},
    };
    for (const Case& c : cases) {
        TDbVersionCheck v;
        v.DbUpdateInit(TDbVersionCheck::kDataSetDb, QString::fromLatin1(c.text));
        EXPECT_EQ(v.VersionKnown(), c.known) << c.text;
        EXPECT_EQ(v.DBVersion(), QString::fromLatin1(c.version)) << c.text;
        EXPECT_EQ(v.DataConnectFlg(), c.connect) << c.text;
        EXPECT_FALSE(v.DataUpdateJikkoFlg()) << c.text;
        EXPECT_EQ(v.StartIndex(), -1) << c.text;
        EXPECT_EQ(v.EndIndex(), -1) << c.text;
    }
    // The system database is usable whatever its version, but not an unknown one.
    TDbVersionCheck sys;
    sys.DbUpdateInit(TDbVersionCheck::kSystemDb, QStringLiteral("99.0.0"));
    EXPECT_EQ(sys.DataConnectFlg(), 1);
    // The same object is used again, so the 1 left by "99.0.0" has to give way to 0.
    sys.DbUpdateInit(TDbVersionCheck::kSystemDb, QStringLiteral("junk"));
    EXPECT_EQ(sys.DataConnectFlg(), 0);
}

TEST(DbVersionCheck, StepsAfterTheDatabaseVersionArePending)
{
    TDbVersionCheck v;
    int ran = 0;
    // Each step counts through a reference to `ran`, so a step that ran would show at the end. The
    // backup values 1 and 4 differ so that the result tells which steps contributed.
    v.FUserDbUpdateList.push_back({17, 1, 0, [&ran] { return ++ran; }, 1, QStringLiteral("一"), QString()});
    v.FUserDbUpdateList.push_back({17, 2, 0, [&ran] { return ++ran; }, 4, QStringLiteral("二"), QString()});
    struct Case {
        const char* text;
        bool pending;
        int start, end, backup, connect;
    };
    // "17.0.9" lies before both steps: indexes 0 to 1, and backup values 1 and 4 combine to 5.
    // "17.1.0" equals the first step, so only index 1 with its 4 remains. The last version is now
    // 17.2.0, which is why "17.2.1" gives 2.
    const Case cases[] = {
        {"17.1.0", true, 1, 1, 4, 1}, {"17.0.9", true, 0, 1, 5, 1},
        {"17.2.0", false, -1, -1, 0, 1}, {"17.2.1", false, -1, -1, 0, 2},
        // Unknown: nothing pending, nothing usable.
        {"x", false, -1, -1, 0, 0},
    };
    for (const Case& c : cases) {
        v.DbUpdateInit(TDbVersionCheck::kDataSetDb, QString::fromLatin1(c.text));
        EXPECT_EQ(v.DataUpdateJikkoFlg(), c.pending) << c.text;
        EXPECT_EQ(v.StartIndex(), c.start) << c.text;
        EXPECT_EQ(v.EndIndex(), c.end) << c.text;
        EXPECT_EQ(v.BackupJikkou(), c.backup) << c.text;
        EXPECT_EQ(v.DataConnectFlg(), c.connect) << c.text;
        // The greatest minor number comes from the step list, so it stays 2 even for the
        // unreadable "x".
        EXPECT_EQ(v.MaxMinor(), 2);
    }
    EXPECT_EQ(ran, 0);  // the check never runs a step
}

TEST(DbVersionCheck, ReadsTheGreatestRowOfTheOpenDataSet)
{
    TempDatabase data(nvtest::DataSetVariant::Standard);
    TAccDbLink link;
    link.IBDatabaseDAT = &data.Database();
    TAccDbLinkScope scope(link);
    MessageRecorder messages;

    data.Exec(QStringLiteral("DELETE FROM ACCVERSION"));
    TDbVersionCheck v;
    v.DbUpdateInit(TDbVersionCheck::kDataSetDb);
    // No version row: unknown, not usable.
    EXPECT_FALSE(v.VersionKnown());
    EXPECT_EQ(v.DataConnectFlg(), 0);

    data.Insert(QStringLiteral("ACCVERSION"), {{QStringLiteral("REC"), 1}, {QStringLiteral("MAJOR"), 16},
                                               {QStringLiteral("MINOR1"), 9}, {QStringLiteral("MINOR2"), 9}});
    // Row 2 has the higher first number but a lower second and third. Taking the greatest value of
    // each column separately would give 17.9.9 instead of 17.0.3.
    data.Insert(QStringLiteral("ACCVERSION"), {{QStringLiteral("REC"), 2}, {QStringLiteral("MAJOR"), 17},
                                               {QStringLiteral("MINOR1"), 0}, {QStringLiteral("MINOR2"), 3}});
    v.DbUpdateInit(TDbVersionCheck::kDataSetDb);
    EXPECT_TRUE(v.VersionKnown());
    EXPECT_EQ(v.DBVersion(), QStringLiteral("17.0.3"));
    EXPECT_EQ(v.DataConnectFlg(), 2);

    // A database without the version table: reported, and unknown.
    data.Exec(QStringLiteral("DROP TABLE ACCVERSION"));
    v.DbUpdateInit(TDbVersionCheck::kDataSetDb);
    EXPECT_FALSE(v.VersionKnown());
    EXPECT_EQ(v.DataConnectFlg(), 0);
    // The test has to stop here when nothing was reported, because last() below needs a message.
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("データベースバージョンの取得に失敗しました。")));
}
