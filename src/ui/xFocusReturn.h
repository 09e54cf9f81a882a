#pragma once
// The keyboard comes back to the program's window when one of its windows closes.
//
// When a dialog, a message box or a progress window that had the keyboard
// closes, the window below it normally gets the keyboard back from the
// window manager. Where nobody hands it back (no window manager, or one that
// leaves the focus nowhere), the program's window stays inactive: its buttons
// still answer Enter through the form, but Tab moves nowhere and no field can
// be typed into without the mouse. The watcher gives the keyboard to the
// window below (the modal one still open, the closed window's parent, or the
// program's only other window) whenever no window of the program holds it
// after such a close.

// Installs the application-wide watcher (once; later calls do nothing).
// Without an application object nothing is installed.
void pcReturnFocusAfterWindows();
