#include "z5PrintDlg.h"

#include "uAccRecord.h"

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
