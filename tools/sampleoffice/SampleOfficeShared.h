#pragma once
// The sample office's shared data set: a general-business data set kept in a
// folder of the office's share (<AppData>/share/zezorozavez2/sv0001: drive S
// is <AppData>/share through the office's drive map <AppData>/data/drivemap.ini,
// and the areas lie in the share folder at its root), with its
// information file, a catalogue row (NETDRIVE 1) and its share-list row, so
// the data-selection dialog and the fetch / send-back can be tried out.
// Each piece is made only when missing.

#include "SampleOffice.h"

#include <QString>

void pcCreateSampleOfficeSharedDataSet(const TSampleOffice& office, const QString& sqlRoot);
