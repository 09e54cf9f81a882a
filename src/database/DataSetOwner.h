#pragma once
// Who keeps a data set when a road replaces its database.
//
// A database made anew from a backup (a rebuild, a restore, a paste, a
// receive, a bring-back, the structure update's copy put back) belongs to the
// database user who makes it, and its tables keep their owners and rights; a
// database file copied whole keeps the owner recorded in it. The database
// user who owned the data set before reaches every table as that owner; once
// the database is another user's he keeps only the tables he owns or was
// granted all four rights on (to him or to everyone). Every road that
// replaces a data set asks here before its question and refuses when the
// owner would be left without the data set.

#include <QString>

#include <cstdint>

// What the owner check reads of a data set and of the database that is to
// take its place.
struct TDataSetOwnership {
    QString Owner;      // the owner of the data set's database now
    QString User;       // the database user this program is connected as
    QString NewOwner;   // the owner of the database that takes its place
    // Tables of the database that takes its place that the owner reaches
    // only as the database's owner.
    int32_t OwnerOnlyTables = 0;
};

// Reads the data set in `AFolder` and the database that is to replace it:
// the one in `ASourceFolder` (empty: the data set itself, as a rebuild or a
// restore of its own backup leaves its tables), copied whole when
// `AByteCopy` (its owner stays), otherwise remade by this user. False when a
// database cannot be read.
bool fnReadDataSetOwnership(const QString& AFolder, const QString& ASourceFolder, bool AByteCopy, TDataSetOwnership& AOut);

// The database user who owns the data set in `AFolder` and would lose
// reading or writing one of its tables once the road replaced it; empty
// otherwise, and when a database cannot be read.
QString fnDataSetOwnerLeftOut(const QString& AFolder, const QString& ASourceFolder = QString(), bool AByteCopy = false);

// Whether the database user may create databases on the server (false also
// when that cannot be read).
bool fnUserCreatesDatabases(const QString& AFolder, const QString& AUser);

// The refusal of `AWhat` ("データの再構築", "データの復元", "データの貼り付け"
// ...) because it would leave `AOwner` without the data set: with the one
// way out first when the owner may not create databases himself.
QString fnOwnerLeftOutText(const QString& AOwner, const QString& AWhat, bool AOwnerCreates = true);

// The one question every replacing road asks before its own: true when the
// road may go on; otherwise the refusal was said and nothing was changed.
// A road that creates the new database on the server before anything else
// (`ACreates`) also refuses the data set's owner who may not create
// databases, whose data set nobody else may replace either.
bool fnDataSetOwnerKept(const QString& AFolder, const QString& AWhat, const QString& ASourceFolder = QString(),
                        bool AByteCopy = false, bool ACreates = true);

// The way out for the owner of a data set whose tables are other users'
// (so that nobody else may replace it) who may not create databases: the
// administrator's right, asked for this user. Empty for anyone else.
// `AKnownWithoutRight`: the server refused this user a new database already.
QString fnOwnerWithoutCreateRightText(const QString& AFolder, const QString& AWhat, bool AKnownWithoutRight = false);
