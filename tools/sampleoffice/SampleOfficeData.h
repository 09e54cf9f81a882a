#pragma once
// The contents of the sample office's statement data sets: accounts on the
// statement lines with their opening balances and monthly movements, the
// statement tables, journal rows and the fixed-asset register, for general
// business, real estate and agriculture.
//
// The same rows feed the income-tax builder's tests (their golden files are
// made from them) and the sample office of the tool nv-sample-office, so the
// figures of the sample are the tested ones. The sample office adds on top
// what makes every group of the export non-empty (manufacturing cost, the
// land-rent table, assets of more depreciation regimes) and the definition
// row of the data set.

#include "SampleOffice.h"
#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

// Runs statements in one transaction on a connection to the database at a
// path (embedded, or through the office's server: SampleServer()); destroyed without commit() it rolls back. Each sql()
// replaces the statement the previous one returned.
class TSampleSession {
public:
    explicit TSampleSession(const QString& path) : m_tr(&m_db)
    {
        m_db.DatabaseName = fnSampleAttachName(path);
        m_db.Params = fnSampleConnectParams();
        m_db.DefaultTransaction = &m_tr;
        m_db.Open();
        m_own.emplace(m_tr);
    }
    ~TSampleSession()
    {
        m_sql.reset();
        m_own.reset();  // rolls back what was not committed
        m_db.Close();
    }
    TSampleSession(const TSampleSession&) = delete;
    TSampleSession& operator=(const TSampleSession&) = delete;
    TIBSQL& sql(const QString& text)
    {
        m_sql = std::make_unique<TIBSQL>(&m_db, &m_tr);
        m_sql->SQL.SetText(text);
        return *m_sql;
    }
    // The first column of the first row as a number (0 without a row), with
    // one optional parameter bound (text or integer).
    int scalar(const QString& text, const QString& name = QString(), const QVariant& value = QVariant())
    {
        TIBSQL& q = sql(text);
        if (!name.isEmpty()) {
            if (value.typeId() == QMetaType::QString)
                q.ParamByName(name).SetAsString(value.toString());
            else
                q.ParamByName(name).SetAsInteger(value.toInt());
        }
        q.ExecQuery();
        const int v = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        return v;
    }
    void commit() { m_own->Commit(); }
    TIBDatabase& database() { return m_db; }
    TIBTransaction& transaction() { return m_tr; }

private:
    TIBDatabase m_db;
    TIBTransaction m_tr;
    std::optional<platform::OwnTransaction> m_own;
    std::unique_ptr<TIBSQL> m_sql;
};

// A value bound to a named parameter (std::monostate binds NULL; text given
// as const char* is UTF-8).
using TSampleValue = platform::SqlValue;
using TSampleRow = std::vector<std::pair<QString, TSampleValue>>;

// Writes rows in one transaction: it starts the transaction when none is
// active and commits only what it started (Commit); destroyed without Commit
// it rolls back what it started. One INSERT is prepared per table and column
// list and re-executed.
class TSampleDataWriter {
public:
    TSampleDataWriter(TIBDatabase& db, TIBTransaction& tr);
    ~TSampleDataWriter();
    TSampleDataWriter(const TSampleDataWriter&) = delete;
    TSampleDataWriter& operator=(const TSampleDataWriter&) = delete;

    // INSERT INTO table (names...) VALUES (:names...).
    void Insert(const QString& table, const TSampleRow& values);
    // Any other statement with bound parameters; returns the rows it changed.
    int Exec(const QString& sql, const TSampleRow& params = {});
    void Commit();

private:
    TIBDatabase& m_db;
    TIBTransaction& m_tr;
    platform::OwnTransaction m_own;
    std::map<QString, std::unique_ptr<TIBSQL>> m_inserts;
};

// One statement line of EXTERKS with the one account on it: group, line,
// account title and code, side code (1 debit, 2 debit-side deduction, 3
// credit) and opening balance.
struct TSampleLine {
    int rec;
    const char* group;
    int sub;
    const char* name;
    const char* kcode;
    int dac;
    int64_t opening;
};

// One journal entry of the year: `amount` yen in period number `period`,
// debited to account `debit` and credited to account `credit`. Every entry
// is balanced by its making; the accounts' monthly totals come from them.
struct TSampleEntry {
    int period;
    const char* debit;
    const char* credit;
    int64_t amount;
};

// The accounts of a data set on their statement lines, and the year's
// journal.
struct TSampleBook {
    std::vector<TSampleLine> Lines;
    std::vector<TSampleEntry> Entries;
};

// The opening balances of a book's lines: the debit side (side code 1) and
// the credit side (2 and 3). Equal for balanced books.
std::pair<int64_t, int64_t> fnSampleOpeningSides(const std::vector<TSampleLine>& lines);

// The head-office branch and the blank department the balances are kept for.
void pcSampleMasters(TSampleDataWriter& w);
// One line with its account and its opening balance.
void pcSampleLine(TSampleDataWriter& w, const TSampleLine& line);
// The monthly totals of the entries, per account and period. An entry that
// names an account of none of `lines` is refused (std::invalid_argument).
void pcSampleMoves(TSampleDataWriter& w, const std::vector<TSampleLine>& lines,
                   const std::vector<TSampleEntry>& entries);
// The masters, then every line, then the monthly totals of the journal.
void pcSampleLines(TSampleDataWriter& w, const TSampleBook& book);

// One asset of the register (KANRI = REC, quantity 1, wholly for the
// business) with the year's depreciation as the register keeps it.
void pcSampleAsset(TSampleDataWriter& w, int rec, int method, const QString& name, TDateTime acquired, int64_t cost,
                   int life, int64_t bookValue, int64_t depreciation);

// General business, fiscal year 2024: the book, then the statement tables,
// the reduced-rate journal rows and four assets (old straight line, 250 %
// and 200 % declining balance, a small-sum asset). The year's depreciation
// entry is the schedule's total of these assets.
const TSampleBook& fnIppanSampleBook();
// Without `reducedRateRows` the reduced-rate journal rows are left to the
// caller's journal (the sample office books them as real entries).
void pcIppanSampleTables(TSampleDataWriter& w, bool reducedRateRows = true);
// Real estate, fiscal year 2024, with the register of the buildings.
const TSampleBook& fnFudosanSampleBook();
void pcFudosanSampleTables(TSampleDataWriter& w);
// Agriculture, fiscal year 2024, with the register of the farm machinery.
const TSampleBook& fnNougyouSampleBook();
void pcNougyouSampleTables(TSampleDataWriter& w);

// The serial of the installation that keeps the sample office's data sets
// (their definition rows carry it; the relay requests send it).
inline constexpr const char* kSampleSerial = "FA17202400123456";

// The income kinds of the sample data sets (the export's SYOTOKUSYURUI).
constexpr int kSampleIppan = 1;
constexpr int kSampleFudosan = 3;
constexpr int kSampleNougyou = 4;

// What the catalogue and the definition row say of one sample data set.
struct TSampleDataSetDef {
    int Kind;          // income kind 1, 3 or 4
    int CodeType;      // the data set's code type: 1, 2 or 4
    QString Folder;    // the folder name below the office's data folder
    QString Shougou;   // the client's name
    QString Code;      // the client code (the definition row's and the catalogue's)
};
const std::vector<TSampleDataSetDef>& fnSampleDataSetDefs();

// The whole book of the sample office's data set of the kind: the tested
// book above with what the sample office adds (the general business's
// manufacturing cost and two more assets), balanced on its own.
TSampleBook fnSampleOfficeBook(int kind);

// One entry written through the data set's own journal procedure, which
// books it into the period totals: its date, period, settlement flag,
// voucher number, branch, amount, rate kind, tax calculation (0 tax
// contained, 2 none) and text, and its debit and credit sides (account user
// code, sub-account " " for none, department, names, tax code with its
// output/input class and side, the amount without tax, the tax and the rate).
struct TSampleEntryHead {
    TDateTime Date;
    int Period = 0;
    int Kessan = 0;
    int Dnum = 0;
    QString Scode;
    Currency Amount;
    int OldRate = 0;
    int TaxCalcu = 2;
    QString Text;
};
struct TSampleEntrySide {
    QString kgroup, kcode, hcode = QStringLiteral(" "), bcode, kname, hname, bname;
    int tax = 910, uh = 0, dc = 0;
    Currency nuk, zei, rit;
};
void pcSampleEntry(TSampleDataWriter& w, const TSampleEntryHead& head, const TSampleEntrySide& L,
                   const TSampleEntrySide& R);

// One entry of a sample office's journal: the book's entry with the day of
// its month, the sub-accounts and departments of its sides, its rate kind
// (0 standard, 4 reduced) and its text.
struct TSampleJournalEntry {
    int Period = 0;
    int Day = 1;
    QString Debit, DebitHojo, DebitBumon;
    QString Credit, CreditHojo, CreditBumon;
    int64_t Amount = 0;
    int RateKind = 0;
    QString Text;
};
// The journal of the sample office's data set of the kind: every entry of
// its book, some split over sub-accounts and departments or into a
// reduced-rate part, so that every account's period totals stay those of the
// book.
std::vector<TSampleJournalEntry> fnSampleOfficeJournal(int kind);
// The same for another year's entries on the kind's accounts (an earlier
// year's book): split as the kind's journal splits them.
std::vector<TSampleJournalEntry> fnSampleOfficeJournal(int kind, const std::vector<TSampleEntry>& entries);
// Writes a journal of the kind dated in the fiscal year through the data
// set's own journal procedure, which books it into the period totals; the
// data set must hold the kind's masters (pcFillSampleDataSet).
void pcSampleOfficeJournal(TSampleDataWriter& w, int kind, const std::vector<TSampleJournalEntry>& journal,
                           int fiscalYear);
// The budgets of a year's books: for every profit-and-loss account, each
// month's share of the year's movement on its side, rounded up to a thousand
// yen (the second and third series 5 % above and below), on the account's
// rows without branch, department or sub-account. Written after the journal.
void pcSampleBudgets(TSampleDataWriter& w);
// The tax code an account of the kind uses on either side (110 taxable
// sales, 310 taxable purchases, 910 outside the tax).
int fnSampleTaxCode(int kind, const QString& kcode);
// The date of an entry of period `period` (1 to 16, settlement periods 4, 8,
// 12 and 16 on their quarter's last day) in a calendar fiscal year.
TDateTime fnSampleEntryDate(int fiscalYear, int period, int day);

// Fills a fresh data set of the kind: the definition row (fiscal year 2024,
// an individual's data), the lines, the statement tables and the sample's
// additions; one transaction, committed at the end.
void pcFillSampleDataSet(TIBDatabase& db, const TSampleDataSetDef& def);

// The journal counts of a data set as its information file carries them
// (仕訳件数): the live entries, and those together with the changed and
// deleted ones, counted as the data module's refresh counts them.
void pcSampleJournalCounts(const QString& dataSet, int32_t& live, int32_t& total);
