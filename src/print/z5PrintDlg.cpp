#include "z5PrintDlg.h"

#include "uAccRecord.h"
#include "uAccDbError.h"
#include "IBDatabase.h"
#include "IBQuery.h"
#include "IBError.h"

#include <QRegularExpression>
#include <QStringList>

void InitDefRecord(TDefaultPrintRec& rec)
{
    rec = TDefaultPrintRec();
    rec.LineColor1 = SystemDef.LineColor1;
    rec.LineColor2 = SystemDef.LineColor2;
    rec.NetColor1 = SystemDef.NetColor1;
    rec.NetColor2 = SystemDef.NetColor2;
}

QString StyleColorKey(const QString& printName)
{
    return (QStringLiteral("020-") + printName).toUpper().left(40).trimmed();
}

QString SonotaValue(const QString& sonota, const QString& name)
{
    for (const QString& line : sonota.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const int eq = int(line.indexOf(u'='));
        if (eq > 0 && line.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

void SaveRestoreSonota(const QString& mode, TDefaultPrintRec& rec, const TPrintDlgAreas& areas)
{
    const QString m = mode.toUpper();
    if (m == u"HOZON") {
        QStringList lines;
        if (areas.ColorArea && rec.ColorKbn == 1)
            lines << QStringLiteral("C010=1");
        if (areas.BothArea && rec.Both)
            lines << QStringLiteral("C020=1");
        rec.Sonota = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    } else if (m == u"FUKUGEN") {
        if (areas.ColorArea && SonotaValue(rec.Sonota, QStringLiteral("C010")) == u"1")
            rec.ColorKbn = 1;
        if (areas.BothArea && SonotaValue(rec.Sonota, QStringLiteral("C020")) == u"1")
            rec.Both = true;
    }
}

int StartPageFromText(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v == 0)
        return 1;
    return v;
}

void GetStyleColorRec(TIBDatabase& db, TIBTransaction& tr, int opCode, bool userColorUse, TDefaultPrintRec& rec)
{
    if (!userColorUse || rec.PrintName.isEmpty())
        return;
    platform::OwnTransaction guard(tr);
    try {
        TIBQuery q(&db, &tr);
        q.SQL.Add(QStringLiteral("SELECT LINECOLOR1,LINECOLOR2,NETCOLOR1,NETCOLOR2,SSTR FROM STYLECOLOR"));
        q.SQL.Add(QStringLiteral("WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opCode);
        q.ParamByName(QStringLiteral("STYLENAME")).SetAsString(StyleColorKey(rec.PrintName));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            auto take = [&](const char* column, int32_t& target) {
                const int v = q.FieldByName(QString::fromLatin1(column)).AsInteger();
                if (v != -1)
                    target = v;
            };
            take("LINECOLOR1", rec.LineColor1);
            take("LINECOLOR2", rec.LineColor2);
            take("NETCOLOR1", rec.NetColor1);
            take("NETCOLOR2", rec.NetColor2);
            rec.Sonota = q.FieldByName(QStringLiteral("SSTR")).AsString();
        }
        q.Close();
        guard.Commit();
    } catch (const EIBError& e) {
        guard.Commit();
        pcErrFbAccess(e, QStringLiteral("TPrintDlgBox.GetStyleColorRec"), QStringLiteral("ユーザー別帳票色情報の取得に失敗しました。"));
    }
}

bool PutStyleColorRec(TIBDatabase& db, TIBTransaction& tr, int opCode, bool userColorUse, const TDefaultPrintRec& rec)
{
    if (!userColorUse || rec.PrintName.isEmpty())
        return true;
    platform::OwnTransaction guard(tr);
    try {
        TIBQuery q(&db, &tr);
        q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,"
                                 "LINECOLOR4,LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)"));
        q.SQL.Add(QStringLiteral("VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,:LINECOLOR5,"
                                 ":NETCOLOR1,:NETCOLOR2,:SSTR)"));
        q.SQL.Add(QStringLiteral("MATCHING (OPCODE,STYLENAME)"));
        auto colour = [](int32_t value, int32_t environment) { return value == environment ? -1 : value; };
        q.ParamByName(QStringLiteral("OPCODE")).SetAsInteger(opCode);
        q.ParamByName(QStringLiteral("STYLENAME")).SetAsString(StyleColorKey(rec.PrintName));
        q.ParamByName(QStringLiteral("LINECOLOR1")).SetAsInteger(colour(rec.LineColor1, SystemDef.LineColor1));
        q.ParamByName(QStringLiteral("LINECOLOR2")).SetAsInteger(colour(rec.LineColor2, SystemDef.LineColor2));
        q.ParamByName(QStringLiteral("LINECOLOR3")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("LINECOLOR4")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("LINECOLOR5")).SetAsInteger(-1);
        q.ParamByName(QStringLiteral("NETCOLOR1")).SetAsInteger(colour(rec.NetColor1, SystemDef.NetColor1));
        q.ParamByName(QStringLiteral("NETCOLOR2")).SetAsInteger(colour(rec.NetColor2, SystemDef.NetColor2));
        q.ParamByName(QStringLiteral("SSTR")).SetAsString(rec.Sonota);
        q.ExecSQL();
        guard.Commit();
        return true;
    } catch (const EIBError& e) {
        guard.Rollback();
        pcErrFbAccess(e, QStringLiteral("TPrintDlgBox.PutStyleColorRec"), QStringLiteral("ユーザー別帳票色情報の更新に失敗しました。"));
        return false;
    }
}
