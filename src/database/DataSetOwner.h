#pragma once
// Who keeps a data set when a road replaces its database.
//
// A database made anew from a backup (a rebuild, a restore, a paste, a
// receive, a bring-back, the structure update's copy put back) belongs to the
// database user who makes it, and its tables keep the owners and rights the
// backup holds; a database file copied whole keeps the owner recorded in it.
// A database user reads and writes a data set when he owns its database, or
// owns or was granted all four rights (to him or to everyone) on every one of
// its tables; SYSDBA reaches every database. Every road that replaces a data
// set asks here before its question, with the database that is to take its
// place, and refuses when a user who reads and writes the data set now would
// be left without it.

#include <QString>
#include <QStringList>
#include <QVector>

// What a database gives its users.
struct TDataSetReach {
    struct Table {
        QString Owner;
        QStringList Granted;  // users (PUBLIC: everyone) with all four rights on it
    };
    QString Owner;  // the owner of the database
    QString User;   // the database user the reading connection is
    QVector<Table> Tables;

    // Whether `AUser` reads and writes every table when `ADbOwner` owns the
    // database.
    bool Reaches(const QString& AUser, const QString& ADbOwner) const;
    bool Reaches(const QString& AUser) const { return Reaches(AUser, Owner); }
    // The database users besides SYSDBA who read and write every table: the
    // database's owner first, then the tables' owners and those granted.
    QStringList Users() const;
};

// Reads the database of the data set in `AFolder` (as this program attaches
// it; `ALocal`: a folder of this computer, such as the work folder a backup
// was restored into to be read). False when it cannot be read.
bool fnReadDataSetReach(const QString& AFolder, TDataSetReach& AOut, bool ALocal = false);

// The users of `ANow` who would no longer read and write the data set once
// it is replaced by `ACopy` owned by `ANewOwner`.
QStringList fnUsersLeftOut(const TDataSetReach& ANow, const TDataSetReach& ACopy, const QString& ANewOwner);

// Whether the database user may create databases on the server (false also
// when that cannot be read).
bool fnUserCreatesDatabases(const QString& AFolder, const QString& AUser);

// The refusal of `AWhat` ("データの再構築", "データの復元", "データの貼り付け"
// ...) because it would leave `AOwner` without the data set: with the one
// way out first when the owner may not create databases himself.
QString fnOwnerLeftOutText(const QString& AOwner, const QString& AWhat, bool AOwnerCreates = true);

// The one question every replacing road asks before its own: true when the
// road may go on; otherwise the refusal was said and nothing was changed.
// The database that takes the data set's place is the one in
// `ASourceFolder` (empty: the data set itself, as a rebuild leaves its
// tables; a road that restores a backup restores it there first), copied
// whole when `AByteCopy` (its owner stays), otherwise remade by this user.
// A road that creates the new database on the server before anything else
// (`ACreates`) also refuses the data set's user who may not create
// databases, whose data set nobody else may replace either.
bool fnDataSetOwnerKept(const QString& AFolder, const QString& AWhat, const QString& ASourceFolder = QString(),
                        bool AByteCopy = false, bool ACreates = true);

// The same with the database that takes its place read already (a backup
// restored on this computer to be read).
bool fnDataSetOwnerKept(const QString& AFolder, const QString& AWhat, const TDataSetReach& ACopy, bool AByteCopy = false,
                        bool ACreates = true);

// The part of fnDataSetOwnerKept a road asks before it knows the copy (a
// restore before its backup is read): this user, who reads and writes the
// data set, may not create databases and nobody else may replace it for
// him. True when the road may go on.
bool fnDataSetCreatorKept(const QString& AFolder, const QString& AWhat);

// Whether anyone besides SYSDBA and this user reads and writes the data set
// in `AFolder`: a road that replaces it must then read its copy first (false
// when it cannot be read).
bool fnDataSetHasOtherUsers(const QString& AFolder);

// A road that reads the data set itself (a rebuild, a structure update):
// when this user may not read and write every table, the cause and the way
// out in the words of `AWhat` (empty otherwise, and when it cannot be read).
QString fnDataSetNoAccessText(const QString& AFolder, const QString& AWhat);
// The same said: true when the road may go on.
bool fnDataSetReadable(const QString& AFolder, const QString& AWhat);

// The way out for the owner of a data set whose tables are other users'
// (so that nobody else may replace it) who may not create databases: the
// administrator's right, asked for this user. Empty for anyone else.
// `AKnownWithoutRight`: the server refused this user a new database already.
QString fnOwnerWithoutCreateRightText(const QString& AFolder, const QString& AWhat, bool AKnownWithoutRight = false);
