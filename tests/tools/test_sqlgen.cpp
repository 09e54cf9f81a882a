// The SQL expander: what the database creation reads is what the source says.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct GenRun {
    int exitCode = -1;
    QString error;
};

class SqlGen : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString src() const { return dir.filePath(QStringLiteral("src")); }
    QString out() const { return dir.filePath(QStringLiteral("out")); }

    void write(const QString& rel, const QByteArray& text)
    {
        const QString path = src() + u'/' + rel;
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray read(const QString& rel) const
    {
        QFile f(out() + u'/' + rel);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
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
    write(QStringLiteral("dataset/rules.sqlm"),
          "-- a library\n"
          "--#define SCOPE(X) (:S_MODE = 0 OR ${X}.SCODE = :SCODE)\n"
          "--#define BOTH(X) @SCOPE(${X}) AND @SCOPE(${X})\n"
          "--#define BLOCK(N)\n"
          "A${N};\n"
          "  B${N+1:2};\n"
          "--#end\n");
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
    write(QStringLiteral("dataset/010_a.sql"), "SELECT 1 FROM T;\n");
    ASSERT_EQ(run().exitCode, 0);
    const QByteArray good = read(QStringLiteral("dataset/010_a.sql"));

    struct Case {
        const char* name;
        QByteArray text;
        const char* says;
    };
    const Case cases[] = {
        {"unknown macro", "SELECT @NOWHERE FROM T;\n", "unknown macro @NOWHERE"},
        {"defined twice", "--#define M 1\n--#define M 2\nSELECT @M;\n", "defined twice"},
        {"wrong arguments", "--#define M(A, B) ${A}${B}\nSELECT @M(1);\n", "takes 2 arguments"},
        {"unclosed loop", "--#for P in 1..2\nSELECT ${P};\n", "not closed"},
        {"stray end", "--#end\n", "without a block"},
        {"unknown variable", "SELECT ${P};\n", "unknown variable"},
        {"unknown directive", "--#fro P in 1..2\n", "unknown directive"},
        {"self-expanding macro", "--#define M @M\nSELECT @M;\n", "expand into themselves"},
        {"missing library", "--#include nowhere.sqlm\n", "cannot read"},
    };
    for (const Case& c : cases) {
        write(QStringLiteral("dataset/020_b.sql"), c.text);
        const GenRun r = run();
        EXPECT_NE(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << c.name << ": " << r.error.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("020_b.sql")) || QByteArray(c.name) == "missing library")
            << c.name << " does not say where: " << r.error.toStdString();
        EXPECT_EQ(read(QStringLiteral("dataset/010_a.sql")), good) << c.name;
        EXPECT_FALSE(QFile::exists(out() + QStringLiteral("/dataset/020_b.sql"))) << c.name;
    }
}

} // namespace
