// The import and export commands: the engine runs through the shared
// long-step helper (a worker thread while the progress window is shown) and
// the outcome is shown to the user afterwards.

#include "JournalFixture.h"
#include "z5SiwakeCommand.h"
#include "z5SiwakeIO.h"
#include "z5SiwakeMessages.h"

namespace {

using journaltest::JournalTest;

QString SaleLine(const char* debit)
{
    return QStringList{"2026/04/01", "0", "1", "0", "", "1110", debit, " ", " ", "0", "4110", "411", " ", " ", "0",
                       "11000", "0", "0", "1", "0", "0", "\"店頭売上\"", "\"\"", "0", "0", "\"\"", "\"\"", "\"0\"", "",
                       "2026/04/01"}
        .join(QLatin1Char('\t'));
}

TEST_F(JournalTest, CommandsRunThroughTheProgressHelperAndReport)
{
    TSiwakeTextIO io;
    io.SetIBTransaction(&dm.IBTransactionDAT);
    const QString good = WriteFile(QStringLiteral("good.txt"),
                                   (QStringList{QStringLiteral("山田商店"), SaleLine("111"), SaleLine("111")})
                                       .join(QStringLiteral("\r\n")).toUtf8());
    EXPECT_TRUE(fnSiwakeInputCommand(nullptr, io, good, QStringLiteral("\t")));
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), 2);

    // A second run of the same file is refused as already imported.
    EXPECT_FALSE(fnSiwakeInputCommand(nullptr, io, good, QStringLiteral("\t")));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, SiwakeMsg::ImportLocked);

    // Rejected lines are listed with their numbers; nothing is written.
    const QString bad = WriteFile(QStringLiteral("bad.txt"),
                                  (QStringList{QStringLiteral("山田商店"), SaleLine("111"), SaleLine("199")})
                                      .join(QStringLiteral("\r\n")).toUtf8());
    EXPECT_FALSE(fnSiwakeInputCommand(nullptr, io, bad, QStringLiteral("\t")));
    ASSERT_EQ(messages.count(), 2);
    EXPECT_TRUE(messages.last().Text.startsWith(SiwakeMsg::ImportRolledBack));
    EXPECT_TRUE(messages.last().Text.contains(QStringLiteral("2行目 E-11:借方の科目コードの設定が不正です。")));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), 2);

    // A file in another encoding.
    const QString utf16 = WriteFile(QStringLiteral("u16.txt"), QByteArray("\xFF\xFE\x41\x00", 4));
    EXPECT_FALSE(fnSiwakeInputCommand(nullptr, io, utf16, QStringLiteral("\t")));
    EXPECT_EQ(messages.last().Text, SiwakeMsg::WrongEncoding);

    // Export.
    const QString out = QDir(dir.path()).filePath(QStringLiteral("out.txt"));
    EXPECT_TRUE(fnSiwakeOutputCommand(nullptr, io, out, QStringLiteral("\t"),
                                      {QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE TAISHAKU=1 ORDER BY SWKREC")}));
    EXPECT_EQ(io.OKCount(), 2);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_FALSE(fnSiwakeOutputCommand(nullptr, io, out, QStringLiteral("\t"), {QStringLiteral("SELECT NOSUCH FROM SIWAKE")}));
    EXPECT_EQ(messages.last().Text, SiwakeMsg::ExportFailed);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

} // namespace
