// The one copy of a data set's file on this computer while a second program
// (nv_db_holder, a process of its own with an engine of its own) comes now and
// then into the data set: it attaches, writes rows, commits, detaches and
// pauses. Every copy is a sound database holding a whole prefix of the
// writer's rows, or is refused with nothing left behind.

#include "common/uAccDataFileCopy.h"

#include "common/uAccRecord.h"
#include "HeldDatabase.h"
#include "platform/db/DatabaseHold.h"
#include "platform/db/IBServices.h"
#include "TempDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

using nvtest::HeldDatabase;
using nvtest::TempDatabase;

namespace {

QString firstText(const QString& database, const QString& sql)
{
    TIBDatabase db;
    db.DatabaseName = database;
    db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    db.Open();
    tr.StartTransaction();
    QString out;
    {
        TIBSQL q(&db, &tr);
        q.SQL.Add(sql);
        q.ExecQuery();
        out = q.Eof() ? QString() : q.Fields(0).AsString();
    }
    tr.Commit();
    db.Close();
    return out;
}

// The engine's full validation: the lines it reports, or the error it ends
// with (nothing for a sound database).
QStringList findings(const QString& database)
{
    QStringList out;
    try {
        for (const QString& line : platform::ValidateDatabase(platform::ServiceConnection{}, {database, true, true}))
            if (!line.trimmed().isEmpty())
                out << line.trimmed();
    } catch (const std::exception& e) {
        out << QString::fromLocal8Bit(e.what());
    }
    return out;
}

// The writer's rows: their count, and whether they are 1 to n without a gap.
std::pair<int, bool> writerPrefix(const QString& database)
{
    const QStringList r = firstText(database, QStringLiteral("SELECT COUNT(*) || ' ' || COALESCE(MIN(REC),0) || ' ' || "
                                                             "COALESCE(MAX(REC),0) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"))
                              .split(QLatin1Char(' '));
    const int n = r.value(0).toInt();
    return {n, n == 0 || (r.value(1).toInt() == 1 && r.value(2).toInt() == n)};
}

QString backupState(const QString& database)
{
    return firstText(database, QStringLiteral("SELECT MON$BACKUP_STATE FROM MON$DATABASE"));
}

class DataFileCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        SystemDef = TSystemDef{};
        source.Disconnect();
    }
    void TearDown() override { SystemDef = TSystemDef{}; }

    TempDatabase source{nvtest::DataSetVariant::Standard, QStringLiteral("fmacc2.fdb"), nvtest::PageWrites::Cached};
    QTemporaryDir copies;
};

} // namespace

// Copies taken one after another while the other program comes and goes:
// each is sound, with the writer's rows 1 to n; the source is left out of the
// engine's backup lock, without a delta file, and sound.
TEST_F(DataFileCopy, EveryCopyOfADataSetAnotherProgramVisitsIsWhole)
{
    HeldDatabase writer(source.Path(), QString(), QString(), HeldDatabase::Mode::Visit);
    int whole = 0;
    int refused = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < 60 && clock.elapsed() < 20000; ++round) {
        const QString copy = copies.filePath(QStringLiteral("%1.fdb").arg(round));
        QString error;
        bool held = false;
        if (!fnCopyDataSetFile(source.Path(), copy, &error, &held)) {
            EXPECT_TRUE(held) << error.toStdString();
            EXPECT_FALSE(QFile::exists(copy));
            ++refused;
            continue;
        }
        EXPECT_EQ(findings(copy), QStringList()) << "copy " << round << " is torn";
        const auto [rows, prefix] = writerPrefix(copy);
        EXPECT_TRUE(prefix) << "copy " << round << " holds " << rows << " rows with a gap";
        EXPECT_EQ(backupState(copy), QStringLiteral("0"));
        QFile::remove(copy);
        ++whole;
    }
    writer.release();
    EXPECT_GE(whole, 5) << refused << " refused";
    EXPECT_EQ(backupState(source.Path()), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(source.Path() + QStringLiteral(".delta")));
    EXPECT_EQ(findings(source.Path()), QStringList());
}

// A backup lock left on a data set (a copy whose program stopped in it) is
// ended before the next copy, and the copy holds what was written under it.
// A program that keeps the data set open the whole wait refuses the copy and
// nothing is left at the target. Any other file is copied byte for byte.
TEST_F(DataFileCopy, ALeftLockIsEndedAHeldSourceRefusedAndOtherFilesCopiedAsTheyAre)
{
    source.Connect();
    source.Exec(QStringLiteral("ALTER DATABASE BEGIN BACKUP"));
    source.Exec(QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('9000','鍵の後')"));
    source.Disconnect();
    ASSERT_EQ(backupState(source.Path()), QStringLiteral("1"));
    const QString copy = copies.filePath(QStringLiteral("copy.fdb"));
    QString error;
    ASSERT_TRUE(fnCopyDataSetFile(source.Path(), copy, &error)) << error.toStdString();
    EXPECT_EQ(findings(copy), QStringList());
    EXPECT_EQ(firstText(copy, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='9000'")), QStringLiteral("鍵の後"));
    EXPECT_EQ(backupState(source.Path()), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(source.Path() + QStringLiteral(".delta")));

    QFile::remove(copy);
    {
        HeldDatabase holder(source.Path());
        bool held = false;
        EXPECT_FALSE(fnCopyDataSetFile(source.Path(), copy, &error, &held));
        EXPECT_TRUE(held) << error.toStdString();
        EXPECT_FALSE(QFile::exists(copy));
    }
    EXPECT_EQ(backupState(source.Path()), QStringLiteral("0"));

    const QString text = copies.filePath(QStringLiteral("fmacc2.ini"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[DATASTS]\r\nSTATUS=1\r\n");
    f.close();
    ASSERT_TRUE(fnCopyDataSetFile(text, copies.filePath(QStringLiteral("copied.ini")), &error)) << error.toStdString();
    QFile c(copies.filePath(QStringLiteral("copied.ini")));
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("[DATASTS]\r\nSTATUS=1\r\n"));
}

// A copy of a data set shut down (by hand, with no run of this program behind
// it, or held by a run) comes out online under its own name, with every row:
// no copy is ever left shut. The source is left shut as it was.
TEST_F(DataFileCopy, TheCopyOfAShutDataSetIsOnlineAndTheSourceStaysShut)
{
    source.Connect();
    source.Exec(QStringLiteral("INSERT INTO KAMOKUMST(KCODE,KNAME) VALUES('9100','停止前')"));
    source.Disconnect();
    const QStringList params{QStringLiteral("user_name=SYSDBA")};
    const struct {
        const char* how;
        std::function<std::shared_ptr<void>()> shut;
    } cases[] = {
        {"shut down by hand",
         [&]() -> std::shared_ptr<void> {
             platform::ShutdownDatabaseFull(platform::ServiceConnection{}, source.Path());
             return nullptr;
         }},
        {"held by a run",
         [&] {
             auto hold = std::make_shared<platform::DatabaseHold>();
             EXPECT_EQ(hold->Take(source.Path(), params), platform::DatabaseHold::Outcome::Held);
             return hold;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const QString copy = copies.filePath(QStringLiteral("copy.fdb"));
        QFile::remove(copy);
        const std::shared_ptr<void> shut = c.shut();
        ASSERT_THROW(firstText(source.Path(), QStringLiteral("SELECT 1 FROM RDB$DATABASE")), std::exception);
        QString error;
        ASSERT_TRUE(fnCopyDataSetFile(source.Path(), copy, &error)) << error.toStdString();
        EXPECT_NO_THROW(EXPECT_EQ(firstText(copy, QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='9100'")),
                                  QStringLiteral("停止前")));
        EXPECT_EQ(findings(copy), QStringList());
        EXPECT_THROW(firstText(source.Path(), QStringLiteral("SELECT 1 FROM RDB$DATABASE")), std::exception)
            << "the source was brought online";
        if (!shut)
            platform::BringDatabaseOnline(platform::ServiceConnection{}, source.Path());
    }
    EXPECT_EQ(firstText(source.Path(), QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='9100'")), QStringLiteral("停止前"));
}
