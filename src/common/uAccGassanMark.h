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

// A distributed child's identity (ACCREG 基本設定 / ChildIdentityCode): a UUID
// given when the child is made and kept by every copy of it (a byte copy, a
// backup restored, a folder moved), by which the consolidation knows a child
// it took. A child made before children carried one gets it when it is
// first taken, and when it is sent to the relay server or the cloud share,
// so that what a branch sends back carries it too.
inline const QString ChildIdentityCode = QStringLiteral("分散データ識別子");

// The identity the data set carries (empty when none). Reads in
// ATransaction, started and committed here when it is not active.
QString fnChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction);
// Gives the data set a new identity when it carries none (or, with
// AReplace, in place of the one it carries, for a child made as a copy of
// its parent) and returns the identity it carries then. Written in
// ATransaction, started and committed here when it is not active.
QString fnGiveChildIdentity(TIBDatabase& ADatabase, TIBTransaction& ATransaction, bool AReplace = false);
