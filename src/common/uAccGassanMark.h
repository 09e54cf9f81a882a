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
