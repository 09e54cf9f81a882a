/*
 * Runs a table of SQL texts through parseNamedParams and compares both results, the SQL with ?
 * markers and the list of names that fill them.
 */
#include "platform/db/SqlParams.h"

#include <gtest/gtest.h>

using platform::parseNamedParams;

TEST(SqlParams, RewritesNamesOutsideLiteralsCommentsAndQuotedIdentifiers)
{
    struct Case {
        const char* in;
        const char* sql;
        // One entry per marker, in order and with repeats, so position ties name to marker: X=:X,
        // X<>:X, Y=:Y gives X, X, Y. A bare ? holds its place with an empty name.
        QStringList names;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A=:A AND B=:b", "SELECT * FROM T WHERE A=? AND B=?", {"A", "B"}},
        {"UPDATE T SET X=:X WHERE X<>:X OR Y=:Y", "UPDATE T SET X=? WHERE X<>? OR Y=?", {"X", "X", "Y"}},
        {"SELECT ':NOT' FROM T WHERE A=:A", "SELECT ':NOT' FROM T WHERE A=?", {"A"}},
        {"SELECT 'it''s :X' , :Y FROM T", "SELECT 'it''s :X' , ? FROM T", {"Y"}},
        {"SELECT \"col:X\" FROM T WHERE \"A\"=:A", "SELECT \"col:X\" FROM T WHERE \"A\"=?", {"A"}},
        {"SELECT A -- :C comment\nFROM T WHERE A=:A", "SELECT A -- :C comment\nFROM T WHERE A=?", {"A"}},
        {"SELECT /* :C\n :D */ A FROM T WHERE A=:A", "SELECT /* :C\n :D */ A FROM T WHERE A=?", {"A"}},
        {"SELECT q'{:X}' FROM T WHERE A=:\"Mixed\"", "SELECT q'{:X}' FROM T WHERE A=?", {"Mixed"}},
        {"SELECT ? FROM T WHERE A=:ｺｰﾄﾞ1", "SELECT ? FROM T WHERE A=?", {"", "ｺｰﾄﾞ1"}},
        {"SELECT A FROM T WHERE A = '", "SELECT A FROM T WHERE A = '", {}},
    };
    for (const Case& c : cases) {
        // Decoded as UTF-8 because one row has a half-width katakana name.
        const auto p = parseNamedParams(QString::fromUtf8(c.in));
        EXPECT_EQ(p.sql, QString::fromUtf8(c.sql)) << c.in;
        EXPECT_EQ(p.names, c.names) << c.in;
    }
}
