// Validation of a journal entry before it is written (TestSiwake).

#include "maintenance/z5SiwakeWrite.h"

#include "common/uAccDateCmp.h"
#include "common/uAccDbError.h"
#include "common/uAccTaxCmp.h"
#include "database/DataModule.h"
#include "maintenance/z5SiwakeText.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"

namespace {

// Validates one journal entry and completes it on the way: TestSiwake runs its checks in a fixed
// order and stops at the first failure, handing back an error number and a text. The order is
// period, audit lock, approval, cost unit, branch, accounts and tax codes of both sides, rates,
// amount and texts. testSide resolves one side's account through GetKamokuRec, which leaves its
// row in the shared FKMKREC, and copies codes and names from there into the entry. ErrorMessage
// picks the wording from a table by number, part and WriteType. Fields filled before a failing
// check stay changed in the caller's record.
struct MsgRow {
    int no;
    int part;
    // Used for any WriteType but wtKousin; kousin is the wording for wtKousin.
    const char* input;
    const char* kousin;
};

// The pair of number and part is the key, and the first matching row wins. Numbers 13 to 16 and 23
// to 26 have no row because their text comes from the tax check that failed.
const MsgRow MessageRows[] = {
    {1, 0, "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
    {2, 0, "監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"},
    {3, 0, "監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"},
    {4, 0, "個別原価コードが見つかりません。", "個別原価コードの設定が不正です。"},
    {5, 0, "本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"},
    {11, 0, "借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"},
    {11, 1, "借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"},
    {11, 2, "借方の部門コードが見つかりません。", "借方の部門コードの設定が不正です。"},
    {12, 0, "借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"},
    {21, 0, "貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"},
    {21, 1, "貸方の補助コードを入力してください。", "貸方の補助コードの設定が不正です。"},
    {21, 2, "貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"},
    {22, 0, "貸方の消費税コードを確認してください。", "貸方の消費税コードの設定が不正です。"},
    {31, 0, "金額を入力してください。", "金額の設定が不正です。（０円 または null）"},
    {31, 1, "マイナス金額は入力できません。", "金額にマイナス値が設定されました。"},
    {31, 2, "金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"},
    {40, 0, "承認済みの仕訳は訂正できません。", "承認済みの仕訳が設定されました。"},
    {41, 0, "借方と貸方の消費税率が違います。", "借方と貸方の消費税率が違います。"},
    {42, 0, "借方・貸方消費税コードで仕入税額控除の割合が違います。",
     "借方・貸方消費税コードで仕入税額控除の割合が違います。"},
};

// The characters are dropped, not replaced by a space: "A", tab, "B" becomes "AB".
QString removeCtl(const QString& s)
{
    QString r = s;
    r.remove(QLatin1Char('\t'));
    r.remove(QLatin1Char('\r'));
    r.remove(QLatin1Char('\n'));
    return r;
}

} // namespace

// Linear search of the table; a pair without a row gives an empty string, so a new error number
// needs its row here or a text supplied by the caller.
QString TSiwakeWrite::ErrorMessage(int32_t AErrNo, int part) const
{
    for (const MsgRow& m : MessageRows)
        if (m.no == AErrNo && m.part == part)
            return QString::fromUtf8(WriteType == wtKousin ? m.kousin : m.input);
    return QString();
}

// Checks one side and fills its group, fund code, codes and names. An unknown account returns
// before the side is touched; a missing sub-account or department is found only after the fields
// are filled. Debit failures use number 11, credit failures 21.
bool TSiwakeWrite::testSide(TSWKREC& r, bool debit, const StoredSide& stored, int32_t& AErrNo, QString& AErrMsg)
{
    TSwkBalance& s = debit ? r.LK : r.RK;
    const int32_t no = debit ? 11 : 21;
    if (!GetKamokuRec(r.SCODE, s.BCODE, s.KCODE, s.HCODE)) {
        AErrNo = no;
        AErrMsg = ErrorMessage(no, 0);
        return false;
    }
    // A reference to the member, not a copy: another GetKamokuRec call would change what k shows,
    // so everything needed from it is taken before the next look-up.
    const TBALANCE& k = FKMKREC;
    s.KGROUP = k.KAMOKU.GROUPM1;
    s.SIKIN = debit ? k.KAMOKU.FUN_LCODE : k.KAMOKU.FUN_RCODE;
    // From here on the codes are in the master's form, and the comparisons with the stored codes
    // below use that form.
    s.HCODE = k.HOJO.HCODE;
    s.BCODE = k.BUMON.BCODE;
    if (r.REC == 0) {
        s.KNAME = k.KAMOKU.KNAME;
        s.HNAME = k.HOJO.HNAME;
        s.BNAME = k.BUMON.BNAME;
    } else {
        // A stored entry keeps a name the user gave it as long as the name and
        // the codes it belongs to are those stored; a changed one follows the master.
        if (s.KNAME != stored.kname || s.KCODE != stored.user)
            s.KNAME = k.KAMOKU.KNAME;
        // A sub-account code belongs to its account, so a changed account also renews this name.
        // If the account goes from 111 to 112 while sub-account 10 stays, HNAME is read again, but
        // BNAME below is kept because it depends on the department alone.
        if (s.HNAME != stored.hname || s.KCODE != stored.user || s.HCODE != stored.hcode)
            s.HNAME = k.HOJO.HNAME;
        if (s.BNAME != stored.bname || s.BCODE != stored.bcode)
            s.BNAME = k.BUMON.BNAME;
    }
    int subRows = 0;
    int deptRows = 0;
    // The loaded list covers a single branch, so it answers only when that is the entry's branch;
    // otherwise two counts are queried.
    if (FListLoaded && FListSCODE == r.SCODE) {
        subRows = needCountFromList(s.KCODE, true);
        deptRows = needCountFromList(s.KCODE, false);
    } else {
        const QStringList head{QStringLiteral("SELECT COUNT(K.SCODE) FROM KAMOKU_SZ K"),
                               QStringLiteral("INNER JOIN KAMOKUMST KM ON (K.KCODE=KM.KCODE)")};
        TIBSQL& q = sql(QStringList(head) << QStringLiteral(
                            "WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.BCODE=' ')"));
        q.ParamByName(QStringLiteral("SCODE")).SetAsString(r.SCODE);
        q.ParamByName(QStringLiteral("USERCODE")).SetAsString(s.KCODE);
        q.ExecQuery();
        // COUNT without GROUP BY yields one row even when nothing matches, so the field can be
        // read without testing for the end.
        subRows = q.Fields(0).AsInteger();
        q.Close();
        // This text differs from the one above, so sql() keeps a separate statement object for it.
        TIBSQL& d = sql(QStringList(head) << QStringLiteral(
                            "WHERE (K.SCODE=:SCODE) AND (KM.USERCODE=:USERCODE) AND (K.HCODE=' ') AND (K.BCODE<>' ')"));
        d.ParamByName(QStringLiteral("SCODE")).SetAsString(r.SCODE);
        d.ParamByName(QStringLiteral("USERCODE")).SetAsString(s.KCODE);
        d.ExecQuery();
        deptRows = d.Fields(0).AsInteger();
        d.Close();
    }
    // The sub-account count also takes in the account's own row, whose sub-account code is blank,
    // so only a count above 1 demands a code: the own row plus two sub-accounts gives 3. Codes are
    // trimmed because a blank one is kept as a single space.
    if (subRows > 1 && s.HCODE.trimmed().isEmpty()) {
        AErrNo = no;
        AErrMsg = ErrorMessage(no, 1);
        return false;
    }
    // This count already leaves out rows with a blank department, so a single row is enough to
    // demand a code.
    if (deptRows > 0 && s.BCODE.trimmed().isEmpty()) {
        AErrNo = no;
        AErrMsg = ErrorMessage(no, 2);
        return false;
    }
    return true;
}

// Returns false for a refused entry and throws only on errors. SiwakeTestItem can switch off the
// approval, cost unit, account, tax, amount and text checks; period, audit, branch and rate checks
// do not consult it.
bool TSiwakeWrite::TestSiwake(TSWKREC& r, int32_t& AErrNo, QString& AErrMsg)
{
    AErrNo = 0;
    AErrMsg.clear();
    // The guard must be built before TransStart is cleared, since it copies that flag to know
    // whether it owns the transaction. With the flag cleared, nested operations neither start nor
    // end one.
    TTransGuard t(*this);
    // The look-ups below run inside this operation's transaction.
    TransStart = false;
    // Always returns false, so a check can record its error and leave in one statement.
    auto fail = [&](int32_t no, const QString& msg) {
        AErrNo = no;
        AErrMsg = msg;
        return false;
    };
    auto body = [&]() -> bool {
        // 2. The stored codes and names of an entry being changed.
        StoredSide storedL;
        StoredSide storedR;
        // Without a stored row both sides stay empty, and testSide then takes the names from the
        // master for any non-empty account code.
        if (r.REC != 0) {
            TIBSQL& q = sql({QStringLiteral("SELECT KCODE,USERCODE,HCODE,BCODE,KNAME,HNAME,BNAME,R_KCODE,R_USERCODE,"
                                            "R_HCODE,R_BCODE,R_KNAME,R_HNAME,R_BNAME FROM SIWAKE_VIEW"),
                             QStringLiteral("WHERE REC=:REC")});
            q.ParamByName(QStringLiteral("REC")).SetAsInteger(r.REC);
            q.ExecQuery();
            if (!q.Eof()) {
                auto side = [&q](const QString& prefix) {
                    // The values must follow the field order of StoredSide, as it is filled by
                    // position. USERCODE is read rather than KCODE because the entry's KCODE holds
                    // the user code.
                    auto text = [&](const char* field) { return q.FieldByName(prefix + QLatin1String(field)).AsString(); };
                    return StoredSide{text("USERCODE"), text("HCODE"), text("BCODE"),
                                      text("KNAME"),    text("HNAME"), text("BNAME")};
                };
                storedL = side(QString());
                storedR = side(QStringLiteral("R_"));
            }
            q.Close();
        }
        // 3. Period.
        int32_t kikan = fnGetKikanNo(AccInf.SIME, r.KESSAN, AccInf.KISHU, AccInf.KIMATU, r.HIZUKE);
        // The -1 for "no period" must not be shifted: adding 16 would make it 15 and hide it from
        // the test below. With ACCTIME above 0, period 3 becomes 19; otherwise only a KESSAN 1
        // entry on the closing day is moved, to 16.
        if (kikan != -1) {
            if (SystemDef.ACCTIME > 0)
                kikan += 16;
            else if (r.KESSAN == 1 && r.HIZUKE.datePart() == AccInf.KIMATU.datePart())
                kikan = 16;
        }
        // Only date parts are compared, so a time of day on the last day does not push the entry
        // out; both end days are allowed.
        if (kikan == -1 || r.HIZUKE.isNull() || r.HIZUKE.datePart() < AccInf.KAISI.datePart() ||
            r.HIZUKE.datePart() > AccInf.KIMATU.datePart())
            return fail(1, ErrorMessage(1));
        r.MNUM = kikan;
        // 4. Audit lock.
        if (AccInf.KANSA_LOCK == 1) {
            // This refusal spares operators with OPAccount or level 9; the date check after it
            // applies to everyone.
            if (!SystemDef.OPAccount && SystemDef.OPLevel != 9 && r.CTIME > TDateTime())
                return fail(2, ErrorMessage(2));
            if (TDM::IsKansaZumiHizuke(r.HIZUKE, r.KESSAN))
                return fail(3, ErrorMessage(3));
        }
        // 5. Approval.
        if (SiwakeTestItem.Syounin && r.SYOUNIN_HIZUKE > TDateTime())
            return fail(40, ErrorMessage(40));
        // 6. Cost unit.
        if (SiwakeTestItem.KobetuGenka && AccInf.KobetuGenka_Use == 1 && r.SNUM != 0) {
            // Stays 3 for a mode not listed below.
            int width = 3;
            switch (AccInf.KobetuGenkaLenMode) {
            case nvkbLen3: width = 3; break;
            case nvkbLen4: width = 4; break;
            case nvkbLen5: width = 5; break;
            case nvkbLen6: width = 6; break;
            }
            QString code = QString::number(r.SNUM).rightJustified(width, QLatin1Char('0'));
            // Padding does not shorten, so this holds the code to the width: 7 at width 4 gives
            // 0007, 12345 at width 3 gives 345.
            code = code.right(width);
            if (!IsKobetuGenkaCode(code)) {
                QString msg = ErrorMessage(4);
                if (!AccInf.KobetuGenkaAlias.isEmpty())
                    msg.replace(QStringLiteral("個別原価"), AccInf.KobetuGenkaAlias);
                return fail(4, msg);
            }
        }
        // 7. Branch.
        if (AccInf.SITEN_KANRI == 1 && fnTrimBlanks(r.SCODE).isEmpty()) {
            QString msg = ErrorMessage(5);
            if (AccInf.DATATYPE == 3)
                msg.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
            return fail(5, msg);
        }
        QString msg;
        // Checks one side's tax code, numbering failures from its base: 12 to 16 for debit, 22 to
        // 26 for credit. TAXDC and TAXUH are set as soon as the code is found, before the
        // remaining checks.
        auto taxSide = [&](bool debit) -> bool {
            TSwkBalance& s = debit ? r.LK : r.RK;
            TSwkBalance& o = debit ? r.RK : r.LK;
            const int32_t base = debit ? 12 : 22;
            fnConvTaxCode(s.TAXCODE);
            QString gname;
            QString tname;
            int32_t sinkoku = 0;
            int32_t uh = 0;
            int32_t dc = 0;
            if (!fnGetTaxInfo(s.TAXCODE, gname, tname, sinkoku, uh, dc))
                return fail(base, ErrorMessage(base));
            s.TAXDC = dc;
            s.TAXUH = uh;
            if (!fnCheckTaxCode(msg, s.KCODE, s.TAXCODE))
                return fail(base + 1, msg);
            if (!fnCheckAiteTaxCode(msg, s.KCODE, o.TAXCODE))
                return fail(base + 2, msg);
            if (!fnCheckSyokutiTaxCode(msg, s.KCODE, s.TAXCODE))
                return fail(base + 3, msg);
            if (!fnCheckTokuteiKazeiSiire(msg, s.TAXCODE, r.OLDRATE, r.HIZUKE))
                return fail(base + 4, msg);
            return true;
        };
        // 8 - 11. Accounts and tax codes of both sides.
        if (SiwakeTestItem.Kamoku && !testSide(r, true, storedL, AErrNo, AErrMsg))
            return false;
        if (SiwakeTestItem.TaxKbn && !taxSide(true))
            return false;
        if (SiwakeTestItem.Kamoku && !testSide(r, false, storedR, AErrNo, AErrMsg))
            return false;
        if (SiwakeTestItem.TaxKbn && !taxSide(false))
            return false;
        // 12. Rates.
        if (r.LK.RIT > Currency() && r.RK.RIT > Currency() && r.LK.ZEIRITUKBN != r.RK.ZEIRITUKBN)
            return fail(41, ErrorMessage(41));
        if (!fnIsSameKoujoWariai(r.LK.TAXCODE, r.RK.TAXCODE))
            return fail(42, ErrorMessage(42));
        // Runs after the tax checks, so those still see the OLDRATE the caller passed in.
        if (r.LK.RIT.isZero() && r.RK.RIT.isZero())
            r.OLDRATE = fnGetZeirituKbn(0, r.HIZUKE);
        // 13. Amount.
        if (SiwakeTestItem.Kingaku) {
            // Zero gets the "missing" text and -5 the "negative" one. At the upper end
            // 9,999,999,999 passes and 10,000,000,000 is refused.
            if (r.KINGAKU < Currency::fromInt(1))
                return fail(31, ErrorMessage(31, r.KINGAKU < Currency() ? 1 : 0));
            if (r.KINGAKU > SiwakeMaxKingaku)
                return fail(31, ErrorMessage(31, 2));
        }
        // 14. Texts.
        if (SiwakeTestItem.Tekiyo) {
            r.TEKTEXT = removeCtl(r.TEKTEXT);
            r.TORTEXT = removeCtl(r.TORTEXT);
        }
        return true;
    };
    try {
        const bool ok = body();
        FIBSQL1->Close();
        // A refused entry is a normal end too, so an owned transaction is committed for false as
        // well as true; a caller's own transaction stays open.
        t.commit();
        return ok;
    } catch (const EIBError& e) {
        FIBSQL1->Close();
        t.commit();
        reportAndThrow(e, QStringLiteral("TSiwakeWrite.TestSiwake"));
    } catch (...) {
        FIBSQL1->Close();
        t.commit();
        throw;
    }
}
