#pragma once
// The office's database files kept ready-made. Making a data set from the
// scripts and writing its books takes seconds each, and the whole office
// (with the grown and medical data sets) most of a minute; the tests make it
// in a fresh folder in every test process. With a stock folder set, each
// database file of the office is made once, by the same code, into the stock
// and then copied (a file copy, not a second run of the scripts).
//
// The stock folder is named by the environment (NV_SAMPLE_OFFICE_STOCK; the
// test support sets it to the build's); without it, and for an office on a
// server, every file is made in place as before. A stock is kept per key:
// the code that makes it and every file of the scripts' folder. The code is
// the libraries NV_SAMPLE_OFFICE_INPUTS names (files, or folders standing for
// the *.a and *.so files in them, separated by ':'), so every program linking
// them shares one stock; without it, the program itself. Each counts by its
// path, size and modification time, so a rebuilt generator makes a new stock. A piece is made under a lock, so processes that start together
// make it once and the others wait for it, and appears under its name only
// when complete.

#include <QString>

#include <functional>

// The stock folder of this process's key, or empty when no stock is used
// (none set, or the office is made through a server).
QString fnSampleStockFolder(const QString& sqlRoot);

// Places the database file `target`: a copy of the stocked piece `name`,
// which `make` makes (into the path it is given) when the stock lacks it; or,
// without a stock, made by `make(target)` in place. `name` must tell apart
// every piece whose content differs (the key covers only the program and
// the scripts).
void pcPlaceSampleDatabase(const QString& sqlRoot, const QString& name, const QString& target,
                           const std::function<void(const QString& path)>& make);

// Copies a database file's bytes to `to` (created or emptied first, with the
// source's permissions) without waiting for the disk: a copy made for a test
// lives no longer than the test's folder, and the stock's pieces and the
// office's files appear under their names only by a rename when complete.
bool fnCopySampleFile(const QString& from, const QString& to);

// A short fingerprint of a file's content, for the names of pieces made from
// another database file.
QString fnSampleFileFingerprint(const QString& path);
