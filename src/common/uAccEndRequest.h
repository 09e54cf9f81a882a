#pragma once
// The end request of the system (a logout, a service stop) as the program's
// layers see it.

#include "common/uAccMessage.h"

// After the system asked the program to end nobody answers a box any more:
// fnMessageDlg then writes the text to the log and answers at once with the
// answer that starts nothing new (Cancel, else No, else the default button).
// Ending a program whose questions wait for a user who is gone would leave
// its data sets marked in use.
void pcSetEndRequested(bool value = true);
bool fnEndRequested();
// The answer fnMessageDlg gives after an end request.
int fnEndRequestAnswer(TMsgDlgButtons buttons);
// The program has told the user it ends: a lost connection was shown
// (DBErrorAbort) or the system asked it to end. A road then starts nothing
// new, above all nothing against the server, and comes back at its next step.
bool fnProgramEnding();

// Held by a loop of the UI thread that processes events while its caller
// still uses a window (a refresh polling its cancel button, a wait): an end
// request that arrives meanwhile is handled once the loop is over, not inside
// it, so no window is closed and freed under the loop. The loop itself stops
// early when fnEndRequested() turns true.
class TEventPumpScope {
public:
    TEventPumpScope();
    ~TEventPumpScope();
    TEventPumpScope(const TEventPumpScope&) = delete;
    TEventPumpScope& operator=(const TEventPumpScope&) = delete;
};
// True while the calling thread is inside such a loop.
bool fnEventPumpActive();
