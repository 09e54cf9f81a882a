/*
 * Drives the database access layer against a Firebird database and checks that values, parameters,
 * errors and transactions come through it unchanged in meaning. The tests share the fixture's db
 * and tr; where one needs tables, it creates them with exec before it starts tr, then binds its
 * statements to tr. Values go in through named parameters and come back through fields found by
 * name or by position. Order matters: a statement refuses to run while its transaction is not
 * active, so StartTransaction has to come before ExecQuery. Committed state is told from pending
 * work by counting rows in a second transaction.
 */
#include "DbTestUtil.h"
#include "platform/db/IBQuery.h"

#include <QFile>

#include <map>

using platform::OwnTransaction;

namespace {

// ID comes first and is the sole NOT NULL column, so a row that is null everywhere else can be
// stored; the null check relies on this order by starting at field 1. NAME, SMALL, AMT and D also
// serve the test of refused values.
const char* const BalanceDdl =
    "CREATE TABLE BAL (ID INTEGER NOT NULL PRIMARY KEY, KCODE CHAR(4), NAME VARCHAR(20), "
    "AMT NUMERIC(18,4), SMALLAMT NUMERIC(9,2), BIG BIGINT, SMALL SMALLINT, RATE DOUBLE PRECISION, "
    "D DATE, TS TIMESTAMP, TM TIME, FLAG BOOLEAN, MEMO BLOB SUB_TYPE TEXT, PIC BLOB SUB_TYPE BINARY)";

} // namespace

// The empty subclass gives these tests their own suite name while the setup stays in EmbeddedDb.
class Embedded : public EmbeddedDb {};

// One prepared insert stores a full row and then a row of nulls; one cursor in ID order reads both
// back.
TEST_F(Embedded, TypesAndNullsRoundTrip)
{
    exec({BalanceDdl});
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    ins.SQL.Add(QStringLiteral("INSERT INTO BAL (ID,KCODE,NAME,AMT,SMALLAMT,BIG,SMALL,RATE,D,TS,TM,FLAG,MEMO,PIC)"));
    ins.SQL.Add(QStringLiteral("VALUES (:ID,:KCODE,:NAME,:AMT,:SMALLAMT,:BIG,:SMALL,:RATE,:D,:TS,:TM,:FLAG,:MEMO,:PIC)"));
    // The length is given because the first byte is zero: without it QByteArray would stop there
    // and hold nothing. The \x80 escape ends at the z, which is no hex digit, so the seven bytes
    // are 00 01 ff 80 and the letters zip.
    const QByteArray bytes("\x00\x01\xff\x80zip", 7);
    const Currency amount = Currency::fromRaw(-123456789012345678);   // -12,345,678,901,234.5678
    const TDateTime date = TDateTime::encodeDate(2024, 2, 29);
    // The two values add up to one date with its time of day. The moment lies less than two
    // seconds before midnight, so rounding up to a coarser unit would carry it into the year 2000.
    const TDateTime stamp(TDateTime::encodeDate(1999, 12, 31).value() + TDateTime::encodeTime(23, 59, 58, 123).value());
    ins.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    ins.ParamByName(QStringLiteral("KCODE")).SetAsString(QStringLiteral("現金"));
    // The text mixes half-width katakana, a character outside the basic plane (two UTF-16 units in
    // a QString) and a trailing blank, which VARCHAR has to keep.
    ins.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("ｶﾌﾞｼｷ 𠮷野家 "));
    ins.ParamByName(QStringLiteral("AMT")).SetAsCurrency(amount);
    ins.ParamByName(QStringLiteral("SMALLAMT")).SetAsCurrency(Currency::fromRaw(12345));   // 1.2345 -> 1.23
    ins.ParamByName(QStringLiteral("BIG")).SetAsInt64(9007199254740993LL);                 // not exact as a double
    ins.ParamByName(QStringLiteral("SMALL")).SetAsInteger(-32768);
    ins.ParamByName(QStringLiteral("RATE")).SetAsDouble(0.1);
    ins.ParamByName(QStringLiteral("D")).SetAsDate(date);
    ins.ParamByName(QStringLiteral("TS")).SetAsDateTime(stamp);
    ins.ParamByName(QStringLiteral("TM")).SetAsDateTime(TDateTime::encodeTime(12, 34, 56));
    ins.ParamByName(QStringLiteral("FLAG")).SetAsBoolean(true);
    ins.ParamByName(QStringLiteral("MEMO")).SetAsString(QStringLiteral("一行目\r\n二行目"));
    ins.ParamByName(QStringLiteral("PIC")).SetAsBytes(bytes);
    ins.ExecQuery();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // Second row: every optional column NULL (parameters never set are NULL).
    ins.ParamByName(QStringLiteral("ID")).SetAsInteger(2);
    // Bound values stay with the statement after a run, so each column of the first row has to be
    // cleared or it would be stored again.
    for (const char* n : {"KCODE", "NAME", "AMT", "SMALLAMT", "BIG", "SMALL", "RATE", "D", "TS", "TM", "FLAG", "MEMO", "PIC"})
        ins.ParamByName(QString::fromLatin1(n)).Clear();
    ins.ExecQuery();

    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT * FROM BAL ORDER BY ID"));
    q.ExecQuery();
    // ASSERT ends the test here, since the field reads below need a current row.
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName(QStringLiteral("KCODE")).AsString(), QStringLiteral("現金"));   // CHAR padding removed
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("ｶﾌﾞｼｷ 𠮷野家 "));   // VARCHAR kept as is
    EXPECT_EQ(q.FieldByName(QStringLiteral("AMT")).AsCurrency(), amount);
    EXPECT_EQ(q.FieldByName(QStringLiteral("AMT")).AsString(), QStringLiteral("-12345678901234.5678"));
    // Raw values count ten-thousandths, so the 1.23 left by the two-decimal column reads as 12300.
    EXPECT_EQ(q.FieldByName(QStringLiteral("SMALLAMT")).AsCurrency(), Currency::fromRaw(12300));
    // The number is 2^53 + 1. A double would turn it into 9007199254740992, so equality shows that
    // no double was used on the way.
    EXPECT_EQ(q.FieldByName(QStringLiteral("BIG")).AsInt64(), 9007199254740993LL);
    EXPECT_THROW(q.FieldByName(QStringLiteral("BIG")).AsInteger(), EIBClientError);   // never a wrapped value
    EXPECT_EQ(q.FieldByName(QStringLiteral("SMALL")).AsInteger(), -32768);
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("RATE")).AsDouble(), 0.1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("D")).AsDateTime(), date);
    EXPECT_EQ(q.FieldByName(QStringLiteral("D")).AsString(), QStringLiteral("2024/02/29"));
    // Both sides are compared as QDateTime, which counts in milliseconds.
    EXPECT_EQ(q.FieldByName(QStringLiteral("TS")).AsDateTime().toQDateTime(), stamp.toQDateTime());
    EXPECT_EQ(q.FieldByName(QStringLiteral("TM")).AsString(), QStringLiteral("12:34:56"));
    EXPECT_TRUE(q.FieldByName(QStringLiteral("FLAG")).AsBoolean());
    EXPECT_EQ(q.FieldByName(QStringLiteral("MEMO")).AsString(), QStringLiteral("一行目\r\n二行目"));
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC")).AsBytes(), bytes);
    EXPECT_FALSE(q.FieldByName(QStringLiteral("PIC")).IsNull());

    q.Next();
    ASSERT_FALSE(q.Eof());
    for (int i = 1; i < q.FieldCount(); ++i)
        EXPECT_TRUE(q.Fields(i).IsNull()) << q.Fields(i).Name().toStdString();
    // Reading a null through a typed accessor raises nothing and gives that type's default value.
    // A caller that must tell null from an empty value has to ask IsNull.
    EXPECT_EQ(q.FieldByName(QStringLiteral("AMT")).AsCurrency(), Currency());
    EXPECT_EQ(q.FieldByName(QStringLiteral("NAME")).AsString(), QString());
    EXPECT_TRUE(q.FieldByName(QStringLiteral("D")).AsDateTime().isNull());
    EXPECT_EQ(q.FieldByName(QStringLiteral("PIC")).AsBytes(), QByteArray());
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecordCount(), 2);
}

TEST_F(Embedded, ValuesThatDoNotFitAreRefused)
{
    exec({BalanceDdl});
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    // ID is the literal 1, so if one of the refused cases had stored a row after all, the final
    // insert would break the primary key and fail the test.
    ins.SQL.SetText(QStringLiteral("INSERT INTO BAL (ID, NAME, SMALL, AMT, D) VALUES (1, :NAME, :SMALL, :AMT, :D)"));
    struct Case {
        const char* name;
        std::function<void(TIBSQL&)> set;
    };
    // Too long a text is refused by the server (characters, not bytes, count);
    // the others by the layer before anything is sent.
    const Case cases[] = {
        {"text too long", [](TIBSQL& s) { s.ParamByName(QStringLiteral("NAME")).SetAsString(QString(21, QChar(u'字'))); }},
        {"smallint overflow", [](TIBSQL& s) { s.ParamByName(QStringLiteral("SMALL")).SetAsInteger(40000); }},
        {"amount no number", [](TIBSQL& s) { s.ParamByName(QStringLiteral("AMT")).SetAsString(QStringLiteral("12x")); }},
        {"date no date", [](TIBSQL& s) { s.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("2024/13/01")); }},
    };
    for (const Case& c : cases) {
        // Everything is cleared before each case, so that the one bad value is the sole cause of
        // the refusal. Otherwise the 40000 of the second case would still be bound in the third.
        for (const char* n : {"NAME", "SMALL", "AMT", "D"})
            ins.ParamByName(QString::fromLatin1(n)).Clear();
        c.set(ins);
        EXPECT_THROW(ins.ExecQuery(), EIBError) << c.name;
    }
    // 20 characters of 3 UTF-8 bytes each still fit VARCHAR(20).
    ins.ParamByName(QStringLiteral("NAME")).SetAsString(QString(20, QChar(u'字')));
    // Text with a thousands comma is taken as a number, while 12x above is refused. SMALL is not
    // set again and stays null from the last clearing.
    ins.ParamByName(QStringLiteral("AMT")).SetAsString(QStringLiteral("1,234.5"));
    ins.ParamByName(QStringLiteral("D")).SetAsString(QStringLiteral("2024/01/31"));
    ins.ExecQuery();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT AMT, D FROM BAL"));
    q.ExecQuery();
    // 1,234.5 times 10,000 is 12345000.
    EXPECT_EQ(q.Fields(0).AsCurrency(), Currency::fromRaw(12345000));
    EXPECT_EQ(q.Fields(1).AsDateTime(), TDateTime::encodeDate(2024, 1, 31));
}

TEST_F(Embedded, NamedParametersBindEveryPositionAndSkipLiterals)
{
    exec({"CREATE TABLE T (A VARCHAR(10), B INTEGER)"});
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    ins.SQL.SetText(QStringLiteral("INSERT INTO T (A, B) VALUES (:A, :B)"));
    ins.Prepare();
    for (int i = 1; i <= 5; ++i) {   // prepared once, executed in a loop
        ins.ParamByName(QStringLiteral("A")).SetAsString(QStringLiteral("r%1").arg(i));
        // The name is written in lower case on purpose: it has to find the parameter :B.
        ins.ParamByName(QStringLiteral("b")).SetAsInteger(i);
        ins.ExecQuery();
    }
    TIBSQL q(&db, &tr);
    // The literal ':B' and the :NOPE behind the line comment are no parameters. The comment ends
    // with this entry, so the entries of SQL have to be joined by a line break; otherwise WHERE
    // would vanish into the comment.
    q.SQL.Add(QStringLiteral("SELECT ':B' AS LIT, \"B\" FROM T -- AND B = :NOPE"));
    q.SQL.Add(QStringLiteral("WHERE B >= :B AND B <= :B + 1 /* :ALSO_NOT */ ORDER BY B"));
    // Two live uses of :B make one parameter, and it is known before the statement has run.
    EXPECT_EQ(q.ParamCount(), 1);
    EXPECT_THROW(q.ParamByName(QStringLiteral("NOPE")), EIBClientError);
    q.ParamByName(QStringLiteral("B")).SetAsInteger(3);
    q.ExecQuery();
    QList<int> seen;
    for (; !q.Eof(); q.Next()) {
        EXPECT_EQ(q.FieldByName(QStringLiteral("LIT")).AsString(), QStringLiteral(":B"));
        seen << q.FieldByName(QStringLiteral("B")).AsInteger();
    }
    // With 3 bound at both places the condition reads B >= 3 AND B <= 4, which leaves two of the
    // five rows.
    EXPECT_EQ(seen, QList<int>({3, 4}));
}

TEST_F(Embedded, MissingFieldRaisesDatabaseError)
{
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    // RDB$DATABASE holds a single row, so selecting constants from it gives a one-row result
    // without a table.
    q.SQL.SetText(QStringLiteral("SELECT 1 AS ONE FROM RDB$DATABASE"));
    q.ExecQuery();
    EXPECT_EQ(q.FieldByName(QStringLiteral("one")).AsInteger(), 1);
    try {
        q.FieldByName(QStringLiteral("TWO"));
        FAIL() << "no error";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("TWO")));
        // Code 0 shows that the layer raised the error itself, with no server error behind it.
        EXPECT_EQ(e.IBErrorCode(), 0);
    }
}

TEST_F(Embedded, FieldByNameDoesNotDependOnTheFieldsReadBefore)
{
    // Columns of one name twice, in a narrow and a wide result (the lookup
    // of a wide one goes another way); a case-insensitive name as well.
    QString wide = QStringLiteral("SELECT 1 AS A, 2 AS B, 3 AS A, 4 AS C");
    // Each column's value is its position counted from 1, so a value read back tells which column
    // was found. The wide text ends up with 21 columns: A, B, A, C, then W5 to W20, then a second
    // B.
    for (int i = 5; i <= 20; ++i)
        wide += QStringLiteral(", %1 AS W%1").arg(i);
    wide += QStringLiteral(", 21 AS B FROM RDB$DATABASE");
    const QString narrow = QStringLiteral("SELECT 1 AS A, 2 AS B, 3 AS A, 4 AS C FROM RDB$DATABASE");
    const QStringList names = {"A", "B", "C", "W5", "w20", "a"};
    tr.StartTransaction();
    for (const QString& text : {narrow, wide}) {
        SCOPED_TRACE(text.size());
        // Each name looked up first thing on a statement of its own.
        std::map<QString, int> first;
        // These answers from fresh statements are the reference for the lookups on the shared
        // statement below. W5 and w20 do not exist in the narrow text, so they stay out of the map
        // there.
        for (const QString& n : names) {
            TIBSQL fresh(&db, &tr);
            fresh.SQL.SetText(text);
            fresh.ExecQuery();
            if (fresh.FieldIndex(n) >= 0)
                first[n] = fresh.FieldByName(n).AsInteger();
        }
        TIBSQL q(&db, &tr);
        q.SQL.SetText(text);
        q.ExecQuery();
        for (const QString& before : names)
            for (const QString& n : names) {
                // The count test comes first because first[n] would add a missing name with the
                // value 0.
                if (!first.count(n) || q.FieldIndex(before) < 0)
                    continue;
                // The value is dropped; the read is here to move whatever position the lookup may
                // remember.
                q.FieldByName(before).AsInteger();
                EXPECT_EQ(q.FieldByName(n).AsInteger(), first[n]) << n.toStdString() << " after " << before.toStdString();
            }
        // The pairs above prove agreement, not which column is right. These values settle it: of
        // two columns named A the first wins, so 1 and not 3.
        if (text == narrow) {
            EXPECT_EQ(first["A"], 1);
            EXPECT_EQ(first["a"], 1);
            EXPECT_EQ(first["C"], 4);
        }
    }
}

TEST_F(Embedded, ParamByNameDoesNotDependOnTheParametersBoundBefore)
{
    // Names are told apart without regard to case: :a and :A are one parameter.
    const QString text = QStringLiteral(
        "SELECT CAST(:a AS INTEGER) AS X1, CAST(:B AS INTEGER) AS X2, CAST(:A AS INTEGER) AS X3, "
        "CAST(:C AS INTEGER) AS X4, CAST(:B AS INTEGER) AS X5 FROM RDB$DATABASE");
    const QStringList names = {"a", "A", "B", "b", "C"};
    tr.StartTransaction();
    // Which columns the parameter found by `name` feeds, after `before` was looked up.
    auto fed = [&](TIBSQL& q, const QString& before, const QString& name) {
        for (int i = 0; i < q.ParamCount(); ++i)
            q.Params(i).SetAsInteger(0);
        if (!before.isEmpty())
            q.ParamByName(before);
        q.ParamByName(name).SetAsInteger(1);
        q.ExecQuery();
        QString cols;
        for (int i = 0; i < q.FieldCount(); ++i)
            cols += QString::number(q.Fields(i).AsInteger());
        q.Close();
        return cols;
    };
    std::map<QString, QString> first;
    for (const QString& n : names) {
        TIBSQL fresh(&db, &tr);
        fresh.SQL.SetText(text);
        first[n] = fed(fresh, QString(), n);
    }
    EXPECT_EQ(first["A"], QStringLiteral("10100"));
    EXPECT_EQ(first["b"], QStringLiteral("01001"));
    TIBSQL q(&db, &tr);
    q.SQL.SetText(text);
    for (int round = 0; round < 2; ++round)   // the second round finds the statement prepared
        for (const QString& before : names)
            for (const QString& n : names)
                EXPECT_EQ(fed(q, before, n), first[n]) << n.toStdString() << " after " << before.toStdString();
    // A new text forgets where the last lookup ended.
    q.ParamByName(QStringLiteral("a"));
    // The new text puts :C first. A position remembered from the old text, where :a came first,
    // would bind C and give 10 instead of 01.
    q.SQL.SetText(QStringLiteral("SELECT CAST(:C AS INTEGER) AS Y1, CAST(:A AS INTEGER) AS Y2 FROM RDB$DATABASE"));
    EXPECT_EQ(fed(q, QString(), QStringLiteral("A")), QStringLiteral("01"));
    EXPECT_THROW(q.ParamByName(QStringLiteral("B")), EIBClientError);
}

TEST_F(Embedded, ServerErrorsCarryCodesAndSql)
{
    exec({"CREATE TABLE U (K INTEGER NOT NULL PRIMARY KEY)"});
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("INSERT INTO U VALUES (:K)"));
    q.ParamByName(QStringLiteral("K")).SetAsInteger(1);
    q.ExecQuery();
    try {
        // K is still bound to 1, so the second run inserts the same key again.
        q.ExecQuery();
        FAIL() << "duplicate accepted";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), 335544665);   // unique key violation
        EXPECT_EQ(e.SQLCode(), -803);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("violation")));
        EXPECT_EQ(e.SQL(), QStringLiteral("INSERT INTO U VALUES (:K)"));
        EXPECT_EQ(e.Where(), QStringLiteral("TIBSQL.ExecQuery"));
    }
    q.SQL.SetText(QStringLiteral("SELECT NOPE FROM U"));
    try {
        q.ExecQuery();
        FAIL() << "bad column accepted";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.SQLCode(), -206);
        EXPECT_EQ(e.IBErrorCode(), 335544569);   // dynamic SQL error
    }
    TIBDatabase missing;
    missing.DatabaseName = dir.filePath(QStringLiteral("absent.fdb"));
    // The parameters are those of the working connection, which leaves the absent file as the
    // reason for the failure.
    missing.Params = db.Params;
    try {
        missing.Open();
        FAIL() << "opened a missing file";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), 335544344);   // I/O error
    }
    // The file is still absent, so a client error here, and not the I/O error, shows that the
    // character set name is checked before the file is opened.
    missing.Params << QStringLiteral("lc_ctype=SJIS_0208");
    EXPECT_THROW(missing.Open(), EIBClientError);
}

TEST_F(Embedded, TransactionsAndTheOwnTransactionGuard)
{
    exec({"CREATE TABLE T (A INTEGER)"});
    // Counts in a transaction of its own, so rows that tr has not committed are left out. With
    // rec_version it reads the last committed version and does not stumble over pending inserts.
    auto count = [&] {
        TIBTransaction r(&db);
        r.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("read")};
        r.StartTransaction();
        TIBSQL q(&db, &r);
        q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM T"));
        q.ExecQuery();
        return q.Fields(0).AsInteger();
    };
    auto insert = [&] {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("INSERT INTO T VALUES (1)"));
        q.ExecQuery();
    };
    {   // Not committed: rolled back when the guard goes.
        OwnTransaction own(tr);
        EXPECT_TRUE(own.Started());
        insert();
    }
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(count(), 0);
    {
        OwnTransaction own(tr);
        insert();
        own.Commit();
    }
    EXPECT_EQ(count(), 1);
    {   // Rolled back on an exception.
        try {
            OwnTransaction own(tr);
            insert();
            throw std::runtime_error("boom");
        } catch (const std::runtime_error&) {
        }
    }
    EXPECT_EQ(count(), 1);
    // A caller's transaction is neither committed nor ended by the guard.
    tr.StartTransaction();
    insert();
    {
        OwnTransaction own(tr);
        EXPECT_FALSE(own.Started());
        insert();
        // A guard that did not start the transaction leaves it alone even on Commit: tr stays
        // active, and the count stays 1 while two inserted rows are pending.
        own.Commit();
    }
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(count(), 1);
    tr.CommitRetaining();
    EXPECT_TRUE(tr.Active());
    // The one row committed earlier and the two pending ones make 3. The insert that follows is
    // undone by RollbackRetaining, so the count stays there.
    EXPECT_EQ(count(), 3);
    insert();
    tr.RollbackRetaining();
    EXPECT_EQ(count(), 3);
    tr.Rollback();
    EXPECT_FALSE(tr.InTransaction());

    // Statements need an active transaction; they never start one themselves.
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    EXPECT_THROW(q.ExecQuery(), EIBClientError);
    EXPECT_FALSE(tr.Active());

    // nowait: a second writer fails at once with a lock conflict.
    exec({"INSERT INTO T VALUES (7)"});
    TIBTransaction other(&db);
    // A concurrency transaction works on a snapshot. Both are started before either updates, so
    // both see the row with 7, and the second update meets the uncommitted change of the first.
    other.Params = {QStringLiteral("concurrency"), QStringLiteral("nowait")};
    tr.StartTransaction();
    other.StartTransaction();
    TIBSQL u1(&db, &tr), u2(&db, &other);
    u1.SQL.SetText(QStringLiteral("UPDATE T SET A = 8 WHERE A = 7"));
    u2.SQL.SetText(QStringLiteral("UPDATE T SET A = 9 WHERE A = 7"));
    u1.ExecQuery();
    try {
        u2.ExecQuery();
        FAIL() << "no lock conflict";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), 335544336) << e.Message().toStdString();   // update conflict
    }
    other.Rollback();
    tr.Rollback();
    // An unknown option word, here one with a letter missing, is refused and not silently dropped.
    EXPECT_THROW(TIBTransaction::BuildTPB({QStringLiteral("read_comitted")}), EIBClientError);
}

TEST_F(Embedded, ClosingTheDatabaseRollsBackOpenWork)
{
    exec({"CREATE TABLE T (A INTEGER)"});
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral("INSERT INTO T VALUES (1)"));
    q.ExecQuery();
    // The database is closed while tr is active and q is prepared. Both have to let go of it, and
    // both are used again after Open; q gets a new text first.
    db.Close();
    EXPECT_FALSE(tr.Active());
    EXPECT_FALSE(q.Prepared());
    db.Open();
    tr.StartTransaction();
    q.SQL.SetText(QStringLiteral("SELECT COUNT(*) FROM T"));
    q.ExecQuery();
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    EXPECT_TRUE(db.TestConnected());
}

TEST_F(Embedded, QueryBuffersRowsAndStoredProcedureReturnsOutputs)
{
    // "Txt" is quoted and therefore keeps its mixed case. The procedure takes the sum before it
    // inserts X, so the new row does not count in TOTAL.
    exec({"CREATE TABLE T (A INTEGER, S VARCHAR(10))",
          "INSERT INTO T VALUES (1, 'a')", "INSERT INTO T VALUES (2, 'b')", "INSERT INTO T VALUES (3, 'c')",
          "CREATE PROCEDURE ADDUP (X INTEGER, \"Txt\" VARCHAR(20)) RETURNS (TOTAL INTEGER, ECHO VARCHAR(20)) AS "
          "BEGIN SELECT SUM(A) + :X FROM T INTO :TOTAL; ECHO = :\"Txt\"; INSERT INTO T VALUES (:X, 'p'); END"});
    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SQL.SetText(QStringLiteral("SELECT A, S FROM T WHERE A >= :MINA ORDER BY A"));
    q.ParamByName(QStringLiteral("MINA")).SetAsInteger(2);
    q.Open();
    // The count is complete before any Next, because the query holds its rows in a buffer; that is
    // also what lets First go back after the end.
    EXPECT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("b"));
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("A")).AsInteger(), 3);
    q.Next();
    EXPECT_TRUE(q.Eof());
    q.First();
    EXPECT_EQ(q.FieldByName(QStringLiteral("A")).AsInteger(), 2);
    q.Close();
    q.ParamByName(QStringLiteral("MINA")).SetAsInteger(9);
    q.Open();
    EXPECT_TRUE(q.Eof());
    EXPECT_TRUE(q.IsEmpty());
    // Without a row a field can still be looked up by name, and it reads as null.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("A")).IsNull());

    TIBStoredProc sp(&db, &tr);
    sp.SetStoredProcName(QStringLiteral("ADDUP"));
    sp.ParamByName(QStringLiteral("X")).SetAsInteger(10);
    sp.ParamByName(QStringLiteral("Txt")).SetAsString(QStringLiteral("ﾃｽﾄ"));
    sp.ExecProc();
    // 1 + 2 + 3 from the table plus the X of 10.
    EXPECT_EQ(sp.ParamByName(QStringLiteral("TOTAL")).AsInteger(), 16);
    EXPECT_EQ(sp.ParamByName(QStringLiteral("ECHO")).AsString(), QStringLiteral("ﾃｽﾄ"));
}
