// The SQL expander: what the database creation reads is what the source says,
// and a fault is named at the line of the source that holds it.
#include "platform/db/DbCreate.h"
#include "platform/db/IBError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Result of one expander run, filled by run() once the process has been waited for: its exit code
// and what it wrote on standard error.
struct GenRun {
    int exitCode = -1;
    QString error;
};

// Gives each test its own temporary folder with two sibling trees. write() puts sources under src,
// run() expands src into out, and read() looks at out, so a file read back can only come from the
// expander. The folder goes away with the fixture.
class SqlGen : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString src() const { return dir.filePath(QStringLiteral("src")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }

    // Creates the folders on the way and replaces a file of the same name, which lets a test swap
    // one script for another between runs. The file is opened without text mode, so CR LF reaches
    // the disk unchanged. The ASSERT needs a void function and leaves this helper only, not the
    // test that called it.
    void write(const QString& rel, const QByteArray& text)
    {
        const QString path = src() + u'/' + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Gives "<missing>" for a file that cannot be opened, so that a comparison tells an absent
    // output from an empty one.
    QByteArray read(const QString& rel) const
    {
        QFile f(out() + u'/' + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs the expander named by the NV_SQLGEN macro on both trees, waiting at most 30 seconds.
    // Standard error is collected after the wait, so the tests can search the whole message.
    GenRun run() const
    {
        QProcess p;
        p.start(QStringLiteral(NV_SQLGEN), {src(), out()});
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(SqlGen, ExpandsMacrosLoopsAndLibrariesAndKeepsPlainScriptsByteForByte)
{
    // SCOPE is called from inside BOTH, so a macro body is itself expanded, with ${X} handed on as
    // the argument. BLOCK has its body on the lines up to --#end. ${N+1:2} adds one and pads to
    // two digits: N = 8 gives 09.
    write(QStringLiteral("dataset/rules.sqlm"),
          "-- a library\n"
          "--#define SCOPE(X) (:S_MODE = 0 OR ${X}.SCODE = :SCODE)\n"
          "--#define BOTH(X) @SCOPE(${X}) AND @SCOPE(${X})\n"
          "--#define BLOCK(N)\n"
          "A${N};\n"
          "  B${N+1:2};\n"
          "--#end\n");
    // The text after ";" in the first loop joins the passes, so C01 and C02 get a comma and C03
    // none; the bounds 01..03 keep their two digits. The second loop takes a pair for each pass:
    // KAR,D sets K to KAR and S to D. The two blanks before @BLOCK(8) go before each line of the
    // body, so "  B09;" ends up with four. The inline @for names variable, range, separator and
    // text in that order.
    write(QStringLiteral("dataset/010_a.sql"),
          "--#include rules.sqlm\n"
          "SELECT @BOTH(X) FROM T X; -- @NOT_A_MACRO in a comment\n"
          "SELECT '@NOT_A_MACRO ${NOR_THIS}' FROM T;\n"
          "--#for P in 01..03 ; ,\n"
          "  C${P}\n"
          "--#end\n"
          "--#for K,S in KAR,D KAS,C\n"
          "${K}=${S}\n"
          "--#end\n"
          "  @BLOCK(8)\n"
          "INTO @for(P, 1..3, \", \", :R${P:2});\n");
    // A plain script, with CR LF and no final line break, comes out as it went in.
    const QByteArray plain = "CREATE TABLE T (A INTEGER);\r\nSELECT 1 FROM RDB$DATABASE;";
    write(QStringLiteral("system/001_plain.sql"), plain);

    const GenRun r = run();
    // Stops here on a failed run, with the expander's message, since the comparisons below would
    // show nothing but missing files.
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();
    EXPECT_EQ(read(QStringLiteral("dataset/010_a.sql")),
              QByteArray("SELECT (:S_MODE = 0 OR X.SCODE = :SCODE) AND (:S_MODE = 0 OR X.SCODE = :SCODE) FROM T X; "
                         "-- @NOT_A_MACRO in a comment\n"
                         "SELECT '@NOT_A_MACRO ${NOR_THIS}' FROM T;\n"
                         "  C01,\n  C02,\n  C03\n"
                         "KAR=D\nKAS=C\n"
                         "  A8;\n    B09;\n"
                         "INTO :R01, :R02, :R03;\n"));
    EXPECT_EQ(read(QStringLiteral("system/001_plain.sql")), plain);
    EXPECT_FALSE(QFile::exists(out() + QStringLiteral("/dataset/rules.sqlm"))) << "a library is not a script";
}

TEST_F(SqlGen, AFaultyScriptStopsTheBuildAndLeavesTheLastOutput)
{
    // A good run comes first, so there is an output that the failing runs below could damage.
    write(QStringLiteral("dataset/010_a.sql"), "SELECT 1 FROM T;\n");
    ASSERT_EQ(run().exitCode, 0);
    const QByteArray good = read(QStringLiteral("dataset/010_a.sql"));

    // Both says and where are looked for as parts of the error text, independently of each other.
    struct Case {
        const char* name;
        QByteArray text;
        const char* says;
        const char* where;  // the source file and line named
    };
    const Case cases[] = {
        {"unknown macro", "SELECT @NOWHERE FROM T;\n", "unknown macro @NOWHERE", "020_b.sql:1:"},
        {"defined twice", "--#define M 1\n--#define M 2\nSELECT @M;\n", "defined twice", "020_b.sql:2:"},
        {"wrong arguments", "--#define M(A, B) ${A}${B}\nSELECT @M(1);\n", "takes 2 arguments", "020_b.sql:2:"},
        {"unclosed loop", "--#for P in 1..2\nSELECT ${P};\n", "not closed", "020_b.sql:"},
        {"stray end", "--#end\n", "without a block", "020_b.sql:1:"},
        {"unknown variable", "SELECT ${P};\n", "unknown variable", "020_b.sql:1:"},
        {"unknown directive", "--#fro P in 1..2\n", "unknown directive", "020_b.sql:1:"},
        {"self-expanding macro", "--#define M @M\nSELECT @M;\n", "expand into themselves", "020_b.sql:2:"},
        {"missing library", "--#include nowhere.sqlm\n", "cannot read", "nowhere.sqlm"},
        // Libraries that include themselves, directly or through another: the line that closes the cycle.
        {"library includes itself", "--#include self.sqlm\nSELECT 1;\n", "closes a cycle (self.sqlm -> self.sqlm)", "self.sqlm:2:"},
        {"libraries include each other", "--#include ring1.sqlm\n", "closes a cycle (ring1.sqlm -> ring2.sqlm -> ring1.sqlm)",
         "ring2.sqlm:1:"},
        {"script includes itself", "SELECT 1;\n--#include 020_b.sql\n", "closes a cycle", "020_b.sql:2:"},
        // Inside the second pass of a loop, after a library and a multi-line macro: still the source line.
        {"fault in a loop", "--#include rules.sqlm\n--#define TWO\nA;\nB;\n--#end\n@TWO\n--#for P in 1..2\nSELECT 1;\nSELECT @Q${P};\n--#end\n",
         "unknown macro @Q", "020_b.sql:9:"},
        {"variable in a quoted name", "SELECT \"C${P}\" FROM T;\n", "unknown variable", "020_b.sql:1:"},
    };
    write(QStringLiteral("dataset/rules.sqlm"), "--#define R 1\n");
    write(QStringLiteral("dataset/self.sqlm"), "--#define S 1\n--#include self.sqlm\n");
    write(QStringLiteral("dataset/ring1.sqlm"), "--#include ring2.sqlm\n");
    write(QStringLiteral("dataset/ring2.sqlm"), "--#include ring1.sqlm\n");
    for (const Case& c : cases) {
        // Each case overwrites the same script, so a run meets one fault at a time.
        write(QStringLiteral("dataset/020_b.sql"), c.text);
        const GenRun r = run();
        EXPECT_NE(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.where)))
            << c.name << " does not say where: " << r.error.toStdString();
        // The source of 010_a.sql is still correct; its output must equal the bytes of the first
        // run even though its neighbour fails, and the faulty script must leave no output at all.
        EXPECT_EQ(read(QStringLiteral("dataset/010_a.sql")), good) << c.name;
        EXPECT_FALSE(QFile::exists(out() + QStringLiteral("/dataset/020_b.sql"))) << c.name;
    }
}

// Double-quoted names are names: a "--" or a quote in one starts no comment
// or literal, a macro name in one is not called; a loop variable builds one.
TEST_F(SqlGen, QuotedNamesInTheText)
{
    // PAIR puts a bar between its arguments, which makes the place where the argument list was
    // split visible in the result.
    write(QStringLiteral("dataset/rules.sqlm"), "--#define M X\n--#define PAIR(A, B) ${A}|${B}\n");
    struct Case {
        QByteArray source;
        QByteArray expanded;
    };
    // An @M after the quoted part shows that the expander is back in plain text there: if the "--"
    // in "A--B" opened a comment, @M would stay as it is. The commas in "A,B" and 'c,d' do not
    // split the arguments, so PAIR still gets two. A doubled quote stays inside its name, and a
    // lone quote within a comment opens nothing.
    const Case cases[] = {
        {"SELECT \"A--B\", @M FROM T;", "SELECT \"A--B\", X FROM T;"},
        {"SELECT \"O'NEIL\", @M FROM T;", "SELECT \"O'NEIL\", X FROM T;"},
        {"SELECT \"@M\", '@M', '\"', @M FROM T;", "SELECT \"@M\", '@M', '\"', X FROM T;"},
        {"SELECT @PAIR(\"A,B\", 'c,d') FROM T;", "SELECT \"A,B\"|'c,d' FROM T;"},
        {"SELECT \"A\"\"B\", @M FROM T; -- \"@M", "SELECT \"A\"\"B\", X FROM T; -- \"@M"},
        {"SELECT @for(P, 1..2, \", \", \"K${P}--\") FROM T;", "SELECT \"K1--\", \"K2--\" FROM T;"},
    };
    int n = 0;
    // Each case becomes a script of its own, 001_q.sql onwards, so one run expands them all.
    for (const Case& c : cases)
        write(QStringLiteral("dataset/%1_q.sql").arg(++n, 3, 10, QLatin1Char('0')),
              "--#include rules.sqlm\n" + c.source + "\n");
    const GenRun r = run();
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();
    // Counting starts again so that the second loop builds the same names in the same order.
    n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(read(QStringLiteral("dataset/%1_q.sql").arg(++n, 3, 10, QLatin1Char('0'))), c.expanded + "\n")
            << c.source.toStdString();
}

// A statement that the server refuses is named at the line of the source
// script it came from, not at the line of the expanded script.
TEST_F(SqlGen, TheDatabaseCreationNamesTheSourceLineOfAFault)
{
    QByteArray source =
        "--#include rules.sqlm\n"                          // 1
        "CREATE TABLE T (\n"                               // 2
        "--#for P in 1..40 ; ,\n"                          // 3
        "  C${P} INTEGER\n"                                // 4
        "--#end\n"                                         // 5
        ");\n"                                             // 6
        "SET TERM ^ ;\n"                                   // 7
        "CREATE PROCEDURE P1 RETURNS (X INTEGER) AS\n"     // 8
        "BEGIN\n"                                          // 9
        "  @ZERO\n"                                        // 10
        "--#for P in 1..30\n"                              // 11
        "  X = X + 1;\n"                                   // 12
        "--#end\n"                                         // 13
        "  X = X + NO_SUCH_VARIABLE;\n"                    // 14: the fault
        "  SUSPEND;\n"                                     // 15
        "END^\n"                                           // 16
        "SET TERM ; ^\n";                                  // 17
    write(QStringLiteral("dataset/rules.sqlm"), "--#define ZERO\nX = 0;\nX = X + 0;\n--#end\n");
    write(QStringLiteral("dataset/010_t.sql"), source);
    GenRun r = run();
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();

    // A folder apart from src and out, so that the check at the end sees nothing but what the
    // creation left.
    QTemporaryDir target;
    platform::DbCreateOptions o;
    o.kind = platform::DbKind::DataSet;
    // The creation reads the expanded tree, not the sources, and still has to report source lines.
    o.sqlRoot = out();
    o.databaseName = target.filePath(QStringLiteral("t.fdb"));
    try {
        platform::CreateDatabaseFromScripts(o);
        // Reaching FAIL means that no error was thrown; it ends the test at once.
        FAIL() << "the creation succeeded";
    } catch (const EIBError& e) {
        // Only the position at the start is fixed; the wording after it is left open.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("010_t.sql:14: "))) << e.Message().toStdString();
    }

    // A statement that does not parse (no terminator) is named at its source line too.
    write(QStringLiteral("dataset/010_t.sql"), "--#for P in 1..5\nCREATE TABLE T${P} (A INTEGER);\n--#end\nCREATE TABLE U (A INTEGER)\n");
    r = run();
    ASSERT_EQ(r.exitCode, 0) << r.error.toStdString();
    try {
        platform::CreateDatabaseFromScripts(o);
        FAIL() << "the creation succeeded";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("010_t.sql: SQL script line 4: "))) << e.Message().toStdString();
    }
    // Neither of the two failed creations may leave a database or any other file behind.
    EXPECT_TRUE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
