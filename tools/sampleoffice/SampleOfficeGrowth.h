#pragma once
// The larger sample office of `make run`: on top of the three statement data
// sets, the medical corporation and the shared copy, about twenty-five more
// data sets of several clients and two fiscal years (all three income kinds
// and two corporations), one damaged data set, one locked by another
// operator, two empty areas and one data set in a second data place, so the
// data-selection dialog has real variety to show.
//
// The new data sets are copies of the office's three statement data sets
// with the client's own definition row; only missing pieces are made.

#include "SampleOffice.h"

#include <QString>

// The catalogue numbers (and folders "%.4d") the growth uses.
constexpr int kSampleGrowthFirstRec = 11;

// Adds what is missing; the office must have been created
// (pcCreateSampleOffice). Also gives an older system database the tables
// it lacks (the search conditions). Returns the number of catalogue rows of
// the office's group afterwards.
int pcGrowSampleOffice(const TSampleOffice& office, const QString& sqlRoot);
