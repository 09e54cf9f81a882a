// The data module's small keyed stores: the numbered records of SYSTEMINI in
// the system database, the relay-server accounts of TUSIN_ID, the free text
// XSTR of the data set's definition row and the opening balance of the
// owner's capital account.

#include "database/DataModule.h"

#include "common/uAccDbError.h"
#include "common/uAccMessage.h"
#include "platform/db/IBError.h"

#include <exception>
#include <stdexcept>

namespace {

void checkRelaySlot(int32_t index)
{
    // Runs before AccInf's arrays are indexed, so a wrong slot ends in an exception and not in a
    // read or write past their end. Both 0 and 5 are allowed.
    if (index < 0 || index > 5)
        throw std::out_of_range("relay-server slot " + std::to_string(index) + " outside 0..5");
}

// Failure of a SYSTEMINI operation: a caller's open transaction gets the
// exception; otherwise it is shown here and the operation answers false.
bool sysIniFailure(bool callerTransaction, const std::exception& e, const QString& tag, const QString& message)
{
    // A throw without operand passes on the exception being handled, with its original type. This
    // function may therefore be called only from inside a catch block; anywhere else this line
    // would end the program.
    if (callerTransaction)
        throw;
    // Database errors go to the database error handler, everything else to the plain message
    // dialog.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        pcErrFbAccess(*ib, tag, message, true);
    else
        pcMessageDlgError(message, e);
    return false;
}

} // namespace

bool TDM::GetSysIni(TSystemIniRec& ASysIni)
{
    // Cleared before reading, so a record that does not exist comes back as zeros and an empty
    // text. Rec is the key and stays as the caller set it.
    ASysIni.Info1 = ASysIni.Info2 = ASysIni.Info3 = ASysIni.Info4 = ASysIni.Info5 = 0;
    ASysIni.InfoText.clear();
    // Has to be asked before OwnTransaction starts one; afterwards the transaction would be active
    // in either case and every error would be rethrown.
    const bool callerTransaction = IBTransactionDEF.Active();
    try {
        // Lives inside the try block, so it is destroyed before the handler runs and before a
        // message box can wait for the user.
        platform::OwnTransaction own(IBTransactionDEF);
        TIBQuery& q = IBQSysDefGet;
        // The query is a member of the data module and may still hold the statement of an earlier
        // call, so it is closed and emptied first.
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI"));
        q.SQL.Add(QStringLiteral("WHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ASysIni.Rec);
        q.Open();
        // True is returned without a matching record too: the result says that the read worked,
        // not that the record exists.
        if (q.RecordCount() == 1) {
            ASysIni.Info1 = q.Fields(0).AsInteger();
            ASysIni.Info2 = q.Fields(1).AsInteger();
            ASysIni.Info3 = q.Fields(2).AsInteger();
            ASysIni.Info4 = q.Fields(3).AsInteger();
            ASysIni.Info5 = q.Fields(4).AsInteger();
            ASysIni.InfoText = q.Fields(5).AsString();
        }
        q.Close();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        // Leaving the try block does not close a member query as it would destroy a local one, so
        // a failure after Open needs this Close.
        IBQSysDefGet.Close();
        return sysIniFailure(callerTransaction, e, QStringLiteral("TDM.GetSysIni"),
                             QStringLiteral("システム情報の取得に失敗しました。\rアプリケーションを終了します。"));
    }
}

bool TDM::SetSysIni(const TSystemIniRec& ASysIni)
{
    // Taken before OwnTransaction for the same reason as in GetSysIni: it decides whether a
    // failure is rethrown or shown.
    const bool callerTransaction = IBTransactionDEF.Active();
    try {
        platform::OwnTransaction own(IBTransactionDEF);
        TIBQuery& q = IBQSysDefPut;
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI"));
        q.SQL.Add(QStringLiteral("WHERE REC=:REC"));
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ASysIni.Rec);
        q.Open();
        // Chooses between UPDATE and INSERT. The count and the write run in the same transaction.
        const bool exists = !q.Eof() && q.FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
        q.Close();
        q.SQL.Clear();
        if (exists) {
            q.SQL.Add(QStringLiteral("UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,RESERVE3=:RESERVE3,"
                                     "RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR"));
            q.SQL.Add(QStringLiteral("WHERE REC=:REC"));
        } else {
            q.SQL.Add(QStringLiteral("INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR)"));
            q.SQL.Add(QStringLiteral("VALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,:SSTR)"));
        }
        // Both statements use the same seven parameter names, so one block binds either of them. A
        // name changed in one statement has to change in the other and here.
        q.ParamByName(QStringLiteral("REC")).SetAsInteger(ASysIni.Rec);
        q.ParamByName(QStringLiteral("RESERVE1")).SetAsInteger(ASysIni.Info1);
        q.ParamByName(QStringLiteral("RESERVE2")).SetAsInteger(ASysIni.Info2);
        q.ParamByName(QStringLiteral("RESERVE3")).SetAsInteger(ASysIni.Info3);
        q.ParamByName(QStringLiteral("RESERVE4")).SetAsInteger(ASysIni.Info4);
        q.ParamByName(QStringLiteral("RESERVE5")).SetAsInteger(ASysIni.Info5);
        q.ParamByName(QStringLiteral("SSTR")).SetAsString(ASysIni.InfoText);
        q.ExecSQL();
        q.Close();
        own.Commit();
        return true;
    } catch (const std::exception& e) {
        IBQSysDefPut.Close();
        return sysIniFailure(callerTransaction, e, QStringLiteral("TDM.SetSysIni"),
                             QStringLiteral("システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。"));
    }
}

void TDM::SetRelayServerInfo(int32_t ARec, int32_t AIndex)
{
    checkRelaySlot(AIndex);
    // Emptied before anything can fail or return early, so a missing table or row leaves an empty
    // slot and not the account loaded before.
    AccInf.WEB_HOLDER2[AIndex].clear();
    AccInf.PASWORD2[AIndex].clear();
    // A data set may lack this table; that counts as "no account" and is no error.
    if (!fnExistence_Table(QStringLiteral("TUSIN_ID")))
        return;
    platform::OwnTransaction own(IBTransactionDAT);
    TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID"));
    q.SQL.Add(QStringLiteral("WHERE REC=:REC"));
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
    // ARec picks the row in the table and AIndex the slot in AccInf; the two are independent. If
    // several rows matched, the last would stay. Errors are not caught here and go to the caller.
    for (q.Open(); !q.Eof(); q.Next()) {
        AccInf.WEB_HOLDER2[AIndex] = q.FieldByName(QStringLiteral("HOLDER")).AsString();
        AccInf.PASWORD2[AIndex] = q.FieldByName(QStringLiteral("PASWORD")).AsString();
    }
    q.Close();
    own.Commit();
}

void TDM::UpdateRelayServerInfo(int32_t ARec, int32_t AIndex)
{
    checkRelaySlot(AIndex);
    // The counterpart of SetRelayServerInfo: despite the names, that one reads the table into
    // AccInf, and this one writes the slot from AccInf to the table.
    UpdateRelayServerInfo(ARec, AccInf.WEB_HOLDER2[AIndex], AccInf.PASWORD2[AIndex]);
}

void TDM::UpdateRelayServerInfo(int32_t ARec, const QString& AWeb_Holder, const QString& APassword)
{
    // Needs TUSIN_ID to exist. Unlike SetRelayServerInfo it does not test for the table, so a
    // missing one reaches the caller as a database error.
    platform::OwnTransaction own(IBTransactionDAT);
    TIBQuery test(&IBDatabaseDAT, &IBTransactionDAT);
    // Counted, so that a row numbered 0 is found as well.
    test.SQL.Add(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM TUSIN_ID"));
    test.SQL.Add(QStringLiteral("WHERE REC=:REC"));
    test.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
    test.Open();
    const bool exists = !test.Eof() && test.FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
    test.Close();
    TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
    if (exists) {
        q.SQL.Add(QStringLiteral("UPDATE TUSIN_ID SET HOLDER=:HOLDER,PASWORD=:PASWORD"));
        q.SQL.Add(QStringLiteral("WHERE REC=:REC"));
    } else {
        q.SQL.Add(QStringLiteral("INSERT INTO TUSIN_ID(REC,HOLDER,PASWORD)"));
        q.SQL.Add(QStringLiteral("VALUES(:REC,:HOLDER,:PASWORD)"));
    }
    // Bound once for either statement, as both use the same three names.
    q.ParamByName(QStringLiteral("REC")).SetAsInteger(ARec);
    q.ParamByName(QStringLiteral("HOLDER")).SetAsString(AWeb_Holder);
    q.ParamByName(QStringLiteral("PASWORD")).SetAsString(APassword);
    q.ExecQuery();
    q.Close();
    own.Commit();
}

void TDM::GetAccInfoXStrField(QString& AValue)
{
    // Emptied first, so without a row numbered 1 the caller gets an empty text and not his old
    // value.
    AValue.clear();
    platform::OwnTransaction own(IBTransactionDAT);
    TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("SELECT XSTR FROM ACCDEF1"));
    q.SQL.Add(QStringLiteral("WHERE REC=1"));
    for (q.Open(); !q.Eof(); q.Next())
        AValue = q.Fields(0).AsString();
    q.Close();
    own.Commit();
}

void TDM::SetAccInfoXStrField(const QString& AValue)
{
    platform::OwnTransaction own(IBTransactionDAT);
    TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
    // Updates only: if there is no row with REC 1, nothing is stored and no error is raised.
    q.SQL.Add(QStringLiteral("UPDATE ACCDEF1 SET XSTR=:XSTR"));
    q.SQL.Add(QStringLiteral("WHERE REC=1"));
    q.ParamByName(QStringLiteral("XSTR")).SetAsString(AValue);
    q.ExecQuery();
    q.Close();
    own.Commit();
}

Currency TDM::GetMotoirekinKaisizan(int32_t ANendo, const QString& ASCODE, const QString& ABCODE)
{
    // For every other DATATYPE the answer is zero without touching the database.
    if (AccInf.DATATYPE != 2)
        return Currency();
    // As in GetSiwakeCount, trimming only decides whether a condition is written; the value is
    // bound as given.
    const bool branch = !ASCODE.trimmed().isEmpty();
    const bool department = !ABCODE.trimmed().isEmpty();
    QString conditions;
    if (branch)
        conditions += QStringLiteral("AND (SCODE =:SCODE)");
    // With both codes the text becomes "AND (SCODE =:SCODE)AND (BCODE =:BCODE)". It relies on the
    // WHERE line added before it below.
    if (department)
        conditions += QStringLiteral("AND (BCODE =:BCODE)");
    try {
        platform::OwnTransaction own(IBTransactionDAT);
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT SUM(KISHU)AS ZANDAKA FROM KAKOZAN"));
        q.SQL.Add(QStringLiteral("WHERE (NENDO=:NENDO) AND (KCODE=:KCODE)"));
        q.SQL.Add(conditions);
        q.ParamByName(QStringLiteral("NENDO")).SetAsInteger(ANendo);
        q.ParamByName(QStringLiteral("KCODE")).SetAsString(AccInf.MOTOIREKIN);
        // Uses the same flags as the conditions, since a parameter exists only if its condition is
        // in the text.
        if (branch)
            q.ParamByName(QStringLiteral("SCODE")).SetAsString(ASCODE);
        if (department)
            q.ParamByName(QStringLiteral("BCODE")).SetAsString(ABCODE);
        q.Open();
        const Currency result = q.Eof() ? Currency() : q.FieldByName(QStringLiteral("ZANDAKA")).AsCurrency();
        q.Close();
        own.Commit();
        return result;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.GetMotoirekinKaisizan"), QString(), true);
        // Passed on after logging, so a failed read is not taken for a balance of zero.
        throw;
    }
}
