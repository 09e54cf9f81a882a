#pragma once
// Types of the Japanese era calendar: one era of the era table and a date
// written as era, era year, month and day.

#include "platform/core/TDateTime.h"

#include <QList>
#include <QString>
#include <cstdint>

// One era: its name, one-letter sign, first day and the Gregorian year of its
// first year (the year of StartDate).
struct TGengoRec {
    QString Name;
    QString Sign;
    TDateTime StartDate;
    int32_t YearOffSet = 0;
};

// The era table, newest era first.
using TGengoArray = QList<TGengoRec>;

// A date in the era calendar; ee = 1 is the era's first year.
struct TWarekiRec {
    QString Gengo;
    QString GengoSign;
    uint16_t ee = 0;
    uint16_t mm = 0;
    uint16_t dd = 0;

    bool operator==(const TWarekiRec&) const = default;
};

// Builds an era row from its name, sign and first day; YearOffSet is the year
// of the first day.
TGengoRec MakeGengoRec(const QString& name, const QString& sign, TDateTime startDate);
