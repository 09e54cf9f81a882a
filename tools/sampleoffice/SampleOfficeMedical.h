#pragma once
// The sample office's medical-corporation data set: a medical corporation
// with a hospital, a geriatric care facility and a home-visit nursing
// station, fiscal year April 2024 to March 2025, two earlier years and
// budgets, in folder 0101 of the office's data folder, listed in the
// catalogue as medical-corporation data (data type 3, code type 1).

#include "SampleOffice.h"

#include <QString>

// Creates the data set (the medical variant of the schema) and its catalogue
// row when they are missing; returns the data set's path. A data set that
// fails half-way is not left behind.
QString pcCreateSampleMedicalDataSet(const TSampleOffice& office, const QString& sqlRoot);
