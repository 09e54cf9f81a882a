#pragma once
// Runs the long operations of the consolidation controller (making,
// aligning and deleting children, the consolidation run) through the shared
// long-step helper: the work runs off the UI thread while the progress
// window shows `caption` and the controller's step texts.

#include "masters/z5GassanSyori.h"

#include <QString>

#include <functional>

class QWidget;

// Returns the operation's result; an exception it raises reaches the caller
// on the UI thread, except a lost connection to the server, which is told as
// such (the program then ends) and gives false. The controller's step-text
// sink is restored afterwards.
bool fnGassanCommand(QWidget* parent, TGassanDataCtl& ctl, const QString& caption, const std::function<bool()>& operation);
