#pragma once
// The data password of the data set whose definition was read last
// (TDM::fnGetAccInfo): whether a password is stored that cannot be read, and
// the words for a data set the password check (TDM::IsDataPassword) kept
// closed.
//
// A stored scrambled password with a character the de-scrambler does not know
// is not "no password": the data set was protected, so it stays closed
// without a prompt, and the refusal says why instead of "did not match".

#include <QString>

// True when the definition read last holds a stored password that cannot be
// read; set by every reading of a definition.
bool fnDataPasswordUnreadable();
void pcSetDataPasswordUnreadable(bool value);

// The refusal's words: why, and what the user can do when the stored password
// cannot be read; otherwise that the password did not match.
QString fnDataPasswordRefusal();
