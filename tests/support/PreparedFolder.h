#pragma once
// Folders of prepared database files kept across test processes. A fixture
// that builds the same folder of data sets for every test (through the
// program's own operations, which take seconds) makes it once into the
// stock and copies it per test: a file copy, not a second build.
//
// The stock is kept per key: the test program (its path, size and
// modification time, so a rebuilt program makes it anew, since the build
// runs the program's code) and every file of the sql/ folder (the databases
// start from its templates). A folder is made under a lock, so processes
// that start together make it once and the others wait for it, and it
// appears under its name only when complete; a lock whose process was killed
// is taken over.

#include <QString>

#include <functional>

namespace nvtest {

// Copies the stocked folder `name` (every file below it, hidden ones too)
// into `target`, created when missing. When the stock lacks it, `make` first
// fills an empty folder (the path it is given) with it. `name` must tell
// apart every folder whose content differs beyond the key.
void PlacePreparedFolder(const QString& name, const QString& target, const std::function<void(const QString& folder)>& make);

// Runs `make` unless `path` exists, under a lock beside it: test processes
// that need the same stored file or folder at once make it once, and the
// others wait for it instead of each making a copy of their own beside it.
// `make` must leave `path` complete or absent. A lock whose process is gone
// (killed while making) is taken over.
void MakeOnce(const QString& path, const std::function<void()>& make);

// The file `path` made once in the same way: `make` writes it under a name of
// its own beside it (the path it is given), which is then renamed, so the
// file appears only when complete; nothing is left of a `make` that throws.
void MakeFileOnce(const QString& path, const std::function<void(const QString& building)>& make);

} // namespace nvtest
