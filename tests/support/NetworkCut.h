#pragma once
// A crash child on the other computer of TwoComputers whose network is cut by
// dropping (every packet between the two computers dropped by the router, both
// links up) at a step of its road, and how long its user waits after the cut:
// until the first words (a message shown) and from the last answer to the end.
// The child is given the router's namespace as its argument ROUTER.

#include <QString>
#include <QtGlobal>

namespace testsupport {

// In the child, from any thread: the router drops everything between the two
// computers from now on and the clock starts; prints "network cut". Once; false
// when the router refused.
bool CutTheNetwork();
bool NetworkWasCut();
// The user is being told something (before the answer) / has answered; from
// the cut on.
void NoteWords();
void NoteAnswer();
// Milliseconds since the cut; of the first words and of the last answer
// after it (-1: not yet).
qint64 SinceTheCut();
qint64 FirstWordsAfterTheCut();
qint64 LastAnswerAfterTheCut();
// The child's line of times for `row`, printed now (the end is now).
void PrintTimesSinceTheCut(const char* row);
// In the parent: the lines of times of a child's output, printed.
void PrintChildsTimesSinceTheCut(const QString& output);

} // namespace testsupport
