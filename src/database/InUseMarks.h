#pragma once
// The in-use marks this process wrote into data sets' information files.

#include <QStringList>

// The data folders whose information file this process marked in use (a
// stand-alone data set connected with the mark) and has not unmarked yet.
QStringList fnInUseMarks();
// Unmarks each of them whose mark is still this operator's. Any thread: the
// ways out that skip the orderly disconnect (a lost connection, the end
// deadline, a failed disconnect) call it so no data set stays marked in use.
void pcReleaseInUseMarks();
