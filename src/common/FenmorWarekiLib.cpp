/*
 * Builds one era row, taking the year offset from the start date (0 when null).
 */
#include "common/FenmorWarekiLib.h"

TGengoRec MakeGengoRec(const QString& name, const QString& sign, TDateTime startDate)
{
    TGengoRec rec;
    rec.Name = name;
    rec.Sign = sign;
    rec.StartDate = startDate;
    rec.YearOffSet = startDate.isNull() ? 0 : startDate.year();
    return rec;
}
