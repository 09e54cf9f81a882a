// The data module's reading of a data set's definition into AccInf, with the
// tax-code master, the totals-name store and the data and code kinds.

#include "database/DataModule.h"
#include "database/DataPasswordCheck.h"

#include "balance/core/uAccBalance.h"
#include "common/uAccDateCmp.h"
#include "common/uAccDbError.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccFunction2Text.h"
#include "common/uAccMessage.h"
#include "common/uAccQuery.h"
#include "common/uAccSikinguriCmp.h"
#include "platform/db/IBError.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <atomic>
#include <exception>
#include <stdexcept>

// Fills the shared AccInf record when a data set is opened, and serves the tax-code list, the
// totals names and the data and code kinds. fnGetAccInfo drives the reading: the ACCDEF1 row comes
// first, and later steps derive periods, system accounts, settings, counts and the password from
// what earlier steps stored in AccInf. Values therefore travel between the private steps through
// AccInf rather than through parameters, which makes the order of calls part of the logic. A
// password that cannot be decoded is remembered in a flag beside AccInf. The remaining methods
// work on their own arguments and open their own transactions where they touch the database.
Q_DECLARE_LOGGING_CATEGORY(lcDataModule)

namespace {

// Of the definition read last, like AccInf (read on the UI thread after a
// worker thread's reading).
std::atomic<bool> gDataPasswordUnreadable{false};

} // namespace

bool fnDataPasswordUnreadable()
{
    return gDataPasswordUnreadable;
}

void pcSetDataPasswordUnreadable(bool value)
{
    gDataPasswordUnreadable = value;
}

// Chooses the text shown when a data set is refused. The flag set by readDataPassword separates a
// stored password that could not be decoded, where no input could match, from an ordinary
// mismatch. The text describes the definition read last, so ask for it before another data set is
// read.
QString fnDataPasswordRefusal()
{
    if (gDataPasswordUnreadable)
        return QStringLiteral("このデータに設定されている「パスワード」を読み取ることができませんでした。\r"
                              "パスワードの記録が壊れているため、このデータを開くことはできません。\r"
                              "バックアップから復元するか、パスワードを設定した方にご相談下さい。");
    return QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。");
}

namespace {

const QString GroupKihon = QStringLiteral("基本設定");
const QString TypeInt = QStringLiteral("整数");
const QString TypeText = QStringLiteral("文字");
const QString TypeBool = QStringLiteral("論理");
const QString TypeDate = QStringLiteral("日付");

// Settings read while a data set is opened, from the group read at once: a
// missing one reads as its default and is not written.
int32_t regInt(const TAccRegGroup& g, const QString& key, const QString& def = QStringLiteral("0"))
{
    // The closing 0 is the fallback of the conversion and is separate from def, which only stands
    // in for a missing setting. A caller that passes another default still gets 0 for a value that
    // cannot be converted.
    return fnVarToIntDef(g.Value(key, TypeInt, def), 0);
}

QString regText(const TAccRegGroup& g, const QString& key, const QString& def = QString())
{
    return g.Value(key, TypeText, def).toString();
}

bool regBool(const TAccRegGroup& g, const QString& key, bool def)
{
    // The value can arrive as a real boolean or as text, and the default is itself handed over as
    // the text TRUE or FALSE. Both forms have to be accepted, so text goes through fnStrToBool.
    const QVariant v = g.Value(key, TypeBool, def ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    return fnStrToBool(v.toString());
}

TDateTime regDate(const TAccRegGroup& g, const QString& key)
{
    // A stored date may come back as a TDateTime or as text, and the default is the text "0".
    // TDateTime is the program's own type, so it is recognised by its registered meta type;
    // anything else is parsed from its text.
    const QVariant v = g.Value(key, TypeDate, QStringLiteral("0"));
    if (v.metaType() == QMetaType::fromType<TDateTime>())
        return v.value<TDateTime>();
    return fnStrToDateAcc(v.toString());
}

// Codes compare as the database compares them: trailing blanks do not count.
QString trailingBlanksCut(QString s)
{
    // Only the ordinary space is cut, and only at the end: "AB  " becomes "AB", " AB" stays as it
    // is, and a string of nothing but spaces becomes empty. The argument is a copy, so the
    // caller's string does not change.
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

// Guards the places where a column name is put into the SQL text, since a name cannot be bound as
// a parameter. It accepts a letter followed by up to 62 letters, digits or underscores: PLUSNAME
// passes, while "1X", "A B" and an empty name do not.
bool isColumnName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

// Reads a run of numbered columns into an array, taking the bounds from the array's own type. With
// the prefix CHG_DAYS and bounds 1 to 3 it would read CHG_DAYS1, CHG_DAYS2 and CHG_DAYS3. Changing
// the bounds of such an array therefore changes which columns the table must have. The getter
// passed in decides the conversion and must return the element type.
template <typename T, int Lo, int Hi>
void readArray(TIBSQL& q, const char* prefix, platform::OffsetArray<T, Lo, Hi>& out, T (TIBXSQLVAR::*get)() const)
{
    for (int i = Lo; i <= Hi; ++i)
        out[i] = (q.FieldByName(QLatin1String(prefix) + QString::number(i)).*get)();
}

} // namespace

// Copies the current ACCDEF1 row into AccInf, so the query must be open and standing on a row.
// Fields are assigned one by one: if a kind is refused or a read raises halfway, AccInf keeps the
// part already written. Several values are only raw here and are adjusted by setAccKindsAndMonths
// afterwards.
void TDM::readAccDef1(TIBQuery& q)
{
    // Tells whether the table has the column at all, not whether it holds a value. Columns that
    // some data sets lack are asked for with this before they are read by name.
    auto has = [&q](const char* name) { return q.FieldIndex(QLatin1String(name)) >= 0; };
    auto i = [&q](const char* name) { return q.FieldByName(QLatin1String(name)).AsInteger(); };
    auto s = [&q](const char* name) { return q.FieldByName(QLatin1String(name)).AsString(); };
    auto d = [&q](const char* name) { return q.FieldByName(QLatin1String(name)).AsDateTime(); };
    TACCINF& a = AccInf;
    a.GROUPID = i("GROUPID");
    a.ENTTEXT = s("ENTTEXT");
    a.SERIAL = s("SERIAL");
    a.TANTOU = i("TANTOU");
    a.GYOUSHU = i("GYOUSHU");
    a.DATATYPE = i("DATATYPE");
    // Also acts as a check: fnGetDataTypeName raises for a kind outside 1 to 3, and
    // fnGetCodeTypeName for a code kind that does not belong to it, so the reading of an
    // unsupported data set ends here.
    a.DATATYPENAME = fnGetDataTypeName(a.DATATYPE);
    a.CODETYPE = i("CODETYPE");
    a.CODETYPENAME = fnGetCodeTypeName(a.DATATYPE, a.CODETYPE, false);
    a.SCODE1 = s("SCODE1");
    a.SCODE2 = s("SCODE2");
    a.SKANA = s("SKANA");
    a.SHOUGOU = s("SHOUGOU");
    a.POST = s("POST");
    a.ADD1 = s("ADD1");
    a.ADD2 = s("ADD2");
    a.TEL = s("TEL");
    a.AO_ADD1 = s("AO_ADD1");
    a.AO_ADD2 = s("AO_ADD2");
    a.AO_KANA = s("AO_KANA");
    a.AO_SIMEI = s("AO_SIMEI");
    a.AO_GYOUSHU = s("AO_GYOUSHU");
    a.AO_YAGO = s("AO_YAGO");
    a.AO_KANYU = s("AO_KANYU");
    a.AO_TEL = s("AO_TEL");
    a.AO_SHOKUGYO1 = s("AO_SHOKUGYO1");
    a.AO_SHOKUGYO2 = s("AO_SHOKUGYO2");
    a.MAIL = s("MAIL");
    a.zzKISHU = d("ZZKISHU");
    a.zKISHU = d("ZKISHU");
    a.NENDO = i("NENDO");
    a.KISHU = d("KISHU");
    a.KIMATU = d("KIMATU");
    a.KAISI = d("KAISI");
    a.SIME = i("SIME");
    a.KAISINO = i("KAISINO");
    a.GENGOU_FLG = i("GENGOU_FLG");
    a.GENGOU_HOSEI = i("GENGOU_HOSEI");
    a.GENGOU_NAME = s("GENGOU_NAME");
    readArray(q, "YAKUMEI", a.YAKUMEI, &TIBXSQLVAR::AsString);
    readArray(q, "OLD_TAX_RATE", a.OLD_TAX_RATE, &TIBXSQLVAR::AsCurrency);
    readArray(q, "NEW_TAX_RATE", a.NEW_TAX_RATE, &TIBXSQLVAR::AsCurrency);
    readArray(q, "CHG_DAYS", a.CHG_DAYS, &TIBXSQLVAR::AsDateTime);
    a.KANSA_FIXDATE = d("KANSA_FIXDATE");
    a.KANSA_DATE = d("KANSA_DATE");
    a.CALCU = i("CALCU");
    a.TAXU_HASUU = i("TAXU_HASUU");
    a.TAXH_HASUU = i("TAXH_HASUU");
    a.TAXDEFUH = i("TAXDEFUH");
    a.TAXKANNI = i("TAXKANNI");
    a.TAXJIGYOU = i("TAXJIGYOU");
    a.GENKAPRINT = i("GENKAPRINT");
    a.KANSA_LOCK = i("KANSA_LOCK");
    a.TEGATADICSW = i("TEGATADICSW");
    if (has("KESSAN_KIKAN"))
        a.KESSAN_KIKAN = i("KESSAN_KIKAN");
    if (has("CASHFLOW_KIKAN1"))
        a.CASHFLOW_KIKAN1 = i("CASHFLOW_KIKAN1");
    if (has("CASHFLOW_KIKAN2"))
        a.CASHFLOW_KIKAN2 = i("CASHFLOW_KIKAN2");
    a.CASHFLOW_SYUKEI = i("CASHFLOWSW");
    a.SDAI_HASUU1 = i("SDAI_HASUU1");
    a.SDAI_HASUU2 = i("SDAI_HASUU2");
    a.SDAI_HASUU3 = has("SDAI_HASUU3") ? i("SDAI_HASUU3") : 0;
    a.CONVERT = i("CONVERT");
    a.SHOUHYOU = i("SHOUHYOU");
    a.ShouhyouEcho = 0;
    // The branch and department switches are stored under names that differ from their columns.
    // They steer later steps: readAccCountsAndVersion shapes its statement by them, and
    // readTaxRatesAndClosingDates picks OutputSwkRecKbn by the branch switch.
    a.SITEN_KANRI = i("SITEN");
    a.BUMON_KANRI = i("BUMON");
    a.DATALOCK = i("DATALOCK");
    a.FUMEI_KCODE = s("FUMEI_KCODE");
    a.SEIZOGENKA_USE = i("GENKA_USE");
    a.SEIZOGENKA_TITLE = s("GENKA_HWORD1");
    a.SEIZOGENKA_TOUKISEIZOGENKA = s("GENKA_HWORD2");
    a.SEIZOGENKA_ZAIRYOHI = s("GENKA_HWORD3");
    a.SEIZOGENKA_ROUMUHI = s("GENKA_HWORD4");
    a.SEIZOGENKA_SEIZOKEIHI = s("GENKA_HWORD5");
    if (has("GENKA_HWORD6"))
        a.SEIZOGENKA_GAICHUHI = s("GENKA_HWORD6");
    a.PASWORD = s("PASWORD");
    a.WEB_HOLDER = has("WEB_HOLDER") ? s("WEB_HOLDER") : QString();
    // Both values are reset first so that nothing of a data set read earlier remains when the
    // columns are absent. The time is looked for only when the line column exists.
    a.CLOUD_LINE = 0;
    a.CLOUD_TIME = TDateTime();
    if (has("CLOUD_LINE")) {
        a.CLOUD_LINE = i("CLOUD_LINE");
        if (has("CLOUD_TIME"))
            a.CLOUD_TIME = d("CLOUD_TIME");
    }
    a.Read_Only = has("READ_ONLY") ? i("READ_ONLY") : 0;
    // Carry-over tax settings default to the data set's own setting.
    a.TAXDEFUH_A[0] = a.TAXDEFUH_A[1] = a.TAXDEFUH_A[2] = a.TAXDEFUH;
    // Index 0 keeps the data set's own setting, and 1 and 2 are replaced only where their column
    // exists. With TAXDEFUH 2, KURIKOSI1 1 and no KURIKOSI2 column, the array ends as 2, 1, 2.
    if (has("KURIKOSI1"))
        a.TAXDEFUH_A[1] = i("KURIKOSI1");
    if (has("KURIKOSI2"))
        a.TAXDEFUH_A[2] = i("KURIKOSI2");
}

// Runs the steps in an order they depend on. The presented period must be settled before
// setAccYears copies it, the years before the closing dates are worked out, the data version
// before the password is read, and the code length settings before the edit lengths are set. On
// false the user has been told why, but AccInf may be partly overwritten and should not be used as
// a complete definition.
bool TDM::fnGetAccInfo()
{
    // Cleared before anything can fail, so that a read which breaks off early does not leave the
    // flag of the data set opened before.
    pcSetDataPasswordUnreadable(false);
    try {
        // Declared inside the try block, so its destructor has run before a handler below reports
        // an error. The transaction is thus not held open while the user reads the message.
        platform::OwnTransaction own(IBTransactionDAT, platform::TransactionEnd::Commit,
                                     platform::TransactionAccess::ReadOnly);
        {
            TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SQL.Add(QStringLiteral("SELECT * FROM ACCDEF1"));
            q.Open();
            if (q.Eof())
                throw EDataFormError(QStringLiteral("TDM.fnGetAccInfo"), QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。"));
            readAccDef1(q);
            q.Close();
        }
        // Names of the manufacturing-cost totals (layout entries that are the
        // same in both charts), read at once.
        readCostTotalNames();
        setAccKindsAndMonths();
        // The accounts of the system names, read at once.
        readSystemAccounts();
        setAccYears();

        const TAccRegGroup kihon(GroupKihon);
        readAccSettings(kihon);
        // The department count (with department management), the count of
        // branches carrying a link code and the newest data version, in one
        // statement.
        readAccCountsAndVersion();
        // The reads made in this transaction are complete. The password, tax and closing-date
        // settings that follow are taken from the group object already filled above.
        own.Finish();

        // Version 7 and later keep the password only scrambled, in its own
        // setting; the old one is not read (nor created) there.
        readDataPassword(kihon);
        readTaxRatesAndClosingDates(kihon);
        setCodeEditLengths();
        return true;
    } catch (const EIBError& e) {
        pcErrFbAccess(e, QStringLiteral("TDM.fnGetAccInfo"), QStringLiteral("基本情報の取得に失敗しました。\r"), true);
    } catch (const std::exception& e) {
        pcMessageDlgError(QStringLiteral("基本情報の取得に失敗しました。\r"), e);
    }
    return false;
}

// Looks up the six manufacturing-cost captions with one query instead of one query each. It runs
// before setAccKindsAndMonths chooses the chart, so an index added here must also mean the same in
// both charts. A failed query is reported but does not stop the opening: the captions are then
// empty.
void TDM::readCostTotalNames()
{
    // The captions of several summary lines: the last row of each code.
    auto totalNames = [this](const QString (&codes)[6]) {
        QHash<QString, QString> names;
        try {
            TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SQL.Add(QStringLiteral("SELECT KGROUP,PLUSNAME FROM ACCTOTALNAME"));
            q.SQL.Add(QStringLiteral("WHERE KGROUP IN (:G0,:G1,:G2,:G3,:G4,:G5)"));
            for (int i = 0; i < 6; ++i)
                q.ParamByName(QStringLiteral("G%1").arg(i)).SetAsString(codes[i]);
            // insert replaces an earlier entry with the same key, so the last row of a code wins,
            // as in fnGetAccTotalName. The key loses its trailing blanks so that a padded database
            // value still matches the code it is looked up by.
            for (q.Open(); !q.Eof(); q.Next())
                names.insert(trailingBlanksCut(q.Fields(0).AsString()), q.Fields(1).AsString());
            q.Close();
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TDM.fnGetAccTotalName"), QStringLiteral("集計名称の取得に失敗しました。"), true);
            names.clear();
        }
        return names;
    };

    TACCINF& a = AccInf;
    const QString codes[] = {KGroupCodeTbl[68], KGroupCodeTbl[60], KGroupCodeTbl[62],
                             KGroupCodeTbl[64], KGroupCodeTbl[87], KGroupCodeTbl[65]};
    const QHash<QString, QString> names = totalNames(codes);
    // The positions here must match the order of the codes array above. A code without a row
    // yields an empty caption.
    a.SEIZOGENKA_TOUKISEIZOGENKA_SUM = names.value(codes[0]);
    a.SEIZOGENKA_ZAIRYOHI_SUM = names.value(codes[1]);
    a.SEIZOGENKA_ROUMUHI_SUM = names.value(codes[2]);
    a.SEIZOGENKA_SEIZOKEIHI_SUM = names.value(codes[3]);
    a.SEIZOGENKA_GAICHUHI_SUM = names.value(codes[4]);
    a.SEIZOGENKA_TOUKISEIZOHIYOU_SUM = names.value(codes[5]);
}

// The fiscal year as presented (a settings-record data set shows the three
// months after its year), the data kinds and the month indexes.
void TDM::setAccKindsAndMonths()
{
    TACCINF& a = AccInf;
    a.SWKNO_KIRIKAE = 1;
    if (SystemDef.ACCTIME > 0) {
        // Presented as the three months after the fiscal year.
        a.SIME = fnGetDay(a.KIMATU) > 27 ? 99 : fnGetDay(a.KIMATU);
        a.KISHU = fnIncDay(1, a.KIMATU);
        a.KIMATU = fnGetSimeDate(2, a.SIME, a.KISHU);
        a.KAISI = a.KISHU;
    }
    // More than a lookup: the call also initialises the account-group and fund tables for the
    // chart of this data set, as GetZaimuDataType shows.
    a.ZaimuDataType = GetZaimuDataType();
    // The business-unit lookup for "00" is made only for data kind 3, because the condition stops
    // at the first false part.
    a.SITEN_HonbuUse = (a.DATATYPE == 3 && fnGetJigyoukubun(QStringLiteral("00")) == 16) ? 1 : 0;

    a.StartMNum = fnTukiToKikanIdx(a.KAISINO);
    a.EndMNum = fnGetKikanNo(a.SIME, 0, a.KISHU, a.KIMATU, a.KIMATU);
    a.StartMNum12 = fnGetTukisu(a.SIME, a.KISHU, a.KAISI);
    a.EndMNum12 = fnGetTukisu(a.SIME, a.KISHU, a.KIMATU);
}

// Resolves the fixed system names to account codes and user codes with a single query. Unlike the
// totals names, a failure here is raised again and ends the whole read, since the rest of the
// definition relies on these accounts. The inner join leaves out a name whose account is not in
// KAMOKUMST, and such a name is treated as absent.
void TDM::readSystemAccounts()
{
    // The account and its user code of every system name (ACCDEF2).
    auto systemAccounts = [this]() {
        QHash<QString, std::pair<QString, QString>> codes;
        try {
            TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SQL.Add(QStringLiteral("SELECT A.KNAME,A.KCODE,K.USERCODE FROM ACCDEF2 A"));
            q.SQL.Add(QStringLiteral("INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)"));
            for (q.Open(); !q.Eof(); q.Next()) {
                const QString name = trailingBlanksCut(q.FieldByName(QStringLiteral("KNAME")).AsString());
                // The first row of a name is kept and later ones are ignored, the opposite of the
                // totals names, where the last row wins.
                if (!codes.contains(name))
                    codes.insert(name, {q.FieldByName(QStringLiteral("KCODE")).AsString(),
                                        q.FieldByName(QStringLiteral("USERCODE")).AsString()});
            }
            q.Close();
        } catch (const EIBError& e) {
            pcErrFbAccess(e, QStringLiteral("TDM.SetSystemCode"), QString(), true);
            throw;
        }
        return codes;
    };

    TACCINF& a = AccInf;
    const QHash<QString, std::pair<QString, QString>> systemCodes = systemAccounts();
    // Writes both codes in every case: a name that was not found clears them, so no code of a data
    // set read earlier stays behind.
    auto setCode = [&systemCodes](const QString& name, QString& kcode, QString& usercode) {
        const auto it = systemCodes.constFind(name);
        kcode = it == systemCodes.cend() ? QString() : it->first;
        usercode = it == systemCodes.cend() ? QString() : it->second;
    };
    setCode(QStringLiteral("現金"), a.GENKIN, a.UC_GENKIN);
    setCode(QStringLiteral("仮払消費税"), a.KARIHARAIZ, a.UC_KARIHARAIZ);
    setCode(QStringLiteral("仮受消費税"), a.KARIUKEZ, a.UC_KARIUKEZ);
    setCode(QStringLiteral("繰越利益剰余金"), a.ZENKIKURIKOSI, a.UC_ZENKIKURIKOSI);
    setCode(QStringLiteral("諸口"), a.SHOKUTI, a.UC_SHOKUTI);
    if (a.DATATYPE == 1) {
        setCode(QStringLiteral("受取手形"), a.UKETORI_TEGATA, a.UC_UKETORI_TEGATA);
        setCode(QStringLiteral("割引手形"), a.WARIBIKI_TEGATA, a.UC_WARIBIKI_TEGATA);
        setCode(QStringLiteral("裏書手形"), a.URAGAKI_TEGATA, a.UC_URAGAKI_TEGATA);
    }
    // These accounts belong to particular data kinds only. They are emptied first and then filled
    // for the matching kind, so switching from one kind to another leaves no foreign codes.
    for (QString* f : {&a.JIGYOKASI, &a.JIGYOKARI, &a.MOTOIREKIN, &a.UC_JIGYOKASI, &a.UC_JIGYOKARI, &a.UC_MOTOIREKIN,
                       &a.KYUYO, &a.SYOYO, &a.SYOYO_HIKIATE, &a.TAISYOKU_KYUFU, &a.UC_KYUYO, &a.UC_SYOYO,
                       &a.UC_SYOYO_HIKIATE, &a.UC_TAISYOKU_KYUFU})
        f->clear();
    if (a.DATATYPE == 2) {
        setCode(QStringLiteral("事業主貸"), a.JIGYOKASI, a.UC_JIGYOKASI);
        setCode(QStringLiteral("事業主借"), a.JIGYOKARI, a.UC_JIGYOKARI);
        setCode(QStringLiteral("元入金"), a.MOTOIREKIN, a.UC_MOTOIREKIN);
    }
    if (a.DATATYPE == 3 && a.CODETYPE == 1) {
        setCode(QStringLiteral("給料"), a.KYUYO, a.UC_KYUYO);
        setCode(QStringLiteral("賞与"), a.SYOYO, a.UC_SYOYO);
        setCode(QStringLiteral("賞与引当金繰入額"), a.SYOYO_HIKIATE, a.UC_SYOYO_HIKIATE);
        setCode(QStringLiteral("退職給付費用"), a.TAISYOKU_KYUFU, a.UC_TAISYOKU_KYUFU);
        // Replaces the value set from another name further up, because this kind carries its
        // retained profit under a different name. It has to stay after that first assignment, and
        // it clears the codes if the name is missing.
        setCode(QStringLiteral("前期繰越利益"), a.ZENKIKURIKOSI, a.UC_ZENKIKURIKOSI);
    }
    a.UC_FUMEI_KCODE = KCodeToUserKcode(a.FUMEI_KCODE);
}

// The current year's and the two past years' periods and month counts.
void TDM::setAccYears()
{
    TACCINF& a = AccInf;
    // Index 0 repeats the open data set's own values; index 1 starts empty.
    a.WEB_HOLDER2[0] = a.WEB_HOLDER;
    a.PASWORD2[0] = a.PASWORD;
    a.WEB_HOLDER2[1].clear();
    a.PASWORD2[1].clear();

    a.KISHU_A[0] = a.KISHU;
    a.KIMATU_A[0] = a.KIMATU;
    a.KAISI_A[0] = a.KAISI;
    // Index 0 is the start of last year and index 1 that of the year before, so year y takes
    // starts[y - 1].
    const TDateTime starts[2] = {a.zKISHU, a.zzKISHU};
    for (int y = 1; y <= 2; ++y) {
        // A missing start is taken as twelve months before the following year's start, and each
        // past year ends the day before the next one begins, so the years join without a gap. With
        // a current start of 1 April 2024 and no stored start for last year, last year runs from 1
        // April 2023 to 31 March 2024. Going upwards matters, because year 2 builds on the start
        // found for year 1.
        a.KISHU_A[y] = starts[y - 1].isNull() ? fnIncMonth(-12, a.KISHU_A[y - 1]) : starts[y - 1];
        a.KIMATU_A[y] = fnIncDay(-1, a.KISHU_A[y - 1]);
        a.KAISI_A[y] = a.KISHU_A[y];
    }
    for (int y = 0; y <= 2; ++y)
        a.KikanTsukisu[y] = fnGetTukisu(a.SIME, a.KISHU_A[y], a.KIMATU_A[y]) + 1;
}

void TDM::readAccSettings(const TAccRegGroup& kihon)
{
    TACCINF& a = AccInf;
    a.KakoMeisaiUse = regInt(kihon, QStringLiteral("過去明細取り込み"));
    // A kind that cannot be read is an error of the whole read: read as 0 it
    // would treat a consolidated data set as an ordinary one.
    a.GassanDataKbn = static_cast<uint8_t>(regInt(kihon, QStringLiteral("合算データ区分")));
    a.GassanChildCnt = regInt(kihon, QStringLiteral("合算データ数"));
    a.KimatuZeinukiKbn = 0;
    a.KimatuZeinukiSeiseiZumi = 0;
    // The length modes later serve as indexes into the length tables in setCodeEditLengths, so a
    // stored number outside the enum's range must not get through; it becomes 0. The range is
    // bounded by nvkcLen4 below and nvkcLen3 above, which is the order of the enum values and not
    // of the digits in their names.
    auto codeLen = [](int32_t v) { return static_cast<TNvKamokuCodeLen>(v >= nvkcLen4 && v <= nvkcLen3 ? v : 0); };
    a.KCodeLenMode = codeLen(regInt(kihon, QStringLiteral("科目コード桁数")));
    a.HCodeLenMode = codeLen(regInt(kihon, QStringLiteral("補助コード桁数")));
    a.BCodeLenMode = codeLen(regInt(kihon, QStringLiteral("部門コード桁数")));
    a.PrintKikanUse = regInt(kihon, QStringLiteral("印刷用期間使用区分"));
    a.PrintKISHU = regDate(kihon, QStringLiteral("印刷用期間（期首）"));
    a.PrintKIMATU = regDate(kihon, QStringLiteral("印刷用期間（期末）"));
    a.KobetuGenka_Use = regInt(kihon, QStringLiteral("個別原価使用区分"));
    a.KobetuGenkaAlias = regText(kihon, QStringLiteral("個別原価別名"), QStringLiteral("個別原価"));
    const int32_t kobetuLen = regInt(kihon, QStringLiteral("個別原価コード桁数"));
    a.KobetuGenkaLenMode = static_cast<TNvKobetuGenkaCodeLen>(kobetuLen >= nvkbLen3 && kobetuLen <= nvkbLen6 ? kobetuLen : 0);
    a.UseMyNumberKbn = regInt(kihon, QStringLiteral("＃USE"));
    a.MyNumberPassWord = fnTrimSpace(regText(kihon, QStringLiteral("＃KEY")));
    a.MyNumber = fnTrimSpace(regText(kihon, QStringLiteral("＃VALUE")));
    if (!a.MyNumberPassWord.isEmpty())
        a.MyNumberPassWord = fnDecryptText(a.MyNumberPassWord, quandel, 8);
    if (!a.MyNumber.isEmpty())
        a.MyNumber = fnDecryptText(a.MyNumber, quandel, static_cast<int32_t>(a.MyNumber.size()));
}

// Collects unrelated figures in one round trip to the database. All targets are reset first, so a
// value the statement does not deliver reads as zero or false.
void TDM::readAccCountsAndVersion()
{
    TACCINF& a = AccInf;
    a.UseCorvikCloudKbn = 0;
    a.BUMCNT = 0;
    a.UseFenmorClub_RendoCD = false;
    a.DataVerMajor = a.DataVerMinor = a.DataVerRev = 0;
    TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
    q.SQL.Add(QStringLiteral("SELECT"));
    // The department count becomes a column only with department management on. The same condition
    // must guard the reading of BUMCNT below, or FieldByName would ask for a column the statement
    // does not have.
    if (a.BUMON_KANRI != 0)
        q.SQL.Add(QStringLiteral("(SELECT COUNT(BCODE) FROM BUMONMST WHERE BCODE<>'') AS BUMCNT,"));
    q.SQL.Add(QStringLiteral("(SELECT COUNT(*) FROM SISETUMST WHERE (XSTR LIKE '%RENDOCODE=%')")
              + (a.SITEN_KANRI == 1 ? QStringLiteral(" AND (SCODE<>'')") : QString())
              + QStringLiteral(") AS RENDOCNT,"));
    // RDB$DATABASE is Firebird's one-row system table, so the statement returns one row. The left
    // join keeps that row even when ACCVERSION is empty; MAJOR is then null and the version stays
    // 0.0.0. The descending order compares the major number first, so 7.0.1 is newer than 6.9.9.
    q.SQL.Add(QStringLiteral("V.MAJOR,V.MINOR1,V.MINOR2 FROM RDB$DATABASE"));
    q.SQL.Add(QStringLiteral("LEFT JOIN (SELECT FIRST 1 MAJOR,MINOR1,MINOR2 FROM ACCVERSION"));
    q.SQL.Add(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC) V ON (1=1)"));
    q.ExecQuery();
    if (!q.Eof()) {
        if (a.BUMON_KANRI != 0)
            a.BUMCNT = q.FieldByName(QStringLiteral("BUMCNT")).AsInteger();
        a.UseFenmorClub_RendoCD = q.FieldByName(QStringLiteral("RENDOCNT")).AsInteger() > 0;
        if (!q.FieldByName(QStringLiteral("MAJOR")).IsNull()) {
            a.DataVerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            a.DataVerMinor = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
            a.DataVerRev = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
        }
    }
    q.Close();
}

// Depends on DataVerMajor from readAccCountsAndVersion. Versions up to 6, including 0 for a data
// set without a version row, use the old setting as it stands, while later ones decode the newer
// setting.
void TDM::readDataPassword(const TAccRegGroup& kihon)
{
    TACCINF& a = AccInf;
    pcSetDataPasswordUnreadable(false);
    if (a.DataVerMajor <= 6) {
        a.DataPassword = fnTrimSpace(regText(kihon, QStringLiteral("データパスワード")));
    } else {
        TEasyEncodeInfo info;
        EasyEncodeInit(info);
        info.EncodeLength = 8;
        info.ValidLength = 8;
        info.SecretKey = quandel;
        info.EncodeText = fnTrimSpace(regText(kihon, QStringLiteral("データパスワードV2")));
        bool decoded = false;
        try {
            decoded = EasyDecode(info);
        } catch (const std::range_error&) {
            // Decoding can fail by returning false or by raising a range error. Both are treated
            // alike, so the decision below is made in one place. An empty setting that does not
            // decode simply means that no password is set and leaves the flag off.
            decoded = false;
        }
        a.DataPassword = decoded ? info.BasicText : QString();
        // A stored password that cannot be read is not "no password": the
        // data set was protected, so it stays closed (IsDataPassword).
        if (!decoded && !info.EncodeText.isEmpty()) {
            pcSetDataPasswordUnreadable(true);
            qCWarning(lcDataModule) << "the stored data password cannot be read; the data set stays closed";
        }
    }
}

void TDM::readTaxRatesAndClosingDates(const TAccRegGroup& kihon)
{
    TACCINF& a = AccInf;
    // Without branch management the value is fixed at 1; otherwise it follows the program-wide
    // setting.
    a.OutputSwkRecKbn = a.SITEN_KANRI == 0 ? 1 : SystemDef.SotaiSiwakeNoHyoji;

    // The first three rates can be switched per data set, with 8% on by default and the older two
    // off. The last two entries are on for every data set and have no setting.
    a.UseZeiritu[0] = regBool(kihon, QStringLiteral("使用税率3%"), false);
    a.UseZeiritu[1] = regBool(kihon, QStringLiteral("使用税率5%"), false);
    a.UseZeiritu[2] = regBool(kihon, QStringLiteral("使用税率8%"), true);
    a.UseZeiritu[3] = true;
    a.UseZeiritu[4] = true;
    SetZeirituTable(a.KIMATU);

    // The four closing dates of the year: the ends of the third, sixth and ninth months, counted
    // from 0 at the year's start, and the year end itself. For a year from 1 April closing at
    // month end these are 30 June, 30 September, 31 December and 31 March.
    a.KessanHizuke[0] = fnGetSimeDate(2, a.SIME, a.KISHU_A[0]);
    a.KessanHizuke[1] = fnGetSimeDate(5, a.SIME, a.KISHU_A[0]);
    a.KessanHizuke[2] = fnGetSimeDate(8, a.SIME, a.KISHU_A[0]);
    a.KessanHizuke[3] = a.KIMATU_A[0];
    bool onClosing = false;
    for (int k = 0; k <= 3; ++k)
        onClosing = onClosing || a.KANSA_FIXDATE == a.KessanHizuke[k];
    // Whether the audit date falls on a closing date serves only as the default. A stored setting
    // takes precedence over it.
    a.KANSA_FIXKessanSiwake = regBool(kihon, QStringLiteral("監査処理＿決算仕訳含む"), onClosing);
}

// The lengths of the code edit items: fixed, or the data set's code lengths
// in the editions that let them vary.
void TDM::setCodeEditLengths()
{
    const TACCINF& a = AccInf;
    cxEditRepo_Text_SCODE.MaxLength = 2;
    cxEditRepo_Text_BCODE.MaxLength = 4;
    cxEditRepo_Text_KCODE.MaxLength = 4;
    cxEditRepo_Text_HCODE.MaxLength = 4;
    cxEditRepo_Text_Syohyo.MaxLength = 6;
    // Only the listed editions let the lengths vary, so the fixed lengths above stay in force
    // elsewhere. The mode values can be used as indexes directly because readAccSettings has
    // already limited them. The Syohyo length changes only when KobetuGenka_Use is 1.
    if (OemEditions.contains(OemKind)) {
        cxEditRepo_Text_BCODE.MaxLength = KamokuCodeLengths[a.BCodeLenMode];
        cxEditRepo_Text_KCODE.MaxLength = KamokuCodeLengths[a.KCodeLenMode];
        cxEditRepo_Text_HCODE.MaxLength = KamokuCodeLengths[a.HCodeLenMode];
        if (a.KobetuGenka_Use == 1)
            cxEditRepo_Text_Syohyo.MaxLength = KobetuGenkaCodeLengths[a.KobetuGenkaLenMode];
    }
}

// Works as a load-once call: a list that already has entries is returned untouched, so a caller
// who wants fresh data must empty it first. Returns true for an empty table as well, with the list
// still empty.
bool TDM::fnGetTaxMst(TTaxKbnList& ATaxKbnList)
{
    if (!ATaxKbnList.empty())
        return true;
    platform::OwnTransaction own(IBTransactionDAT, platform::TransactionEnd::Commit,
                                 platform::TransactionAccess::ReadOnly);
    try {
        // Only the columns the list keeps, read by their place in the
        // select list.
        enum Column { Code, Name, GroupName, Housiki, UH, Dac };
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT TAX_CODE,TAX_NAME,TAX_GNAM,TAX_HOUSIKI,TAX_UH,TAX_DAC"));
        q.SQL.Add(QStringLiteral("FROM TAXMST"));
        q.SQL.Add(QStringLiteral("ORDER BY TAX_CODE"));
        q.Open();
        TTaxKbnList list;
        list.reserve(static_cast<std::size_t>(q.RecordCount()));
        for (; !q.Eof(); q.Next()) {
            TTaxKbnRec r;
            r.TCODE = q.Fields(Code).AsInteger();
            r.TNAME = q.Fields(Name).AsString();
            r.GNAME = q.Fields(GroupName).AsString();
            r.SinkokuKbn = q.Fields(Housiki).AsInteger();
            r.KariukeKaribaraiKbn = q.Fields(UH).AsInteger();
            r.TaishakuKbn = q.Fields(Dac).AsInteger();
            const int c = r.TCODE;
            // Sorts tax codes into classes by their hundreds: 100 to 499 and 600 to 699 give 1,
            // 500 to 599 and 700 to 799 give 2, and the rest 0. Code 650 is therefore class 1, 720
            // class 2 and 50 class 0.
            r.ClassKbn = ((c >= 100 && c <= 499) || (c >= 600 && c <= 699)) ? 1
                         : ((c >= 500 && c <= 599) || (c >= 700 && c <= 799)) ? 2
                                                                              : 0;
            list.push_back(r);
        }
        q.Close();
        // The caller's list is replaced only after every row has been read. An error on the way
        // leaves it empty, so the next call tries again.
        ATaxKbnList = std::move(list);
        return true;
    } catch (const EIBError& e) {
        // The transaction object lives outside the try block and would otherwise stay open while
        // the error is reported, so it is ended first.
        own.Finish();
        pcErrFbAccess(e, QStringLiteral("TDM.fnGetTaxMst"), QStringLiteral("消費税区分マスタの取得に失敗しました。"), true);
    }
    return false;
}

// Returns one column of a totals-name row. An empty result can mean an empty value, no such row, a
// refused column name or a failed query; the last two have been reported to the user.
QString TDM::fnGetAccTotalName(const QString& AKGroup, const QString& AField)
{
    const QString message = QStringLiteral("集計名称の取得に失敗しました。");
    if (!isColumnName(AField)) {
        pcMessageDlgDetail(message, QStringLiteral("invalid column name: %1").arg(AField), mtError);
        return QString();
    }
    platform::OwnTransaction own(IBTransactionDAT, platform::TransactionEnd::Commit,
                                 platform::TransactionAccess::ReadOnly);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("SELECT %1 FROM ACCTOTALNAME").arg(AField));
        q.SQL.Add(QStringLiteral("WHERE KGROUP=:KGROUP"));
        q.ParamByName(QStringLiteral("KGROUP")).SetAsString(AKGroup);
        q.Open();
        QString result;
        for (; !q.Eof(); q.Next())
            result = q.Fields(0).AsString();
        q.Close();
        return result;
    } catch (const EIBError& e) {
        own.Finish();
        pcErrFbAccess(e, QStringLiteral("TDM.fnGetAccTotalName"), message, true);
    }
    return QString();
}

// Changes an existing row only; it adds none, and a code without a row still gives true. The
// column name goes into the statement text after its check, while the value and the code are bound
// as parameters.
bool TDM::fnPutAccTotalName(const QString& AKGroup, const QString& AField, const QString& AValue)
{
    const QString message = QStringLiteral("集計名称の更新に失敗しました。");
    if (!isColumnName(AField)) {
        pcMessageDlgDetail(message, QStringLiteral("invalid column name: %1").arg(AField), mtError);
        return false;
    }
    platform::OwnTransaction own(IBTransactionDAT);
    try {
        TIBQuery q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SQL.Add(QStringLiteral("UPDATE ACCTOTALNAME SET %1=:VALUE").arg(AField));
        q.SQL.Add(QStringLiteral("WHERE KGROUP=:KGROUP"));
        q.ParamByName(QStringLiteral("VALUE")).SetAsString(AValue);
        q.ParamByName(QStringLiteral("KGROUP")).SetAsString(AKGroup);
        q.ExecSQL();
        // Success is returned only after the commit. A commit that raises a database error goes to
        // the handler below, which rolls back and returns false.
        own.Commit();
        return true;
    } catch (const EIBError& e) {
        own.Rollback();
        pcErrFbAccess(e, QStringLiteral("TDM.pcPutAccTotalName"), message, true);
    }
    return false;
}

TNvZaimuDataType TDM::GetZaimuDataType()
{
    return GetZaimuDataType(AccInf.DATATYPE, AccInf.CODETYPE);
}

// Has a side effect beyond its result: the account-group and fund tables are set up again for the
// kind asked about. Calling it for kinds other than those of the open data set therefore switches
// these shared tables as well. Only data kind 3 with code kind 1 selects nvztTolvane.
TNvZaimuDataType TDM::GetZaimuDataType(int32_t ADataType, int32_t ACodeType)
{
    const TNvZaimuDataType kind = (ADataType == 3 && ACodeType == 1) ? nvztTolvane : nvztBasic;
    pcKGroupTable_Init(kind == nvztTolvane);
    pcSikinKbnList_Init(kind == nvztTolvane);
    return kind;
}

QString TDM::fnGetDataTypeName(int32_t ADataType)
{
    switch (ADataType) {
    case 1: return QStringLiteral("法人");
    case 2: return QStringLiteral("個人");
    case 3: return QStringLiteral("医療法人");
    default:
        throw EUserMessageError(QStringLiteral("TDM.fnGetDataTypeName"),
                                QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=%1)")
                                    .arg(ADataType));
    }
}

// Kinds 1 and 3 accept only code kind 1, which has no name of its own; kind 2 has four named ones.
// With AMerge the data kind's name is put in front, so (2, 3) gives 個人／クリニック and (1, 1) gives just
// 法人, without the separator. An unknown combination raises instead of returning a text.
QString TDM::fnGetCodeTypeName(int32_t ADataType, int32_t ACodeType, bool AMerge)
{
    if (AMerge) {
        const QString code = fnGetCodeTypeName(ADataType, ACodeType, false);
        return fnGetDataTypeName(ADataType) + (code.isEmpty() ? QString() : QStringLiteral("／") + code);
    }
    auto codeError = [ACodeType]() {
        return EUserMessageError(QStringLiteral("TDM.fnGetCodeTypeName"),
                                 QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=%1)")
                                     .arg(ACodeType));
    };
    switch (ADataType) {
    case 1:
    case 3:
        if (ACodeType == 1)
            return QString();
        throw codeError();
    case 2:
        switch (ACodeType) {
        case 1: return QStringLiteral("一般");
        case 2: return QStringLiteral("不動産");
        case 3: return QStringLiteral("クリニック");
        case 4: return QStringLiteral("農業");
        default: throw codeError();
        }
    default:
        return fnGetDataTypeName(ADataType);  // raises the data-kind error
    }
}

bool TDM::IsConnectDataType(int32_t ADataType, int32_t ACodeType, bool AMessageOut)
{
    const int32_t major = SystemDef.AppVerMajor;
    // Program versions below 3, or with a negative part, skip the test and accept every kind. From
    // version 3 on, kind 2 allows code kinds 1 to 3, and from version 6 also 4: the pair (2, 4) is
    // refused by version 5 and accepted by version 6.
    const bool oldVersion = major < 3 || SystemDef.AppVerMinor < 0 || SystemDef.AppVerRev < 0;
    bool ok = true;
    if (!oldVersion) {
        const int32_t maxIndividual = major >= 6 ? 4 : 3;
        if (ADataType == 1 || ADataType == 3)
            ok = ACodeType == 1;
        else if (ADataType == 2)
            ok = ACodeType >= 1 && ACodeType <= maxIndividual;
        else
            ok = false;
    }
    if (!ok && AMessageOut)
        fnMessageDlg(QStringLiteral("お使いのプログラムバージョンでは、このデータを処理することが出来ません。"), mtWarning, mbOK);
    return ok;
}
