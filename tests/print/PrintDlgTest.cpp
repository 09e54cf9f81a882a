// The report print choices: defaults, the stored key, the other settings and the
// per-operator rows of STYLECOLOR on a real system database.

#include "MessageRecorder.h"
#include "TempDatabase.h"
#include "uAccRecord.h"
#include "z5PrintDlg.h"

#include <gtest/gtest.h>

using nvtest::TempDatabase;
using platform::DbKind;

namespace {

TEST(PrintChoices, KeySonotaAndStartPage)
{
    // The key is the prefix "020-" followed by the upper-cased name.
    EXPECT_EQ(StyleColorKey(QStringLiteral("DataSentakuList")), QStringLiteral("020-DATASENTAKULIST"));
    const QString longName = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789XYZ");
    // A key holds at most 40 characters, prefix included: of this 39-character name only the first
    // 36 remain, so XYZ is cut off.
    EXPECT_EQ(StyleColorKey(longName), QStringLiteral("020-ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"));
    EXPECT_EQ(StyleColorKey(QStringLiteral("a ") + QString(40, u'b')).size(), 40);

    TDefaultPrintRec rec;
    rec.ColorKbn = 1;
    rec.Both = true;
    rec.Sonota = QStringLiteral("P010=1");
    // The first flag is off, so no C010 line is written although ColorKbn is 1; the third lets
    // Both out as C020. The text is built anew, which is why P010 goes.
    SaveRestoreSonota(QStringLiteral("Hozon"), rec, {false, false, true});
    EXPECT_EQ(rec.Sonota, QStringLiteral("C020=1\r\n"));   // other keys dropped; colour area off
    SaveRestoreSonota(QStringLiteral("hozon"), rec, {true, false, true});
    EXPECT_EQ(SonotaValue(rec.Sonota, QStringLiteral("C010")), QStringLiteral("1"));
    TDefaultPrintRec back;
    back.Sonota = QStringLiteral("C010=1\rC020=1\r");   // lines ended by CR alone read as well
    // Restoring obeys the same flags: C010=1 is in the text, but ColorKbn stays 0 while its flag
    // is off.
    SaveRestoreSonota(QStringLiteral("Fukugen"), back, {false, false, true});
    EXPECT_EQ(back.ColorKbn, 0);
    EXPECT_TRUE(back.Both);
    // With every flag on, a restore would now set ColorKbn to 1; a mode that is neither word
    // leaves the record alone.
    SaveRestoreSonota(QStringLiteral("other"), back, {true, true, true});
    EXPECT_EQ(back.ColorKbn, 0);

    // Zero and text that is not a number fall back to page 1, while a negative number is kept.
    EXPECT_EQ(StartPageFromText(QStringLiteral("0")), 1);
    EXPECT_EQ(StartPageFromText(QStringLiteral("-3")), -3);
    EXPECT_EQ(StartPageFromText(QStringLiteral("abc")), 1);
}

TEST(PrintChoices, StoredPerOperatorWithEnvironmentColoursAsMinusOne)
{
    TempDatabase sys{DbKind::System};
    TIBTransaction tr;
    tr.SetDefaultDatabase(&sys.Database());
    MessageRecorder messages;
    SystemDef.LineColor1 = 0x111111;
    SystemDef.LineColor2 = 0x222222;
    SystemDef.NetColor1 = 0xC0C0C0;
    SystemDef.NetColor2 = 0x808080;

    TDefaultPrintRec rec;
    // The record takes its colours from SystemDef, so those must be set first.
    InitDefRecord(rec);
    EXPECT_EQ(rec.TitleFontSize, 16);
    EXPECT_EQ(rec.LineColor1, 0x111111);
    rec.PrintName = QStringLiteral("DataSentakuList");
    rec.NetColor1 = 0x00FFFF;
    rec.Sonota = QStringLiteral("C010=1\r\nP010=1\r\n");
    EXPECT_TRUE(PutStyleColorRec(sys.Database(), tr, 7, true, rec));
    rec.NetColor2 = 0x0000FF;
    EXPECT_TRUE(PutStyleColorRec(sys.Database(), tr, 7, true, rec));   // the same row, rewritten
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(sys.Count(QStringLiteral("STYLECOLOR")), 1);
    // LineColor1 still equalled the environment's 0x111111 when saved, so -1 was stored; NetColor1
    // differed and kept its own value.
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT LINECOLOR1 FROM STYLECOLOR")), -1);
    EXPECT_EQ(sys.ScalarInt(QStringLiteral("SELECT NETCOLOR1 FROM STYLECOLOR")), 0x00FFFF);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT STYLENAME FROM STYLECOLOR")), QStringLiteral("020-DATASENTAKULIST"));

    // Read back by another operator's environment: the -1 colours follow it.
    SystemDef.LineColor1 = 0x333333;
    TDefaultPrintRec again;
    InitDefRecord(again);
    again.PrintName = QStringLiteral("DataSentakuList");
    GetStyleColorRec(sys.Database(), tr, 7, true, again);
    EXPECT_EQ(again.LineColor1, 0x333333);
    EXPECT_EQ(again.NetColor1, 0x00FFFF);
    EXPECT_EQ(again.NetColor2, 0x0000FF);
    EXPECT_EQ(SonotaValue(again.Sonota, QStringLiteral("P010")), QStringLiteral("1"));
    TDefaultPrintRec other;
    InitDefRecord(other);
    other.PrintName = QStringLiteral("DataSentakuList");
    GetStyleColorRec(sys.Database(), tr, 8, true, other);   // another operator has no row
    EXPECT_EQ(other.NetColor1, 0xC0C0C0);
    // Operator 7 does have a row with 0x00FFFF, so the unchanged grey shows that the flag keeps it
    // from being applied.
    GetStyleColorRec(sys.Database(), tr, 7, false, other);  // per-operator colours off
    EXPECT_EQ(other.NetColor1, 0xC0C0C0);
    EXPECT_EQ(messages.count(), 0);
    // SystemDef outlives the test, so it is reset for the tests that follow. EXPECT failures still
    // reach this line; a failing ASSERT above would skip it.
    SystemDef = TSystemDef{};
}

} // namespace
