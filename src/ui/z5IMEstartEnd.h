#pragma once
// Input-method notifications: tells interested objects when a composition
// (typing Japanese text through the input method) starts, goes on or ends in
// any window of the GUI thread. The source is the input-method events the
// application delivers (preedit text present: composing; a commit without
// preedit: the end), seen by one application-wide event filter.
//
// A listener is identified by its object and a method tag: adding an equal
// listener twice keeps one entry; listeners are called in the order added, and
// one added during a notification is called in the same walk.

#include <QObject>

#include <functional>

// (the window that received the event, true while composing / false at the end)
using TIMEStartEndNotifyEvent = std::function<void(QObject* window, bool start)>;

void pcAddIMEStartEndNotify(QObject* object, int tag, TIMEStartEndNotifyEvent event);
void pcRemoveIMEStartEndNotify(QObject* object, int tag);
void pcDoIMEStartEndNotify(QObject* window, bool start);
int fnIMEStartEndNotifyCount();
