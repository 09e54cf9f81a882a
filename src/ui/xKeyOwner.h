#pragma once
// A key belongs to the window that took its press.
//
// Several windows act when a key is released (Esc closes a dialog, F12 presses
// its OK button). A message box or a child dialog that closes on the press
// leaves the release to the window below it, which must not take it for its
// own: one Escape would otherwise close two windows. The press recorder notes
// which window took the press of each key; a window that acts on a release
// asks fnKeyReleaseIsOwn first. The same holds across programs: a release
// without a press that comes just after the program took the focus back from
// another program belongs to that program.

class QKeyEvent;
class QWidget;

// Installs the application-wide press recorder (once; later calls do nothing).
// Without an application object nothing is installed.
void pcWatchKeyPresses();

// False when the press of this key was taken by another window (also one that
// is gone by now), or when no press was seen and the program has just taken
// the focus back from another program; true when this window took it or no
// press was seen otherwise.
bool fnKeyReleaseIsOwn(const QWidget* window, const QKeyEvent* release);
