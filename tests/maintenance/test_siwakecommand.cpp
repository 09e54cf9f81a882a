// The import and export commands: the engine runs through the shared
// long-step helper (a worker thread while the progress window is shown) and
// the outcome is shown to the user afterwards.

#include "JournalFixture.h"
#include "maintenance/z5SiwakeCommand.h"
#include "maintenance/z5SiwakeIO.h"
#include "maintenance/z5SiwakeMessages.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "ui/xBackgroundWork.h"

namespace {

using journaltest::JournalTest;

QString SaleLine(const char* debit, const char* branch = "")
{
    return QStringList{"2026/04/01", "0", "1", "0", branch, "1110", debit, " ", " ", "0", "4110", "411", " ", " ", "0",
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

    // Lines of another branch are left out, the rest is imported, and the
    // user is told how many were left out.
    AddBranches();
    io.SetSCODE(QStringLiteral("01"));
    const QString mixed = WriteFile(QStringLiteral("mixed.txt"),
                                    (QStringList{QStringLiteral("山田商店"), SaleLine("111", "02"), SaleLine("111", "01"),
                                                 SaleLine("111", "02")})
                                        .join(QStringLiteral("\r\n")).toUtf8());
    EXPECT_TRUE(fnSiwakeInputCommand(nullptr, io, mixed, QStringLiteral("\t")));
    ASSERT_EQ(messages.count(), 3);
    EXPECT_EQ(messages.last().Text, SiwakeMsg::OtherBranchSkipped.arg(2));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), 3);
    AccInf.SITEN_KANRI = 0;
    io.SetSCODE(QString());

    // A file in another encoding.
    const QString utf16 = WriteFile(QStringLiteral("u16.txt"), QByteArray("\xFF\xFE\x41\x00", 4));
    EXPECT_FALSE(fnSiwakeInputCommand(nullptr, io, utf16, QStringLiteral("\t")));
    EXPECT_EQ(messages.last().Text, SiwakeMsg::WrongEncoding);

    // A file of its company line only: nothing to import, and the user is told so.
    const QString headerOnly = WriteFile(QStringLiteral("empty.txt"), QStringLiteral("山田商店\r\n").toUtf8());
    const int shown = messages.count();
    EXPECT_TRUE(fnSiwakeInputCommand(nullptr, io, headerOnly, QStringLiteral("\t")));
    ASSERT_EQ(messages.count(), shown + 1);
    EXPECT_EQ(messages.last().Text, SiwakeMsg::ImportEmpty);
    EXPECT_FALSE(ReadFile(headerOnly).contains(".Lock"));

    // A database error before any line is read (the data set's connection
    // closed): nothing entered, said so, not that lines were refused.
    dm.IBDatabaseDAT.Close();
    const QString later = WriteFile(QStringLiteral("later.txt"),
                                    (QStringList{QStringLiteral("山田商店"), SaleLine("111", "01")}).join(QStringLiteral("\r\n")).toUtf8());
    EXPECT_FALSE(fnSiwakeInputCommand(nullptr, io, later, QStringLiteral("\t")));
    EXPECT_TRUE(messages.last().Text.startsWith(SiwakeMsg::ImportNothingWritten)) << messages.last().Text.toStdString();
    OpenDataSet(ds);

    // Export.
    const QString out = QDir(dir.path()).filePath(QStringLiteral("out.txt"));
    EXPECT_TRUE(fnSiwakeOutputCommand(nullptr, io, out, QStringLiteral("\t"),
                                      {QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE TAISHAKU=1 ORDER BY SWKREC")}));
    EXPECT_EQ(io.OKCount(), 3);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_FALSE(fnSiwakeOutputCommand(nullptr, io, out, QStringLiteral("\t"), {QStringLiteral("SELECT NOSUCH FROM SIWAKE")}));
    EXPECT_EQ(messages.last().Text, SiwakeMsg::ExportFailed);
    EXPECT_FALSE(dm.IBTransactionDAT.Active());
}

// On the UI thread: the line the progress window shows, after pressing its
// cancel button (empty when no window with a cancel button is shown).
QString pressCancel()
{
    QString shown;
    fnRunOnUiThread([&shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* button = w->findChild<QPushButton*>(QStringLiteral("CancelButton"));
            if (w->objectName() != QLatin1String("xProgressForm") || !w->isVisible() || !button)
                continue;
            shown = w->findChild<QLabel*>(QStringLiteral("InfoLabel"))->text();
            button->click();
        }
    });
    return shown;
}

TEST_F(JournalTest, TheProgressWindowShowsTheCountAndItsCancelStopsTheCommand)
{
    TSiwakeTextIO io;
    io.SetIBTransaction(&dm.IBTransactionDAT);
    QStringList shown;
    io.SetProgressProc([&shown](const QString& text) {
        if (!text.isEmpty() && shown.isEmpty())
            shown << pressCancel() << text;
    });
    const QString file = WriteFile(QStringLiteral("many.txt"),
                                   (QStringList{QStringLiteral("山田商店"), SaleLine("111"), SaleLine("111"), SaleLine("111")})
                                       .join(QStringLiteral("\r\n")).toUtf8());
    EXPECT_FALSE(fnSiwakeInputCommand(nullptr, io, file, QStringLiteral("\t")));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], QStringLiteral("\"1\"") + SiwakeMsg::ImportProgress) << "the engine's line in the window";
    EXPECT_EQ(shown[1], shown[0]) << "the caller's own sink still hears it";
    EXPECT_TRUE(io.WasCancelled());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.last().Text, SiwakeMsg::ImportCancelled);
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), 0);

    // Nothing of the window stays on the object: a run without it imports all.
    shown.clear();
    io.SetProgressProc({});
    EXPECT_TRUE(fnSiwakeInputCommand(nullptr, io, file, QStringLiteral("\t")));
    EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1")), 3);

    // An export stopped the same way leaves no file.
    io.SetProgressProc([&shown](const QString& text) {
        if (!text.isEmpty() && shown.isEmpty())
            shown << pressCancel();
    });
    const QString out = QDir(dir.path()).filePath(QStringLiteral("stopped.txt"));
    EXPECT_FALSE(fnSiwakeOutputCommand(nullptr, io, out, QStringLiteral("\t"),
                                       {QStringLiteral("SELECT * FROM SIWAKE_VIEW WHERE TAISHAKU=1 ORDER BY SWKREC")}));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].isEmpty());
    EXPECT_EQ(messages.last().Text, SiwakeMsg::ExportCancelled);
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
