// The database schemas of sql/, their server routines, the nvudr file
// routines and the creation of databases from the scripts.

#include "platform/db/DbCreate.h"
#include "platform/db/IBError.h"
#include "ScopedRestore.h"
#include "TempDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

using nvtest::SqlParams;
using nvtest::TempDatabase;
using platform::DbKind;

namespace {

// Collects TABLE.COLUMN names of the user relations, views among them, since RDB$RELATIONS lists
// both. TRIM takes off the blanks that pad the system names; with them no comparison would match.
// The guard is not committed: the read changes nothing, and a transaction it started itself is
// rolled back when it goes.
std::set<QString> relationFields(TempDatabase& db)
{
    std::set<QString> out;
    platform::OwnTransaction own(db.Transaction());
    TIBSQL sql(&db.Database(), &db.Transaction());
    sql.SQL.SetText(QStringLiteral(
        "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
        "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
    // ExecQuery already stands on the first row, so Eof is tested before the first Next and an
    // empty result gives an empty set.
    for (sql.ExecQuery(); !sql.Eof(); sql.Next())
        out.insert(sql.Fields(0).AsString());
    return out;
}

// Puts procedures, functions and generators into one set, so a name found there does not tell
// which of the three it is. An expected list can then mix them, as F_DOUBLEABS (a function) and
// OPINF_DELETE (a procedure) do.
std::set<QString> routines(TempDatabase& db)
{
    std::set<QString> out;
    platform::OwnTransaction own(db.Transaction());
    TIBSQL sql(&db.Database(), &db.Transaction());
    sql.SQL.SetText(QStringLiteral(
        "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "UNION ALL SELECT TRIM(RDB$FUNCTION_NAME) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
        "UNION ALL SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    for (sql.ExecQuery(); !sql.Eof(); sql.Next())
        out.insert(sql.Fields(0).AsString());
    return out;
}

// isql-fb is tried first because plain isql is also the name of the unixODBC tool. The result is
// empty when neither is found.
QString isqlProgram()
{
    const QString p = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    return p.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("isql")) : p;
}

} // namespace

// ---------------------------------------------------------------------------
// Splitting scripts

TEST(SplitSqlScript, TerminatorsInsideLiteralsCommentsAndSetTerm)
{
    // Each piece hides a terminator where it must not count: in both kinds of comment, in a
    // literal with a doubled quote, in a q'{...}' literal, in a quoted identifier and in a
    // procedure body under another terminator.
    const QString script = QStringLiteral(
        "-- a comment; with a terminator\n"
        "CREATE TABLE T (A VARCHAR(10) DEFAULT 'x;y');\n"
        "/* block; comment */ INSERT INTO T VALUES ('it''s; fine');\n"
        "INSERT INTO T VALUES (q'{a;'b}');\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS BEGIN\n  INSERT INTO \"T;\" VALUES (1);\nEND^\n"
        "SET TERM ; ^\n"
        "COMMIT;\n"
        "-- trailing comment without terminator\n");
    const auto s = platform::SplitSqlScript(script);
    // Five statements remain: the two SET TERM lines steer the splitter and are not returned, and
    // a comment after the last terminator is neither a statement nor an error.
    ASSERT_EQ(s.size(), 5u);
    EXPECT_EQ(s[0].text, QStringLiteral("CREATE TABLE T (A VARCHAR(10) DEFAULT 'x;y')"));
    EXPECT_EQ(s[0].line, 2);
    EXPECT_EQ(s[1].text, QStringLiteral("INSERT INTO T VALUES ('it''s; fine')"));
    EXPECT_EQ(s[1].line, 3);
    // The quote before b does not close this literal; }' does. Ending it early would make the rest
    // of the script look like an open string.
    EXPECT_EQ(s[2].text, QStringLiteral("INSERT INTO T VALUES (q'{a;'b}')"));
    EXPECT_EQ(s[3].text, QStringLiteral("CREATE PROCEDURE P AS BEGIN\n  INSERT INTO \"T;\" VALUES (1);\nEND"));
    EXPECT_EQ(s[3].line, 6);
    EXPECT_EQ(s[4].text, QStringLiteral("COMMIT"));
}

// A script is split whole or not at all. Creation relies on this to refuse a bad script before it
// makes a database file.
TEST(SplitSqlScript, RefusesWhatItCannotRunFaithfully)
{
    const QString bad[] = {
        QStringLiteral("CREATE TABLE T (A INTEGER)"),             // no terminator
        QStringLiteral("INSERT INTO T VALUES ('open;\n"),          // literal not closed
        QStringLiteral("/* comment not closed;\n"),
        QStringLiteral("SET SQL DIALECT 3;\nCREATE TABLE T (A INTEGER);"),  // tool command
        QStringLiteral("SET TERM ^ ;\nCREATE PROCEDURE P AS BEGIN END;\n"),  // ";" no longer ends
    };
    for (const QString& text : bad)
        EXPECT_THROW(platform::SplitSqlScript(text), EIBError) << text.toStdString();
}

// ---------------------------------------------------------------------------
// Schemas

TEST(Schema, EveryKindHasItsTablesColumnsAndRoutines)
{
    // What a new database of one kind must contain at least; names beyond these lists do not fail
    // the test.
    struct Expect {
        DbKind kind;
        QStringList fields;
        QStringList routines;
    };
    const Expect cases[] = {
        {DbKind::System,
         {"OPERATOR.PASWORD", "OPERATOR.MYNUMBER_ADM", "OPERATOR.SHONIN", "LOGONUSERLIST.OPCODE", "SYSDEF.DATADIR",
          "SYSDEF.COLHEADERGRADCOLOR2", "SYSDEF.RESERVE5", "SYSDEF.SSTR", "SYSREG.STEXT", "SYSTEMINI.RESERVE5",
          "USERCODE.CODETYPE", "FORMRSIZE.DEFWIDTH", "JOBCONTROL.MENUNO", "JOBCONTROL2.PROC_OPTION",
          "GENGO.YEAROFFSET", "VERSION.MINOR2", "STYLECOLOR.NETCOLOR2", "DATALIST.READ_ONLY", "DATALIST.PASNAME",
          "DATALIST_EX.DATAPLACEREC", "CHILD_DATALIST.ROWNO", "SERVERDATALIST.DRIVELETTER",
          "CHILD_SERVERDATALIST.ROWNO"},
         {"LOGONUSERTEST", "SP_SETEVENT", "LONGTOSHORTFILENAME", "FILEOPERATION", "DIRECTORYTEST"}},
        {DbKind::DataSet,
         {"ACCDEF1.XSTR", "ACCDEF1.KURIKOSI2", "ACCDEF1.CLOUD_TIME", "ACCDEF1.NEW_TAX_RATE5", "ACCDEF1.ZZKISHU",
          "ACCDEF2.KNAME", "ACCVERSION.MINOR2", "ACCTOTALNAME.PLUSNAME", "TAXMST.TAX_NAME2", "BUMONMST.BCODE",
          "SISETUMST.SIWAKECOUNT", "SISETUMST.TL_JIGYOU", "OPDEFSISETU.SCODE", "OPLICENSE.SCODE", "SIWAKE.R_HCODE",
          "SIWAKE2.LINKKEY", "KAKOSIWAKE2.MNUM", "SIWAKE_VIEW.SHONIN_HIZUKE", "KAKOSIWAKE1_VIEW.LINKKUB",
          "KAMOKU_SZ.KISHU_NUKI", "KAMOKU_MS.KAS_NUK", "KAKOZAN.NUKIZAN_16", "KAMOKUMST.RTIME", "HOJOMST.RTIME",
          "KS_SISAN.KCODE", "SISETREG.RTEXT", "TUSIN_ID.PASWORD", "OPINF.OPENTIME", "ACCREG.ATEXT",
          "ACCREG_BLOB_BINARY.FVALUE", "MSD_HOUKOKU.MDTEXT1", "MYNUMBER_LOG.FCOMMENT"},
         {"F_DOUBLEABS", "OPINF_DELETE"}},
        {DbKind::FileMan, {"FILETRANS.CONTENT_ID", "FILETRANS.CONTENT"}, {"SP_FILETOBLOB", "SP_BLOBTOFILE"}},
    };
    for (const Expect& e : cases) {
        // A database of its own for each kind, so a table of one kind cannot hide its absence in
        // another.
        TempDatabase db(e.kind);
        const auto fields = relationFields(db);
        for (const QString& f : e.fields)
            EXPECT_TRUE(fields.count(f)) << f.toStdString();
        const auto r = routines(db);
        for (const QString& name : e.routines)
            EXPECT_TRUE(r.count(name)) << name.toStdString();
    }
}

TEST(Schema, SeededRows)
{
    TempDatabase sys(DbKind::System);
    EXPECT_EQ(sys.Count(QStringLiteral("USERCODE")), 20);
    // The same 20 with the range added shows that no seeded row is numbered outside 1 to 20.
    EXPECT_EQ(sys.Count(QStringLiteral("USERCODE"), QStringLiteral("WHERE RECNO BETWEEN 1 AND 20")), 20);
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM VERSION")),
              QStringLiteral("17.0.0"));
    // The era with the largest YEAROFFSET is the newest one.
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT FIRST 1 GNAME FROM GENGO ORDER BY YEAROFFSET DESC")),
              QStringLiteral("令和"));
    EXPECT_EQ(sys.ScalarText(QStringLiteral("SELECT GSIGN || STARTDATE FROM GENGO WHERE GNAME = '明治'")),
              QStringLiteral("M1868-09-08"));
    // YEAROFFSET has to be the year the era starts in, for example 1868 for the era starting on
    // 1868-09-08. Rows that break this are counted, so 0 is the good answer.
    EXPECT_EQ(sys.Count(QStringLiteral("GENGO"), QStringLiteral("WHERE EXTRACT(YEAR FROM STARTDATE) <> YEAROFFSET")), 0);

    TempDatabase ds(DbKind::DataSet);
    EXPECT_EQ(ds.Count(QStringLiteral("ACCDEF1"), QStringLiteral("WHERE REC = 1")), 1);
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 FROM ACCVERSION WHERE REC = 1")),
              QStringLiteral("17.0.0"));
}

TEST(Schema, AmountsKeepFourDecimalsAndTextIsUtf8)
{
    TempDatabase ds(DbKind::DataSet);
    // Eighteen digits are more than a double keeps. The server turns the stored amount into text
    // itself, so the comparison below sees its digits without a conversion on the way back.
    const Currency big = Currency::fromRaw(-123456789012345678LL);   // -12,345,678,901,234.5678
    ds.Insert(QStringLiteral("KAMOKU_MS"), {{"KCODE", "1000"}, {"MNUM", 1}, {"KAR_NUK", big}});
    // The key begins with a full-width number sign and the text holds a character outside the
    // basic plane and a half-width one. The key is also bound as a parameter in the query below,
    // which has to match it unchanged.
    ds.Insert(QStringLiteral("ACCREG"), {{"AGROUP", "基本設定"}, {"ACODE", "＃USE"}, {"ATYPE", "整数"}, {"ATEXT", "𠮷ｱ"}});
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT CAST(KAR_NUK AS VARCHAR(30)) FROM KAMOKU_MS")),
              QStringLiteral("-12345678901234.5678"));
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE = :K"), {{"K", "＃USE"}}),
              QStringLiteral("𠮷ｱ"));
}

TEST(Schema, OptionalDefinitionColumnsCanBeDroppedForOldLayouts)
{
    TempDatabase ds(DbKind::DataSet);
    // The columns an older layout may lack. The checks after the drop show that a neighbour not
    // listed here, SDAI_HASUU2, and the seeded row both survive.
    const QStringList optional = {"KESSAN_KIKAN", "CASHFLOW_KIKAN1", "CASHFLOW_KIKAN2", "SDAI_HASUU3", "GENKA_HWORD6",
                                  "WEB_HOLDER", "KURIKOSI1", "KURIKOSI2", "CLOUD_LINE", "CLOUD_TIME", "READ_ONLY"};
    ds.DropColumns(QStringLiteral("ACCDEF1"), optional);
    const auto fields = relationFields(ds);
    for (const QString& c : optional)
        EXPECT_FALSE(fields.count(QStringLiteral("ACCDEF1.") + c)) << c.toStdString();
    EXPECT_TRUE(fields.count(QStringLiteral("ACCDEF1.SDAI_HASUU2")));
    EXPECT_EQ(ds.Count(QStringLiteral("ACCDEF1")), 1);
}

// exitCode is -1 when the tool did not start, did not finish in time or crashed. errors then holds
// the reason, or else what the tool wrote to standard error.
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

// A tool started with the build's Firebird root and `input` on its standard
// input; finish() waits for it.
class Tool {
public:
    // Waits for the start but not for the end, so several tools can be under way at once. A failed
    // start is kept in m_errors and reported by finish(), since a constructor has no result to
    // return.
    Tool(const QString& program, const QStringList& args, const QString& input = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD"), nvtest::FirebirdRoot());
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
        m_started = m_process.waitForStarted();
        if (m_started) {
            m_process.write(input.toUtf8());
            // Closing the channel lets the tool see the end of its input once everything has been
            // written. Without it a tool reading standard input would wait for more until the time
            // limit.
            m_process.closeWriteChannel();
        } else {
            m_errors = program + QStringLiteral(" did not start");
        }
    }
    // Blocks for at most two minutes (120000 ms). It takes the error output out of the process, so
    // a second call would find it empty.
    ToolRun finish()
    {
        if (!m_started)
            return {-1, m_errors};
        // After a timeout the process still runs; the destructor of QProcess ends it when the Tool
        // goes.
        if (!m_process.waitForFinished(120000))
            return {-1, m_process.program() + QStringLiteral(" did not finish")};
        // The exit code means nothing after a crash, so -1 takes its place and cannot pass for
        // success.
        return {m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1,
                QString::fromUtf8(m_process.readAllStandardError())};
    }

private:
    QProcess m_process;
    bool m_started = false;
    QString m_errors;
};

// Runs one tool to its end for each argument list, all at once (each on a
// database of its own).
std::vector<ToolRun> runTools(const QString& program, const std::vector<std::pair<QStringList, QString>>& runs)
{
    // The tools are held by pointer because a QProcess can be neither copied nor moved.
    std::vector<std::unique_ptr<Tool>> tools;
    for (const auto& [args, input] : runs)
        tools.push_back(std::make_unique<Tool>(program, args, input));
    std::vector<ToolRun> done;
    // Waiting is a loop of its own: finishing each tool right after its start would run them one
    // after another. Results come in the order of runs, so the caller can match them to its own
    // list by index.
    for (auto& t : tools)
        done.push_back(t->finish());
    return done;
}

// Every script also applies with the interactive tool, and gives the same
// columns as the library call. The three kinds are separate databases: their
// tools run side by side.
TEST(Schema, ScriptsApplyWithIsqlAsWithTheLibrary)
{
    // A missing tool fails the test and does not skip it.
    const QString isql = isqlProgram();
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    ASSERT_FALSE(isql.isEmpty()) << "isql-fb not found";
    ASSERT_FALSE(gfix.isEmpty()) << "gfix not found";
    const std::vector<DbKind> kinds{DbKind::System, DbKind::DataSet, DbKind::FileMan};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList user = {QStringLiteral("-user"), QStringLiteral("SYSDBA")};
    std::vector<QString> paths;
    // These lists and paths are filled in the order of kinds and share its index, which the checks
    // below rely on.
    std::vector<std::pair<QStringList, QString>> creates, asyncWrites, scripts;
    for (DbKind kind : kinds) {
        const QString path = dir.filePath(platform::DbKindFolder(kind) + QStringLiteral("-isql.fdb"));
        paths.push_back(path);
        // isql gets no database name here, because the file does not exist yet; the statement on
        // its standard input creates it.
        creates.emplace_back(QStringList{QStringLiteral("-q")} + user,
                             QStringLiteral("CREATE DATABASE '%1' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8;\n").arg(path));
        // Writes need not reach the disk for this check (it runs much faster).
        asyncWrites.emplace_back(user + QStringList{QStringLiteral("-write"), QStringLiteral("async"), path}, QString());
        // BAIL stops at the first error, so that later statements do not bury it. AUTODDL commits
        // each definition, so the statements after it can use the new table.
        QString input = QStringLiteral("SET BAIL ON;\nSET AUTODDL ON;\n");
        // The files are read in the order SqlScriptFiles gives them, so both ways of building run
        // the same sequence.
        for (const QString& f : platform::SqlScriptFiles(nvtest::SqlRoot() + QLatin1Char('/') + platform::DbKindFolder(kind)))
            input += QStringLiteral("INPUT '%1';\n").arg(f);
        // AUTODDL commits definitions but not inserted rows, so the seeded rows need this COMMIT.
        input += QStringLiteral("COMMIT;\n");
        scripts.emplace_back(QStringList{QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8")} + user + QStringList{path},
                             input);
    }
    // All databases must exist before gfix changes them, and gfix must be done before the scripts
    // open them. Each runTools call therefore ends before the next begins.
    for (const ToolRun& r : runTools(isql, creates))
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    for (const ToolRun& r : runTools(gfix, asyncWrites))
        ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const std::vector<ToolRun> applied = runTools(isql, scripts);

    for (size_t i = 0; i < kinds.size(); ++i) {
        const DbKind kind = kinds[i];
        SCOPED_TRACE(platform::DbKindFolder(kind).toStdString());
        EXPECT_EQ(applied[i].exitCode, 0) << applied[i].errors.toStdString();
        // The error output is searched as well, so a failed statement is noticed even when the
        // exit code is 0.
        EXPECT_FALSE(applied[i].errors.contains(QLatin1String("Statement failed"))) << applied[i].errors.toStdString();

        // The same file seen through the access layer, against the library's build.
        TempDatabase lib(kind);
        TIBDatabase viaIsql;
        viaIsql.DatabaseName = paths[i];
        viaIsql.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
        TIBTransaction tr(&viaIsql);
        viaIsql.Open();
        // The query repeats the one in relationFields, which takes a TempDatabase and cannot read
        // this file. The two must stay alike, or the sets would differ because of the query and
        // not of the schema.
        std::set<QString> isqlFields;
        {
            // The inner block ends the statement and its transaction before the database is
            // closed.
            TIBSQL sql(&viaIsql, &tr);
            tr.StartTransaction();
            sql.SQL.SetText(QStringLiteral(
                "SELECT TRIM(RF.RDB$RELATION_NAME) || '.' || TRIM(RF.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RF "
                "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = RF.RDB$RELATION_NAME "
                "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0"));
            for (sql.ExecQuery(); !sql.Eof(); sql.Next())
                isqlFields.insert(sql.Fields(0).AsString());
            sql.Close();
            tr.Commit();
        }
        viaIsql.Close();
        // Equal sets mean that a column missing on either side fails the test. Names are compared
        // here, not types.
        EXPECT_EQ(isqlFields, relationFields(lib));
    }
}

// ---------------------------------------------------------------------------
// PSQL routines

class LogonUserTest : public ::testing::Test {
protected:
    // The tests use two operators of group 10000: 12 with level 5 and 13 with level 9 and an empty
    // password. googletest builds a new fixture for each test, so logons recorded by one do not
    // reach the next.
    void SetUp() override
    {
        db.Insert(QStringLiteral("OPERATOR"), {{"GROUPID", 10000}, {"OPCODE", 12}, {"OPNAME", "山田"},
                                               {"JOBLEVEL", 5}, {"PASWORD", "1234"}});
        db.Insert(QStringLiteral("OPERATOR"), {{"GROUPID", 10000}, {"OPCODE", 13}, {"OPNAME", "鈴木"},
                                               {"JOBLEVEL", 9}, {"PASWORD", ""}});
    }

    // num is the verdict, as the cases below show it: 0 accepted, 1 accepted in place of a logon
    // from the same computer, -1 refused, -3 already logged on from another computer.
    struct Answer {
        int num, logincode, joblevel;
    };
    // Makes one logon attempt in a transaction of its own. The procedure is selected from like a
    // table and must answer with exactly one row, also when it refuses.
    Answer logon(const char* pc, int group, int code, const char* password)
    {
        platform::OwnTransaction own(db.Transaction());
        TIBSQL sql(&db.Database(), &db.Transaction());
        sql.SQL.SetText(QStringLiteral(
            "SELECT NUM,LOGINCODE,JOBLEVEL FROM LOGONUSERTEST(:PCNAME,:GROUPID,:OPCODE,:APPVERSION,:PASWORD)"));
        nvtest::BindParams(sql, {{"PCNAME", pc}, {"GROUPID", group}, {"OPCODE", code}, {"APPVERSION", 2},
                                 {"PASWORD", password}});
        sql.ExecQuery();
        EXPECT_FALSE(sql.Eof());
        // The values are copied before Next leaves the row.
        Answer a{sql.FieldByName("NUM").AsInteger(), sql.FieldByName("LOGINCODE").AsInteger(),
                 sql.FieldByName("JOBLEVEL").AsInteger()};
        sql.Next();
        EXPECT_TRUE(sql.Eof()) << "one row only";
        sql.Close();
        // The procedure records an accepted logon. Without this commit the guard would roll it
        // back, and the next attempt would not find the operator logged on.
        own.Commit();
        return a;
    }

    TempDatabase db{DbKind::System};
};

TEST_F(LogonUserTest, AnswersByOperatorPasswordAndLogonState)
{
    struct Case {
        const char* pc;
        int group, code;
        const char* password;
        int num, logincode, joblevel;
    };
    // The order counts, since all cases run on one database. The first accepted logon of operator
    // 12 from PC1 is what turns PC2 away with -3 and lets pc1 replace it with 1. A refused attempt
    // still returns the code that was typed, with level 0.
    const Case cases[] = {
        {"PC1", 10000, 12, "9999", -1, 12, 0},   // wrong password
        {"PC1", 10000, 12, "1234 ", -1, 12, 0},  // a trailing blank is a different password
        {"PC1", 10000, 14, "1234", -1, 14, 0},   // unknown operator
        {"PC1", 20000, 12, "1234", -1, 12, 0},   // other group
        {"PC1", 10000, 12, "1234", 0, 12, 5},    // accepted, logon recorded
        {"PC2", 10000, 12, "1234", -3, 12, 0},   // logged on from PC1
        {"pc1", 10000, 12, "1234", 1, 12, 5},    // same computer again: replaces its logon
        {"PC2", 10000, 13, "", 0, 13, 9},        // empty password stored and typed
        {"PC2", 10000, 12, "", -1, 12, 0},
    };
    for (const Case& c : cases) {
        const Answer a = logon(c.pc, c.group, c.code, c.password);
        EXPECT_EQ(a.num, c.num) << c.pc << " " << c.code << " '" << c.password << "'";
        EXPECT_EQ(a.logincode, c.logincode) << c.code;
        EXPECT_EQ(a.joblevel, c.joblevel) << c.code;
    }
    // One row for operator 12 and one for operator 13: the logon from pc1 replaced that from PC1
    // and did not add a row.
    EXPECT_EQ(db.Count(QStringLiteral("LOGONUSERLIST")), 2);
    // The code stored is group times 10000 plus operator: 10000 * 10000 + 12 = 100000012.
    EXPECT_EQ(db.ScalarText(QStringLiteral("SELECT PCNAME FROM LOGONUSERLIST WHERE OPCODE = 100000012")),
              QStringLiteral("pc1"));

    // The shutdown deletes the logon; another computer may log on then.
    db.Exec(QStringLiteral("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE"), {{"OPCODE", 100000012}});
    // The same attempt gave -3 while the logon of the other computer was there.
    EXPECT_EQ(logon("PC2", 10000, 12, "1234").num, 0);
}

TEST_F(LogonUserTest, ComposedCodeThatDoesNotFitIsRefused)
{
    // 300000 * 10000 + 12 is 3,000,000,012, above the largest 32-bit integer 2,147,483,647. The
    // procedure answers -1 like any refusal, raises no error and records no logon.
    db.Insert(QStringLiteral("OPERATOR"), {{"GROUPID", 300000}, {"OPCODE", 12}, {"PASWORD", "x"}});
    EXPECT_EQ(logon("PC1", 300000, 12, "x").num, -1);
    EXPECT_EQ(db.Count(QStringLiteral("LOGONUSERLIST")), 0);
}

TEST(SystemRoutines, EventsShortNamesAndFormSizes)
{
    TempDatabase db(DbKind::System);
    // The two events differ in their text: one has characters beyond ASCII, the other is null and
    // reads back as an empty string.
    db.Exec(QStringLiteral("EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO,:OPCODE,:TXT)"),
            {{"EVENTNO", 7}, {"OPCODE", 100000012}, {"TXT", "ログイン"}});
    db.Exec(QStringLiteral("EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO,:OPCODE,:TXT)"),
            {{"EVENTNO", 8}, {"OPCODE", 100000012}, {"TXT", nvtest::Null{}}});
    EXPECT_EQ(db.ScalarText(QStringLiteral("SELECT TXT FROM EVENTLOG WHERE EVENTNO = 7 AND OPCODE = 100000012")),
              QStringLiteral("ログイン"));
    EXPECT_EQ(db.ScalarText(QStringLiteral("SELECT TXT FROM EVENTLOG WHERE EVENTNO = 8")), QString());

    // A path with a blank and Japanese folder names comes back as it went in, so callers can go on
    // using the result as a file name.
    const QString longName = QStringLiteral("/srv/データ 置き場/長い名前のフォルダ/fmacc2.fdb");
    EXPECT_EQ(db.ScalarText(QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"), {{"LONGNAME", longName}}),
              longName);

    // A second insert for the same operator and form replaces the first row.
    const QString insert = QStringLiteral("INSERT INTO FORMRSIZE VALUES(:OPCODE ,:FNAME,:TOP,:LEFT,:HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)");
    // Only TOP differs between the two inserts, so the 20 read below shows that the second one
    // won.
    for (int top : {10, 20})
        db.Exec(insert, {{"OPCODE", 1}, {"FNAME", "TfmMain"}, {"TOP", top}, {"LEFT", 0}, {"HEIGHT", 642},
                         {"WIDTH", 1002}, {"DEFHEIGHT", 642}, {"DEFWIDTH", 1002}});
    EXPECT_EQ(db.Count(QStringLiteral("FORMRSIZE")), 1);
    EXPECT_EQ(db.ScalarInt(QStringLiteral("SELECT FMTOP FROM FORMRSIZE")), 20);
}

TEST(DataSetRoutines, DoubleAbsIsExactOverAmounts)
{
    TempDatabase ds(DbKind::DataSet);
    // Four amounts in two rows, with both signs in each column. The first has 17 digits in raw
    // form, so rounding anywhere would show in the last decimals of the sum.
    ds.Insert(QStringLiteral("KAMOKU_MS"), {{"KCODE", "1"}, {"MNUM", 1}, {"KAR_NUK", Currency::fromRaw(-90071992547409930LL)},
                                            {"KAS_NUK", Currency::fromRaw(1)}});
    ds.Insert(QStringLiteral("KAMOKU_MS"), {{"KCODE", "2"}, {"MNUM", 1}, {"KAR_NUK", Currency::fromRaw(3)},
                                            {"KAS_NUK", Currency::fromRaw(-4)}});
    // 9,007,199,254,740.9930 + 0.0001 + 0.0003 + 0.0004: beyond what a double holds exactly.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT CAST(SUM(F_Doubleabs(KAR_NUK)+F_Doubleabs(KAS_NUK)) AS VARCHAR(30)) "
                                           "FROM KAMOKU_MS WHERE (MNUM>=1 AND MNUM<=19)")),
              QStringLiteral("9007199254740.9938"));
    // Null stays null and does not become 0, which matters in sums that add the results of two
    // columns.
    EXPECT_EQ(ds.ScalarInt(QStringLiteral("SELECT CASE WHEN F_DOUBLEABS(NULL) IS NULL THEN 1 ELSE 0 END FROM RDB$DATABASE")), 1);
}

TEST(DataSetRoutines, OpinfDeleteEndsTheHistoryOfOneDialog)
{
    TempDatabase ds(DbKind::DataSet);
    // Two entries of the same operator and computer, so the job name is the one thing that tells
    // the procedure which to end.
    for (const char* job : {"翌年度更新", "繰越残高調整"})
        ds.Exec(QStringLiteral("INSERT INTO OPINF(OPCODE,JOBNAME,PCNAME,OPENTIME) VALUES(:OPCODE,:JOBNAME,:PCNAME,:OPENTIME)"),
                {{"OPCODE", 100000012}, {"JOBNAME", job}, {"PCNAME", "PC1"}, {"OPENTIME", TDateTime::now()}});
    ds.Exec(QStringLiteral("EXECUTE PROCEDURE OPINF_DELETE(:OPCODE,:JOBNAME,:STATE)"),
            {{"OPCODE", 100000012}, {"JOBNAME", "翌年度更新"}, {"STATE", "正常終了"}});
    EXPECT_EQ(ds.Count(QStringLiteral("OPINF")), 1);
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT JOBNAME FROM OPINF")), QStringLiteral("繰越残高調整"));
    // The computer's name was not passed to the procedure: it comes from the row that was removed,
    // which shows that the entry moved into the log together with its data.
    EXPECT_EQ(ds.ScalarText(QStringLiteral("SELECT JOBNAME || '/' || STATE || '/' || PCNAME FROM OPINF_LOG")),
              QStringLiteral("翌年度更新/正常終了/PC1"));
}

// ---------------------------------------------------------------------------
// File routines of the nvudr module

class FileRoutines : public ::testing::Test {
protected:
    // Builds one file inside the data root, one outside, and a link inside that leads out. The
    // refusal cases below are made from these three.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid() && outside.isValid());
        // The temporary folder may itself be reached through a link. The canonical path rules that
        // out, so that paths meant to be inside do not look like an escape to the routines.
        rootPath = QFileInfo(root.path()).canonicalFilePath();
        dataRoot.Set(rootPath.toUtf8());
        QDir(rootPath).mkpath(QStringLiteral("データ/0001"));
        write(rootPath + QStringLiteral("/データ/0001/fmacc2.fdb"), "data");
        write(outside.path() + QStringLiteral("/secret.txt"), "secret");
        QFile::link(outside.path(), rootPath + QStringLiteral("/escape"));
    }

    // A failed ASSERT in here ends this helper, not the test that called it. The file is closed
    // when f goes, so its content is on disk before a routine looks at it.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Returns the routine's answer: 1 for yes or done, 0 for no, failed or refused alike. Because
    // 0 does not tell these apart, the tests also look at the files themselves. p2 matters for the
    // copy and stays empty for the modes with one path.
    int fileOp(const QString& mode, const QString& p1, const QString& p2 = QString())
    {
        return static_cast<int>(db.ScalarInt(QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"),
                                             {{"MODE", mode}, {"FILEPATH1", p1}, {"FILEPATH2", p2}}));
    }
    int dirOp(const QString& mode, const QString& p1)
    {
        return static_cast<int>(db.ScalarInt(QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)"),
                                             {{"MODE", mode}, {"FILEPATH1", p1}}));
    }

    QTemporaryDir root;
    QTemporaryDir outside;
    QString rootPath;
    // Declared before db, so the variable's holder is built before the database and outlives it.
    nvtest::ScopedEnv dataRoot{"NV_UDR_DATA_ROOT", std::nullopt};
    TempDatabase db{DbKind::System};
};

TEST_F(FileRoutines, WorkInsideTheDataRoot)
{
    const QString data = rootPath + QStringLiteral("/データ/0001/fmacc2.fdb");
    const QString copy = rootPath + QStringLiteral("/データ/0002/fmacc2.fdb");
    EXPECT_EQ(fileOp(QStringLiteral("FEXIST"), data), 1);
    EXPECT_EQ(fileOp(QStringLiteral("FEXIST"), copy), 0);
    // The copy does not create missing folders. The same call succeeds below, once MKDIR has made
    // the folder.
    EXPECT_EQ(fileOp(QStringLiteral("FCOPY"), data, copy), 0) << "the destination folder does not exist";

    EXPECT_EQ(dirOp(QStringLiteral("DEXIST"), rootPath + QStringLiteral("/データ/0002")), 0);
    EXPECT_EQ(dirOp(QStringLiteral("MKDIR"), rootPath + QStringLiteral("/データ/0002")), 1);
    EXPECT_EQ(dirOp(QStringLiteral("DEXIST"), rootPath + QStringLiteral("/データ/0002")), 1);
    EXPECT_EQ(fileOp(QStringLiteral("FCOPY"), data, copy), 1);
    QFile c(copy);
    ASSERT_TRUE(c.open(QIODevice::ReadOnly));
    EXPECT_EQ(c.readAll(), QByteArray("data"));
    // Listing the whole folder, and not just looking for the copy, would show a leftover of the
    // copying.
    EXPECT_TRUE(QDir(rootPath + QStringLiteral("/データ/0002")).entryList(QDir::Files) == QStringList{"fmacc2.fdb"})
        << "no temporary file is left beside the copy";

    EXPECT_EQ(fileOp(QStringLiteral("FDEL"), copy), 1);
    EXPECT_FALSE(QFile::exists(copy));
    // Deleting a file that is already gone is answered with 0, not with an error.
    EXPECT_EQ(fileOp(QStringLiteral("FDEL"), copy), 0);
    EXPECT_EQ(fileOp(QStringLiteral("FDEL"), rootPath + QStringLiteral("/データ/0001")), 0) << "not a file";

    // MKDIR creates the missing parents as well, and RMDIR removes a folder together with what is
    // in it: /a still holds b/c at that point.
    EXPECT_EQ(dirOp(QStringLiteral("MKDIR"), rootPath + QStringLiteral("/a/b/c")), 1);
    EXPECT_EQ(dirOp(QStringLiteral("RMDIR"), rootPath + QStringLiteral("/a")), 1);
    EXPECT_FALSE(QFileInfo::exists(rootPath + QStringLiteral("/a")));
    EXPECT_EQ(dirOp(QStringLiteral("RMDIR"), rootPath + QStringLiteral("/a")), 0);
}

// A link planted where the copy's temporary file used to be named (target plus
// the server's process id) is never followed, and a target that is itself a
// link is refused: nothing outside the data root is written.
TEST_F(FileRoutines, CopyNeverWritesThroughAPlantedLink)
{
    const QString data = rootPath + QStringLiteral("/データ/0001/fmacc2.fdb");
    const QString target = rootPath + QStringLiteral("/データ/0001/copy.fdb");
    const QString victim = outside.path() + QStringLiteral("/victim.txt");
    write(victim, "untouched");
    // The planted name sits beside the target and carries this process's id, because the routines
    // run inside the test program.
    const QString predictable =
        target + QStringLiteral(".nvudr-%1.tmp").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::link(victim, predictable));

    EXPECT_EQ(fileOp(QStringLiteral("FCOPY"), data, target), 1);
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("untouched"));
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(t.readAll(), QByteArray("data"));
    // The link itself is still there: the copy neither wrote through it nor removed it.
    EXPECT_TRUE(QFileInfo(predictable).isSymLink());
    // The pattern matches temporary files of the copy. Finding just the planted link shows that
    // the copy took another name and cleaned it up.
    EXPECT_EQ(QDir(rootPath + QStringLiteral("/データ/0001")).entryList({QStringLiteral("*.nvudr-*")}, QDir::Files),
              QStringList{QFileInfo(predictable).fileName()});

    // The target name is a link (to a file inside the root): refused.
    const QString other = rootPath + QStringLiteral("/データ/0001/other.fdb");
    write(other, "other");
    const QString linked = rootPath + QStringLiteral("/データ/0001/linked.fdb");
    // Both ends of this link lie inside the root, so the refusal is due to the target being a link
    // and not to where it leads.
    ASSERT_TRUE(QFile::link(other, linked));
    EXPECT_EQ(fileOp(QStringLiteral("FCOPY"), data, linked), 0);
    QFile o(other);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    EXPECT_EQ(o.readAll(), QByteArray("other"));
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
}

TEST_F(FileRoutines, RefuseEverythingOutsideTheDataRoot)
{
    const QString secret = outside.path() + QStringLiteral("/secret.txt");
    const QString data = rootPath + QStringLiteral("/データ/0001/fmacc2.fdb");
    struct Case {
        const char* what;
        QString mode, p1, p2;
    };
    // Some refusals hit paths that look harmless. The dot-dot path leads to an existing file
    // inside the root and is still refused, because the way contains "..". The prefix case starts
    // with the same characters as the root but names a sibling folder, so comparing the text alone
    // would let it in.
    const Case cases[] = {
        {"outside", "FEXIST", secret, ""},
        {"dot-dot", "FEXIST", rootPath + "/データ/../データ/0001/fmacc2.fdb", ""},
        {"symlink escape", "FEXIST", rootPath + "/escape/secret.txt", ""},
        {"relative", "FEXIST", "データ/0001/fmacc2.fdb", ""},
        {"copy out", "FCOPY", data, outside.path() + "/stolen.fdb"},
        {"copy in", "FCOPY", secret, rootPath + "/secret.txt"},
        {"copy through link", "FCOPY", data, rootPath + "/escape/stolen.fdb"},
        {"delete outside", "FDEL", secret, ""},
        {"delete through link", "FDEL", rootPath + "/escape/secret.txt", ""},
        {"prefix is not a parent", "FEXIST", rootPath + "x/file", ""},
        {"unknown mode", "FMOVE", data, rootPath + "/moved.fdb"},
        {"copy without destination", "FCOPY", data, "  "},
        {"dir outside", "DEXIST", outside.path(), ""},
        {"mkdir outside", "MKDIR", outside.path() + "/new", ""},
        {"mkdir through link", "MKDIR", rootPath + "/escape/new", ""},
        {"rmdir outside", "RMDIR", outside.path(), ""},
        {"rmdir the root", "RMDIR", rootPath, ""},
        {"rmdir through link", "RMDIR", rootPath + "/escape", ""},
    };
    for (const Case& c : cases) {
        // Picks the procedure by mode: DEXIST is caught by its first letter, MKDIR and RMDIR by
        // name. The file modes begin with F.
        const bool isDir = c.mode.startsWith('D') || c.mode == "MKDIR" || c.mode == "RMDIR";
        const int w = isDir ? dirOp(c.mode, c.p1) : fileOp(c.mode, c.p1, c.p2);
        EXPECT_EQ(w, 0) << c.what;
    }
    // The answer 0 is only what the routine reports; these checks show that nothing was removed,
    // copied out or created in spite of it.
    EXPECT_TRUE(QFile::exists(secret));
    EXPECT_TRUE(QFile::exists(data));
    EXPECT_FALSE(QFile::exists(outside.path() + "/stolen.fdb"));
    EXPECT_FALSE(QFile::exists(outside.path() + "/new"));
    EXPECT_FALSE(QFile::exists(rootPath + "/secret.txt"));
    EXPECT_TRUE(QFileInfo(outside.path()).isDir());
    EXPECT_TRUE(QFileInfo(rootPath).isDir());
}

TEST_F(FileRoutines, NoDataRootMeansNothingIsAllowed)
{
    // With the variable unset even a file that exists is answered with 0, so a server without this
    // setting grants no access at all.
    dataRoot.Set(std::nullopt);
    EXPECT_EQ(fileOp(QStringLiteral("FEXIST"), rootPath + QStringLiteral("/データ/0001/fmacc2.fdb")), 0);
    EXPECT_EQ(dirOp(QStringLiteral("MKDIR"), rootPath + QStringLiteral("/x")), 0);
    EXPECT_FALSE(QFileInfo::exists(rootPath + QStringLiteral("/x")));
}

// ---------------------------------------------------------------------------
// Creation from the scripts

class DbCreateTest : public ::testing::Test {
protected:
    // A copy of the data-set scripts plus `extra` as the last script.
    QString scriptsWith(const QByteArray& extra)
    {
        // The folder must be named dataset, because creation looks for the kind's folder below the
        // root it is given. The prefix 999_ makes the extra script sort last, after the tables it
        // uses exist.
        const QString folder = scripts.filePath(QStringLiteral("dataset"));
        QDir().mkpath(folder);
        for (const QString& f : platform::SqlScriptFiles(nvtest::SqlRoot() + QStringLiteral("/dataset")))
            QFile::copy(f, folder + QLatin1Char('/') + QFileInfo(f).fileName());
        QFile f(folder + QStringLiteral("/999_extra.sql"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(extra);
        // The root is returned, not the folder with the scripts. The extra file is closed on
        // leaving, so its bytes are written before creation reads them.
        return scripts.path();
    }

    // The database goes into a folder of its own that starts empty, so a listing of it shows all
    // that creation leaves behind.
    platform::DbCreateOptions options(const QString& sqlRoot)
    {
        platform::DbCreateOptions o;
        o.kind = DbKind::DataSet;
        o.sqlRoot = sqlRoot;
        o.databaseName = target.filePath(QStringLiteral("fmacc2.fdb"));
        return o;
    }

    QTemporaryDir scripts;
    QTemporaryDir target;
};

TEST_F(DbCreateTest, CreatesAUsableDatabase)
{
    platform::CreateDatabaseFromScripts(options(nvtest::SqlRoot()));
    // Just the finished file may remain, without any working file beside it.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{"fmacc2.fdb"});
    TIBDatabase db;
    db.DatabaseName = target.filePath(QStringLiteral("fmacc2.fdb"));
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    TIBTransaction tr(&db);
    db.Open();
    TIBSQL sql(&db, &tr);
    tr.StartTransaction();
    // Both sources hold one row, so the join gives one row with the seeded REC and the database's
    // write setting. A value of 1 means that pages are written to disk at once.
    sql.SQL.SetText(QStringLiteral("SELECT A.REC, M.MON$FORCED_WRITES FROM ACCDEF1 A CROSS JOIN MON$DATABASE M"));
    sql.ExecQuery();
    ASSERT_FALSE(sql.Eof());
    EXPECT_EQ(sql.Fields(0).AsInteger(), 1);
    EXPECT_EQ(sql.Fields(1).AsInteger(), 1) << "the finished database writes through";
    sql.Close();
    tr.Commit();
}

TEST_F(DbCreateTest, AFailingStatementLeavesNoFileAndNamesItsPlace)
{
    // The first insert is valid and runs before the failure, so the test also covers a database
    // that is already partly filled.
    const QString root = scriptsWith("-- breaks on purpose\nINSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (2, 18, 0, 0);\n\n"
                                     "INSERT INTO NO_SUCH_TABLE VALUES (1);\n");
    try {
        platform::CreateDatabaseFromScripts(options(root));
        FAIL() << "creation succeeded";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("999_extra.sql:4: "))) << e.Message().toStdString();
        // A code other than 0 shows that the server's own error number is passed on together with
        // the place.
        EXPECT_NE(e.IBErrorCode(), 0);
    }
    // Hidden entries are listed too, so a working file with a leading dot would be noticed.
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(DbCreateTest, AScriptThatDoesNotParseCreatesNothing)
{
    // The statement has no terminator, so splitting the script fails. No file may be there
    // afterwards, not even for a moment's work that was cut short.
    const QString root = scriptsWith("CREATE TABLE X (A INTEGER)\n");
    EXPECT_THROW(platform::CreateDatabaseFromScripts(options(root)), EIBError);
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(DbCreateTest, AnExistingFileIsNeverTouched)
{
    const QString path = target.filePath(QStringLiteral("fmacc2.fdb"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is not a database, so a routine that opened or replaced the file would
        // either fail differently or change these bytes.
        f.write("someone's data");
    }
    EXPECT_THROW(platform::CreateDatabaseFromScripts(options(nvtest::SqlRoot())), EIBError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("someone's data"));
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{"fmacc2.fdb"});
}

TEST_F(DbCreateTest, MissingScriptsAreAnError)
{
    // The scripts folder exists but has no dataset folder in it. That has to be an error, since
    // carrying on would leave an empty database that looks finished.
    EXPECT_THROW(platform::CreateDatabaseFromScripts(options(scripts.path())), EIBError);
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}
