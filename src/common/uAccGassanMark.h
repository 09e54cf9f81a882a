#pragma once
// The mark a consolidation run leaves on its parent data set from the clear
// of the parent's figures until every child is added again (ACCREG 基本設定 /
// 合算処理中, the facility cleared as its text, empty for the whole parent).
// A parent that carries it holds part of its figures only; the readers that
// hand those figures on (the export, the statements, the details of the
// selection list) ask here. The consolidation engine writes and clears it.

#include <QString>
#include <QStringList>

class TIBDatabase;
class TIBTransaction;

inline const QString GassanUnfinishedGroup = QStringLiteral("基本設定");
inline const QString GassanUnfinishedCode = QStringLiteral("合算処理中");

// True when the data set carries the mark; its facility in AFacility. Reads
// in ATransaction, started and committed here when it is not active. A
// database error is raised.
bool fnGassanUnfinished(TIBDatabase& ADatabase, TIBTransaction& ATransaction, QString* AFacility = nullptr);

// The same for a database that is not open: its own attachment by name.
bool fnGassanUnfinishedAt(const QString& ADatabaseName, const QStringList& AParams, QString* AFacility = nullptr);

// The line that names what is unfinished: the whole parent or one facility.
QString fnGassanUnfinishedText(const QString& AFacility);

// A distributed child's identity (ACCREG 基本設定 / ChildIdentityCode), by
// which the consolidation knows a child it took. A child the program makes
// from its parent gets a new UUID; every copy of it keeps it (a byte copy, a
// backup restored, a folder moved). A child that carries none (made before
// children carried one, or by an earlier build) is given the identity of
// what it holds (fnChildContentIdentity) by every road that makes or takes
// it: the migration, the send to a branch, the restore of a save, its first
// taking. So a copy of the same branch's data is the same child whichever
// road brought it, and another branch's data is never taken for it.
inline const QString ChildIdentityCode = QStringLiteral("分散データ識別子");

// The identity the data set carries (empty when none). Reads in
// ATransaction, started and committed here when it is not active.
QString fnChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction);
// The identity what the data set holds for its parent gives it: its live
// journal entries, opening balances, past balances, budgets and cost-unit
// openings, read in a fixed order (a UUID made from their digest). Equal for
// every copy of the same data, whatever its file or folder; empty when the
// data set holds none of them (then nothing of it could be counted twice).
// Reads in ATransaction, started and committed here when it is not active.
QString fnChildContentIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction);
// Writes AIdentity as the data set's identity. In ATransaction, started and
// committed here when it is not active.
void fnWriteChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction, const QString& AIdentity);
// Gives the data set the identity of what it holds when it carries none (a
// new one when it holds nothing), or, with AReplace, a new identity in place
// of the one it carries (a child made as a copy of its parent); returns the
// identity it carries then. Written in ATransaction, started and committed
// here when it is not active.
QString fnGiveChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction, bool AReplace = false);
// A data set that is a distributed child (its consolidation kind 10) and
// carries no identity gets the identity of what it holds; any other is left
// as it is. True when it was given one. In ATransaction, started and
// committed here when it is not active.
bool fnGiveChildIdentityIfChild(TIBDatabase& ADatabase, TIBTransaction& ATransaction);
