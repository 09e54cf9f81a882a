// The data module's small lookups on the open data set: account and journal
// counts, the purge of superseded journal rows, branch settings, the database
// version, the operator level's menu restriction, past-year balances and the
// existence tests on the server's system tables.
//
// Every lookup starts IBTransactionDAT (IBTransactionDEF for the system
// database) only when it is not active and ends only what it started, so a
// caller's open work is never committed or rolled back here. Values always
// travel as bound parameters.

#include "database/DataModule.h"

#include "common/uAccDbError.h"
#include "common/uAccMessage.h"
#include "platform/db/IBError.h"

#include <QLoggingCategory>

#include <exception>

// Each query method here follows one pattern: it takes an OwnTransaction, binds the parameters,
// reads one result into a local variable, closes the query, commits and returns the local.
// Handlers sit outside the scope of the transaction object, so that object is already gone when an
// error dialog appears. Failures come back as a neutral value (-1, an empty text, zero or false),
// except in fnGetBumEX and fnJobRestrict, which let exceptions through to the caller. The branch
// and fiscal-term inputs come from the shared SystemDef and AccInf, and fnGetSisetumei can change
// SystemDef through GetOpeDefSisetu.
Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

// Reports a failure of a lookup: a database error through the error handler,
// anything else through the detail dialog, both with the lookup's message.
void reportFailure(const std::exception& e, const QString& tag, const QString& message)
{
    // The cast sees the real type only because the handlers catch by reference; catching by value
    // would slice the exception and send database errors to the plain dialog.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, tag, message, true);
    else
        pcMessageDlgError(message, e);
}

// Shared by fnKanendZan and fnSisetuKmk_KanendZan, both for a failed query and for a KAISINO
// outside the slot table.
const QString KanendZanMessage = QStringLiteral("過年度残高のチェックに失敗しました。");

} // namespace

// Counts the KAMOKU_SZ rows of the operator's current branch, SystemDef.OPSCODE. Callers must tell
// 0 (nothing set up) from -1 (the reading failed, already reported).
int32_t TDM::fnGetKamokuCount()
{
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ WHERE SCODE=:SCODE"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(SystemDef.OPSCODE);
        q.Open();
        const int32_t result = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.fnGetKamokuCount"),
                      QStringLiteral("処理施設の使用科目設定状態の取得に失敗しました。"));
    }
    return -1;
}

// Mode selects the statement and an empty Scode means all branches. Modes 1, 2, 3 and 5 return row
// counts, and so does 4 without a branch; other modes return the highest SWKREC, which is not a
// count when numbers have gaps. -1 means the reading failed.
int32_t TDM::fnGetSiwakeCount(int32_t Mode, const QString& Scode, const QString& KCODE, const QString& HCODE)
{
    const bool branch = !Scode.isEmpty();
    QString sql;
    // Mode 4 has no branch form, so with a branch it is turned into 0 and falls to the default
    // case. Mode 4 with Scode "01" therefore returns MAX(SWKREC) of branch 01, not the MNUM count.
    switch (branch && Mode == 4 ? 0 : Mode) {
    case 1:
    case 2:
    case 3:
        // Modes 1 and 2 are themselves the DELFLG value searched for, while 3 stands for DELFLG 0,
        // the entries still in force. Mode 2 gives DELFLG=2, mode 3 gives DELFLG=0.
        sql = QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE ")
              + (branch ? QStringLiteral("(SCODE=:SCODE) AND ") : QString())
              + QStringLiteral("(DELFLG=%1) AND (TAISHAKU=1) ").arg(Mode == 3 ? 0 : Mode);
        break;
    case 4:
        sql = QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE (DELFLG=0) AND ( MNUM>16 ) ");
        break;
    case 5:
        sql = QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE ")
              + (branch ? QStringLiteral("(SCODE=:SCODE) AND ") : QString())
              + QStringLiteral("(KCODE=:KCODE) AND (HCODE=:HCODE) AND (DELFLG=0) ");
        break;
    default:
        sql = branch ? QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE WHERE (SCODE=:SCODE)")
                     : QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE ");
        break;
    }
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(sql);
        // The conditions for binding must match those used to build the text: :SCODE is in the
        // statement exactly when branch is set, and :KCODE and :HCODE exactly in mode 5.
        if (branch)
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(Scode);
        if (Mode == 5) {
            q.ParamByName(QStringLiteral("KCODE")).SetAsString(KCODE);
            q.ParamByName(QStringLiteral("HCODE")).SetAsString(HCODE);
        }
        q.Open();
        const int32_t result = q.Eof() ? 0 : q.Fields(0).AsInteger();
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.GetSiwakeCount"), QStringLiteral("仕訳の現在件数の取得に失敗しました。"));
    }
    return -1;
}

// The arguments choose one of three scopes: one branch and one DELFLG value, one account, or one
// account with its sub-code. Once KCODE is given, Mode and Scode are ignored and rows of all
// branches are affected. True means the statement ran, even if it matched no row.
bool TDM::pcSiwakeDEL(int32_t Mode, const QString& Scode, const QString& KCODE, const QString& HCODE)
{
    // Only rows of changed or deleted entries (DELFLG <> 0) are ever deleted.
    TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
    if (KCODE.isEmpty()) {
        // Mode goes straight into the DELFLG condition, so this test is what keeps entries in
        // force from being deleted: mode 0 would otherwise produce DELFLG=0. Mode 3, valid in
        // fnGetSiwakeCount, is refused here too.
        if (Mode != 1 && Mode != 2) {
            qCWarning(lcDataModule) << "journal purge without an account code and with mode" << Mode
                                    << "deletes nothing";
            return false;
        }
        q.SQL.Add(QStringLiteral("DELETE FROM SIWAKE WHERE (SCODE=:SCODE) AND (DELFLG=%1) ").arg(Mode));
    } else if (HCODE.isEmpty()) {
        // An entry names accounts in both KCODE and R_KCODE, so a row goes when the account stands
        // on either side. The same value is bound under two parameter names for this.
        q.SQL.Add(QStringLiteral("DELETE FROM SIWAKE WHERE (DELFLG<>0) AND ((KCODE=:KCODE) OR (R_KCODE=:R_KCODE)) "));
    } else {
        q.SQL.Add(QStringLiteral("DELETE FROM SIWAKE WHERE (DELFLG<>0) AND( ((KCODE=:KCODE) AND (HCODE=:HCODE)) OR "
                                 "((R_KCODE=:R_KCODE) AND (R_HCODE=:R_HCODE)) ) "));
    }
    const QString message = QStringLiteral("仕訳の削除に失敗しました。");
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        if (KCODE.isEmpty()) {
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(Scode.trimmed());
        } else {
            q.ParamByName(QStringLiteral("KCODE")).SetAsString(KCODE);
            q.ParamByName(QStringLiteral("R_KCODE")).SetAsString(KCODE);
            if (!HCODE.isEmpty()) {
                q.ParamByName(QStringLiteral("HCODE")).SetAsString(HCODE);
                q.ParamByName(QStringLiteral("R_HCODE")).SetAsString(HCODE);
            }
        }
        q.ExecQuery();
        q.Close();
        own.Commit();
        return true;
    } catch (const EIBError& e) {
        // The handler gets an empty message here because the purge's own text is shown by the
        // separate dialog that follows.
        pcErrFbAccess(e, QStringLiteral("TDM.pcSiwakeDEL"), QString(), true);
        fnMessageDlg(message, mtError, mbOK);
    } catch (const std::exception& e) {
        pcMessageDlgError(message, e);
    }
    return false;
}

// Returns the branch name for pSCODE, or that of the operator's default branch when the code has
// no named row. That fallback is not a pure reading: GetOpeDefSisetu resets the current branch,
// its class and its colour in SystemDef.
QString TDM::fnGetSisetumei(const QString& pSCODE)
{
    try {
        QString code = pSCODE;
        qint64 count = 0;
        {
            // This block ends the first transaction object before GetOpeDefSisetu is called, which
            // takes its own on the same IBTransactionDAT.
            platform::OwnTransaction own(IBTransactionDAT);
            TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
            // COUNT(SNAME) skips rows whose name is NULL, so a branch without a name also leads to
            // the default branch. With SITEN_KANRI at 1 the blank code is excluded as well.
            q.SQL.Add(QStringLiteral("SELECT COUNT(SNAME) AS RECCNT FROM SISETUMST"));
            q.SQL.Add(QStringLiteral("WHERE (SCODE=:SCODE)"));
            if (AccInf.SITEN_KANRI == 1)
                q.SQL.Add(QStringLiteral("AND (SCODE<>'')"));
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(code);
            q.Open();
            count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInt64();
            q.Close();
            own.Commit();
        }
        if (count == 0) {
            // The operator's default branch stands in; it reports its own errors.
            GetOpeDefSisetu();
            code = SystemDef.OPSCODE;
        }
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT SNAME FROM SISETUMST WHERE SCODE=:SCODE"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(code);
        q.Open();
        const QString result = q.Eof() ? QString() : q.FieldByName(QStringLiteral("SNAME")).AsString();
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.fnGetSisetumei"), QStringLiteral("本・支店名の取得に失敗しました。"));
    }
    return QString();
}

// A branch without a SISETUMST row yields 1, whereas fnBumonTest answers false for the same case.
// Errors are not caught here, so the caller has to handle them.
int32_t TDM::fnGetBumEX(const QString& pSCODE)
{
    platform::OwnTransaction own(IBTransactionDAT);
    TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=:SCODE "));
    q.ParamByName(QStringLiteral("SCODE")).SetAsString(pSCODE);
    q.Open();
    const int32_t result = q.Eof() ? 1 : q.FieldByName(QStringLiteral("BUMEX")).AsInteger();
    q.Close();
    own.Commit();
    return result;
}

QString TDM::fnGetDataBaseVer()
{
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1"));
        q.Open();
        // "0.0.0" serves both when ACCVERSION has no row 1 and when the reading fails; only the
        // second case shows a message.
        QString result = QStringLiteral("0.0.0");
        if (!q.Eof())
            result = QStringLiteral("%1.%2.%3")
                         .arg(q.Fields(0).AsInteger())
                         .arg(q.Fields(1).AsInteger())
                         .arg(q.Fields(2).AsInteger());
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.fnGetDataBaseVer"),
                      QStringLiteral("データベースのバージョンの取得に失敗しました。"));
    }
    return QStringLiteral("0.0.0");
}

// True means restricted: the level needs rows for both menu 201 and menu 211 to be free. Two rows
// give false, one or none gives true. Database errors pass to the caller.
bool TDM::fnJobRestrict()
{
    platform::OwnTransaction own(IBTransactionDEF);
    TIBQuery q(&IBDatabaseDEF, &IBTransactionDEF);
    q.SQL.Add(QStringLiteral("SELECT count(*) FROM JOBCONTROL WHERE LEVELNO=:LEVELNO AND ( MENUNO=201 OR MENUNO=211 )"));
    q.ParamByName(QStringLiteral("LEVELNO")).SetAsInteger(SystemDef.OPLevel);
    q.Open();
    const int32_t count = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    own.Commit();
    return count < 2;
}

// Maps the fiscal term number to the number of balance slots to add up, and returns -1 outside 2
// to 13. Term 1 is also refused, so callers must deal with it first.
int32_t TDM::fnKanendSlotCount(int32_t AKaisiNo)
{
    static constexpr int32_t table[] = {1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 16};
    if (AKaisiNo < 2 || AKaisiNo > 13)
        return -1;
    // The first element belongs to term 2, hence the offset. Term 4 reads table[2] and gives 4;
    // term 13 reads table[11], the last element, and gives 16. The steps are uneven, so the value
    // can't be computed as term minus one.
    return table[AKaisiNo - 2];
}

namespace {

// "SUM(KOMIZAN_1+NUKIZAN_1+...+KOMIZAN_n+NUKIZAN_n) AS SUMVALUE"; the column
// names come from the slot numbers only.
QString kanendSumExpression(int32_t slotCount)
{
    // Both %1 marks of a part take the same number. For slotCount 2 the result is
    // SUM(KOMIZAN_1+NUKIZAN_1+KOMIZAN_2+NUKIZAN_2) AS SUMVALUE.
    QStringList parts;
    for (int32_t i = 1; i <= slotCount; ++i)
        parts << QStringLiteral("KOMIZAN_%1+NUKIZAN_%1").arg(i);
    return QStringLiteral("SUM(") + parts.join(QLatin1Char('+')) + QStringLiteral(") AS SUMVALUE");
}

} // namespace

// Adds up the past-year balances of one branch over its KAKOZAN rows with NENDO 0 and a non-blank
// BCODE. Zero is returned for the first term, for a reported failure and for a real zero total
// alike.
Currency TDM::fnKanendZan(const QString& pSCODE)
{
    // The first term has no earlier years, so the database is not asked; without this exit
    // fnKanendSlotCount would return -1 and raise an error message.
    if (AccInf.KAISINO == 1)
        return Currency();
    const int32_t slotCount = fnKanendSlotCount(AccInf.KAISINO);
    if (slotCount < 0) {
        pcMessageDlgDetail(KanendZanMessage, QStringLiteral("KAISINO=%1").arg(AccInf.KAISINO), mtError);
        return Currency();
    }
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT ") + kanendSumExpression(slotCount) + QStringLiteral(" FROM KAKOZAN"));
        q.SQL.Add(QStringLiteral("WHERE (NENDO=0) AND (SCODE=:SCODE) AND (BCODE<>'')"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(pSCODE);
        q.Open();
        const Currency result = q.Eof() ? Currency() : q.Fields(0).AsCurrency();
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.fnKanendZan"), KanendZanMessage);
    }
    return Currency();
}

// Tells whether the past-year total of one account in one branch differs from zero. Unlike
// fnKanendZan it filters by KCODE and does not exclude rows with a blank BCODE.
bool TDM::fnSisetuKmk_KanendZan(const QString& pSCODE, const QString& pKCODE)
{
    if (AccInf.KAISINO == 1)
        return false;
    const int32_t slotCount = fnKanendSlotCount(AccInf.KAISINO);
    if (slotCount < 0) {
        pcMessageDlgDetail(KanendZanMessage, QStringLiteral("KAISINO=%1").arg(AccInf.KAISINO), mtError);
        return false;
    }
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT ") + kanendSumExpression(slotCount) + QStringLiteral(" FROM KAKOZAN"));
        q.SQL.Add(QStringLiteral("WHERE (NENDO=0) AND (SCODE=:SCODE) AND (KCODE=:KCODE)"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(pSCODE);
        q.ParamByName(QStringLiteral("KCODE")).SetAsString(pKCODE);
        q.Open();
        const bool result = !q.Eof() && q.Fields(0).AsCurrency() != Currency();
        q.Close();
        own.Commit();
        return result;
    } catch (const std::exception& e) {
        reportFailure(e, QStringLiteral("TDM.fnSisetuKmk_KanendZan"), KanendZanMessage);
    }
    return false;
}

// True only when the operator's current branch has a row with BUMEX exactly 1. Only database
// errors are caught; other exceptions reach the caller.
bool TDM::fnBumonTest()
{
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=:SCODE"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(SystemDef.OPSCODE);
        q.Open();
        const bool result = !q.Eof() && q.Fields(0).AsInteger() == 1;
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.fnBumonTest"), QStringLiteral("支店別の部門有無のチェックに失敗しました。"), true);
    }
    return false;
}

namespace {

// Holds plain UTF-16 literals instead of QString so that each test can be a constexpr constant;
// existence() converts them when it needs them.
struct ExistenceTest {
    const char16_t* sql;
    const char16_t* tag;
    const char16_t* message;
};

// Count > 0 of a statement over the system tables; the names are bound.
bool existence(TIBDatabase& db, TIBTransaction& tr, const ExistenceTest& test,
               std::initializer_list<std::pair<QString, QString>> params)
{
    try {
        platform::OwnTransaction own(tr);
        TIBQuery q(&db, &tr);
        q.SQL.Add(QString::fromUtf16(test.sql));
        // The names in params must match the parameter names written in test.sql, since binding is
        // by name and not by position.
        for (const auto& [name, value] : params)
            q.ParamByName(name).SetAsString(value);
        q.Open();
        const bool result = !q.Eof() && q.Fields(0).AsInteger() > 0;
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QString::fromUtf16(test.tag), QString::fromUtf16(test.message), true);
    }
    return false;
}

} // namespace

// Counts the relation's columns, not tables, so a table with five columns gives 5 and passes the
// test for more than zero. Views have rows in RDB$RELATION_FIELDS too, so a view's name also
// answers true. The name is compared as given, and Firebird stores unquoted names in upper case.
bool TDM::fnExistence_Table(const QString& __TableName)
{
    static constexpr ExistenceTest test{u"SELECT Count(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME=:Table_NAME",
                                        u"TDM.fnExistence_Table", u"テーブルの存在情報の取得に失敗しました。"};
    return existence(IBDatabaseDAT, IBTransactionDAT, test, {{QStringLiteral("Table_NAME"), __TableName}});
}

// Both names must match on the same row, so at most one row is found. Neither is changed to upper
// case here.
bool TDM::fnExistence_Field(const QString& __TableName, const QString& __FieldName)
{
    static constexpr ExistenceTest test{
        u"SELECT count(*) FROM RDB$RELATION_FIELDS WHERE (RDB$RELATION_NAME=:TABLE_NAME) AND (RDB$FIELD_NAME=:FIELD_NAME )",
        u"TDM.fnExistence_Field", u"テーブル項目の存在情報の取得に失敗しました。"};
    return existence(IBDatabaseDAT, IBTransactionDAT, test,
                     {{QStringLiteral("TABLE_NAME"), __TableName}, {QStringLiteral("FIELD_NAME"), __FieldName}});
}

// RDB$VIEW_RELATIONS holds a row for each relation a view draws on, so a view joining three tables
// counts 3.
bool TDM::fnExistence_VIEW(const QString& __VIEWName)
{
    static constexpr ExistenceTest test{u"SELECT Count(*) FROM RDB$VIEW_RELATIONS WHERE( RDB$VIEW_NAME= :VIEW_NAME )",
                                        u"TDM.fnExistence_VIEW", u"ビューの存在情報の取得に失敗しました。"};
    return existence(IBDatabaseDAT, IBTransactionDAT, test, {{QStringLiteral("VIEW_NAME"), __VIEWName}});
}

bool TDM::fnExistence_Procedure(const QString& __ProcName)
{
    static constexpr ExistenceTest test{
        u"SELECT Count(*) FROM RDB$PROCEDURES WHERE (RDB$PROCEDURE_NAME= :PROCEDURE_NAME) ",
        u"TDM.fnExistence_Procedure", u"ストアドプロシジャーの存在情報の取得に失敗しました。"};
    return existence(IBDatabaseDAT, IBTransactionDAT, test, {{QStringLiteral("PROCEDURE_NAME"), __ProcName}});
}

bool TDM::fnExistence_Trigger(const QString& __TriggerName)
{
    static constexpr ExistenceTest test{u"SELECT Count(*) FROM RDB$TRIGGERS WHERE (RDB$TRIGGER_NAME= :TRIGGER_NAME) ",
                                        u"TDM.fnExistence_Trigger", u"トリガーの存在情報の取得に失敗しました。"};
    return existence(IBDatabaseDAT, IBTransactionDAT, test, {{QStringLiteral("TRIGGER_NAME"), __TriggerName}});
}
