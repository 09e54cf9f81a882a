#pragma once
// Fresh databases for tests: a database of one kind (system, data set, file
// manager) built from sql/ in its own temporary folder through the embedded
// engine, connected, with helpers to insert the few rows a test needs.
//
// Linking this fixture points the process's Firebird root (FIREBIRD) at the
// build's own root, whose UDR folder holds the nvudr module, so the system
// database's file routines work in tests. Building from the scripts happens
// once per kind and process; every TempDatabase is a copy of that template.

#include "platform/db/DbCreate.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBSQL.h"

#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace nvtest {

// The build's Firebird root and the sql/ folder of the source tree.
QString FirebirdRoot();
QString SqlRoot();

// Applies the data-set scripts (sql/dataset) whose file names pass `take` to an
// open database, one statement per transaction: a data set of an earlier
// layout is the scripts before some name.
void ApplyDataSetScripts(TIBDatabase& db, const std::function<bool(const QString&)>& take);

// A value bound to a named parameter (the access layer's own binder).
using Null = std::monostate;
using SqlValue = platform::SqlValue;
using SqlParams = platform::SqlValues;

// Binds each value to the parameter of its name.
inline void BindParams(TIBSQL& sql, const SqlParams& params) { platform::BindSqlValues(sql, params); }

// The two variants of the data-set schema: the standard one, and the
// medical-corporation one, which adds the scripts of sql/dataset/medical
// (the medical chart's procedures under their own signatures).
enum class DataSetVariant { Standard, Medical };

// How the engine writes the copy's pages. The program's databases write
// each page through to the disk (forced writes); a test whose data sets are
// saved, restored and copied over and over may take them without, which
// spares it a wait on the disk for every page and changes nothing else (a
// killed process leaves its writes in the system's cache all the same, and a
// backup of such a data set restores without forced writes too).
enum class PageWrites { Forced, Cached };

// Sets how the engine writes the pages of the database file at `path`
// (which nobody may have open): PageWrites::Cached for a test that saves,
// restores or sends a copy of a data set it did not make from a template,
// such as the sample office's.
void SetPageWrites(const QString& path, PageWrites writes);

// Copies to `path` (its folder made first) a data set of the current
// scripts, written without forced writes, on which `statements` were run one
// by one, each in its own transaction. The prepared data set is made once for
// the build tree, keyed by the scripts and the statements, so a test that
// needs the same few rows in every run copies a file instead of building it.
void CopyPreparedDataSet(const QString& path, const QStringList& statements);

class TempDatabase {
public:
    // A fresh database of `kind` named `fileName` in a new temporary folder.
    explicit TempDatabase(platform::DbKind kind, const QString& fileName = QString(),
                          PageWrites writes = PageWrites::Forced);
    // A fresh data set of the given schema variant.
    explicit TempDatabase(DataSetVariant variant, const QString& fileName = QString(),
                          PageWrites writes = PageWrites::Forced);
    ~TempDatabase();
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    const QString& Path() const { return m_path; }
    QString Folder() const { return m_dir.path(); }

    // The embedded connection (user SYSDBA, UTF8), connected; its default
    // transaction is Transaction().
    TIBDatabase& Database() { return m_db; }
    TIBTransaction& Transaction() { return m_tr; }

    // Runs one statement in its own committed transaction (the fixture's
    // transaction must not be active). Returns the rows it changed.
    int Exec(const QString& sql, const SqlParams& params = {});
    // INSERT INTO table (names...) VALUES (:names...).
    void Insert(const QString& table, const SqlParams& values);
    // The first column of the first row as text/integer (read in its own transaction).
    QString ScalarText(const QString& sql, const SqlParams& params = {});
    qint64 ScalarInt(const QString& sql, const SqlParams& params = {});
    // Rows of a table, optionally with a condition ("WHERE ..." text).
    qint64 Count(const QString& table, const QString& condition = QString(), const SqlParams& params = {});
    // Turns the database into an older layout by dropping columns. Views,
    // procedures and triggers that use them are dropped first: an older data
    // set has none of the routines written for the newer columns.
    void DropColumns(const QString& table, const QStringList& columns);
    void DropDependents(const QString& name, const QString& field);

    // Disconnects (for tests that open the file themselves) / reconnects.
    void Disconnect();
    void Connect();

private:
    QTemporaryDir m_dir;
    QString m_path;
    TIBDatabase m_db;
    TIBTransaction m_tr;
};

} // namespace nvtest
