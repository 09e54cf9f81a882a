/*
 * Checks how AppInfo.ini becomes a TAppInfoRec and how that record is then applied to the
 * program's global names, counts and colours. The fixture writes the ini into a temporary folder,
 * and fnReadAppInfo finds it there from the path of a program in the same folder. Its result tells
 * the outcomes apart: 1 for a file with an OEM, -1 for one without, 0 for no file and -10 for a
 * failed read. The last test calls pcApplyAppInfo, which changes globals that outlive the test, so
 * it must put them back.
 */
#include "common/z5AppInfo.h"

#include "common/uAccRecord.h"
#include "platform/text/Codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class AppInfoTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // No file of this name is created, because the reader needs the path for its folder alone.
    QString program() const { return dir.filePath("fmzaimu"); }

    void writeIni(const QString& text, platform::TextEncoding enc = platform::TextEncoding::ShiftJis)
    {
        QFile f(dir.filePath("AppInfo.ini"));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // encodeText gives the bytes of the text without a mark, so the mark has to be put in
        // front here.
        f.write(platform::byteOrderMark(enc) + platform::encodeText(text, enc));
    }
};

TAppInfoRec defaults()
{
    TAppInfoRec d;
    SetAppInfoDefault(d);
    return d;
}

} // namespace

TEST_F(AppInfoTest, BuiltInValues)
{
    const TAppInfoRec d = defaults();
    EXPECT_EQ(d.OEM, "-");
    EXPECT_EQ(d.ComRegKey, "\\SOFTWARE\\NORVAN");
    EXPECT_EQ(d.AppTitle, QStringLiteral("Fenmor財務"));
    EXPECT_EQ(d.HomeDir, "norvan\\zezorozavez2");
    EXPECT_EQ(d.ServerTempDir, "\\zezorozavez2\\temp");
    // This and the next value are patterns, not finished names. As in printf, %.2d writes at least
    // two digits, so 7 would give fmz07cd.
    EXPECT_EQ(d.DataInitFile, "init_acc%d.fbk");
    EXPECT_EQ(d.DUvaduWriteDirFmt, "fmz%.2dcd");
    EXPECT_EQ(d.VezoruduAppTitle, QStringLiteral("Fenmor現金出納帳"));
    EXPECT_EQ(d.MenuDataCon03, QStringLiteral("通信設定"));
    EXPECT_EQ(d.DataListCnt, 120);
    EXPECT_TRUE(d.YojitsuMenuLimit);
}

TEST_F(AppInfoTest, MissingFileLeavesRecordUntouched)
{
    TAppInfoRec r;
    // A marker value: it shows that the record is not even filled with the built-in values when
    // there is no file.
    r.AppName = "keep";
    EXPECT_EQ(fnReadAppInfo(program(), r), 0);
    EXPECT_EQ(r.AppName, "keep");
}

TEST_F(AppInfoTest, EmptyOemGivesBuiltInValues)
{
    // An OEM key without a value and a file without the key count the same. The AppName in the
    // file is then ignored, and "keep" is overwritten by the built-in name, unlike with a missing
    // file.
    for (const char* text : {"[Application]\r\nOEM=\r\n[Razuz]\r\nAppName=other\r\n", "[Razuz]\r\nAppName=x\r\n"}) {
        writeIni(QString::fromLatin1(text));
        TAppInfoRec r;
        r.AppName = "keep";
        EXPECT_EQ(fnReadAppInfo(program(), r), -1) << text;
        EXPECT_EQ(r.OEM, "-");
        EXPECT_EQ(r.AppName, "fmzaimu");
    }
}

TEST_F(AppInfoTest, OnlyOemKeepsBuiltInNames)
{
    // Missing keys keep their built-in values so no path is built from an empty name.
    writeIni("[Application]\r\nOEM=UlvaronData\r\n");
    TAppInfoRec r;
    ASSERT_EQ(fnReadAppInfo(program(), r), 1);
    // The expected record is the built-in one with the OEM changed, so this test need not repeat
    // the literals of BuiltInValues.
    TAppInfoRec expected = defaults();
    expected.OEM = "UlvaronData";
    EXPECT_EQ(r.OEM, expected.OEM);
    EXPECT_EQ(r.HomeDir, expected.HomeDir);
    EXPECT_EQ(r.DataFile, expected.DataFile);
    EXPECT_EQ(r.DataDefFile, expected.DataDefFile);
    EXPECT_EQ(r.MenuDataCon, expected.MenuDataCon);
    EXPECT_EQ(r.DataListCnt, 120);
    EXPECT_EQ(r.VerMajorDiff, 0);
    EXPECT_TRUE(r.YojitsuMenuLimit);
}

TEST_F(AppInfoTest, ReadsEveryKindOfValue)
{
    // The section [razuz] and its key appname are in lower case on purpose, since names must match
    // whatever their case. The half-width katakana must come through unchanged.
    writeIni(QStringLiteral("[Application]\r\nOEM=Maker\r\nSince=2010-2025\r\nVerMajorDiff=2\r\nVerMinorDiff=x\r\n"
                            "VerTest=\r\nWebCorvikServer=corvik.example\r\nOptionBlind=1\r\n"
                            "[Company]\r\nName=ｶﾌﾞｼｷｶﾞｲｼｬ 例\r\nFAX=\r\n"
                            "[razuz]\r\nappname=fmtest\r\nHomeDir=\r\nDataFile=data.fdb\r\nDataListCnt=abc\r\n"
                            "DataInitFile=base%d.fbk\r\n"
                            "[Vezorudu]\r\nDataDir=cash\r\n"
                            "[Menu]\r\nDataCon=通信\r\n"),
             platform::TextEncoding::Utf16LE);
    TAppInfoRec r;
    ASSERT_EQ(fnReadAppInfo(program(), r), 1);
    EXPECT_EQ(r.Since, "2010-2025");
    EXPECT_EQ(r.VerMajorDiff, 2);
    // The file has "x" here, which is no number and gives 0.
    EXPECT_EQ(r.VerMinorDiff, 0);
    EXPECT_EQ(r.VerTest, "");
    EXPECT_EQ(r.WebCorvikSerever, "corvik.example");
    EXPECT_EQ(r.OptionBlind, 1);
    EXPECT_EQ(r.CompanyName, QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬ 例"));
    EXPECT_EQ(r.CompanyFAX, "");                    // an empty contact stays empty
    EXPECT_EQ(r.AppName, "fmtest");
    EXPECT_EQ(r.HomeDir, "norvan\\zezorozavez2");   // an empty folder name does not
    EXPECT_EQ(r.DataFile, "data.fdb");
    // "abc" is no number either, so the built-in 120 stands.
    EXPECT_EQ(r.DataListCnt, 120);
    EXPECT_EQ(r.DataInitFile, "base%d.fbk");
    EXPECT_EQ(r.VezoruduDataDir, "cash");
    EXPECT_EQ(r.MenuDataCon, QStringLiteral("通信"));

    // ReadAppInfoKey takes no path, yet it answers from the file read above, so fnReadAppInfo has
    // to run first. A key with an empty value, such as FAX, counts as not found.
    bool found = false;
    EXPECT_EQ(ReadAppInfoKey("Razuz", "DataFile", found), "data.fdb");
    EXPECT_TRUE(found);
    EXPECT_EQ(ReadAppInfoKey("Company", "FAX", found), "");
    EXPECT_FALSE(found);
}

TEST_F(AppInfoTest, YojitsuMenuLimit)
{
    struct Case { const char* line; bool expected; };
    // The word FALSE in capitals or small letters turns the limit off, while 0, an empty value and
    // a missing key leave it on.
    const Case cases[] = {{"YojitsuMenuLimit=FALSE", false}, {"YojitsuMenuLimit=false", false},
                          {"YojitsuMenuLimit=0", true}, {"YojitsuMenuLimit=", true}, {"", true}};
    for (const Case& c : cases) {
        writeIni(QStringLiteral("[Application]\r\nOEM=x\r\n[Menu]\r\n") + QString::fromLatin1(c.line) + "\r\n");
        TAppInfoRec r;
        ASSERT_EQ(fnReadAppInfo(program(), r), 1);
        EXPECT_EQ(r.YojitsuMenuLimit, c.expected) << c.line;
    }
}

TEST_F(AppInfoTest, ReadFailureGivesMinusTen)
{
    // A file whose reading fails with an I/O error (whatever the user's rights).
    ASSERT_TRUE(QFile::link("/proc/self/mem", dir.filePath("AppInfo.ini")));
    TAppInfoRec r;
    r.AppName = "keep";
    EXPECT_EQ(fnReadAppInfo(program(), r), -10);
    EXPECT_EQ(r.AppName, "keep");

    // A folder of that name is no file.
    QFile::remove(dir.filePath("AppInfo.ini"));
    // The link had to be removed first, because a folder cannot be made under a name still in use.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("AppInfo.ini")));
    EXPECT_EQ(fnReadAppInfo(program(), r), 0);
}

TEST_F(AppInfoTest, ApplySetsEditionNamesAndColours)
{
    // Saved here and restored at the end. The checks between are EXPECTs, which go on after a
    // failure, so the restoring lines are still reached.
    const uint8_t oldOem = OemKind;
    const TGridColors oldColors = GridColors;
    const auto oldInit = DataInitFileNames;
    const QString oldHome = HomeDirName;
    const int32_t oldCnt = DataListCnt;

    TAppInfoRec r = defaults();
    r.OEM = "UlvaronData";
    r.HomeDir = "oem\\home";
    r.DataInitFile = "oem_init%d.fbk";
    r.DataListCnt = 50;
    OemKind = 0;
    pcApplyAppInfo(r);
    EXPECT_EQ(OemKind, 1);
    EXPECT_EQ(HomeDirName, "oem\\home");
    EXPECT_EQ(DataListCnt, 50);
    // The pattern's %d is replaced by the kind that belongs to the index: 11 at index 0, 23 at
    // index 3 and 31 at index 5.
    EXPECT_EQ(DataInitFileNames[0], "oem_init11.fbk");
    EXPECT_EQ(DataInitFileNames[3], "oem_init23.fbk");
    EXPECT_EQ(DataInitFileNames[4], oldInit[4]);      // kind 24 keeps its built-in name
    EXPECT_EQ(DataInitFileNames[5], "oem_init31.fbk");
    EXPECT_EQ(GridColors.ClientColor2, 0xF2FFEE);
    EXPECT_EQ(GridColors.TotalColor, 0xD6FFC8);
    EXPECT_EQ(GridColors.ActiveColor, 0x008000);

    // A pattern without the kind would give every kind the same file: ignored.
    DataInitFileNames = oldInit;
    // Colours and edition go back to their start values, or the results of the first call would
    // hide what the second one does.
    GridColors = oldColors;
    OemKind = 0;
    // "-" is the built-in OEM and counts as none, so neither the edition nor the active colour may
    // change.
    r.OEM = "-";
    r.DataInitFile = "fixed.fbk";
    pcApplyAppInfo(r);
    EXPECT_EQ(DataInitFileNames, oldInit);
    EXPECT_EQ(OemKind, 0);
    EXPECT_EQ(GridColors.ActiveColor, oldColors.ActiveColor);

    OemKind = oldOem;
    GridColors = oldColors;
    DataInitFileNames = oldInit;
    HomeDirName = oldHome;
    DataListCnt = oldCnt;
}
