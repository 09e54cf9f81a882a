#pragma once
// Where a test peer with path limits of its own makes its private folder.

#include <QString>

namespace nvtest {

// The folder in which a peer whose paths have limits of their own (a Unix
// socket path holds 107 bytes, some parameter blocks 255, a helper may split a
// path at its spaces) makes its private folder: the temporary folder when its
// path is at most `maxBytes` long in UTF-8 and, if `plain` is asked, printable
// ASCII without spaces; otherwise /tmp, which every Linux system has. The
// caller says which limit it keeps.
QString ShortTempBase(qsizetype maxBytes, bool plain);

} // namespace nvtest
