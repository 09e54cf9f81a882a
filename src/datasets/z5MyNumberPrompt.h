#pragma once
// The management-password prompt of the personal-number check: the system's
// input box with masked letters and digits (at most 8), the input method off,
// centred on the screen. The second and third tries show their caption in red
// with the field cleared.

#include <QString>

#include <optional>

// Shows the prompt modally (on the UI thread, also when asked from a worker):
// the text typed, or nothing when the operator closed it without OK.
std::optional<QString> fnShowMyNumberPasswordPrompt(const QString& caption, bool retry);
// Installs fnShowMyNumberPasswordPrompt as MyNumberPasswordPrompt.
void pcInstallMyNumberPasswordPrompt();
