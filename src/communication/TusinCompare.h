#pragma once
// The collation check of a restore: the differences between the data set
// that arrived (source) and the one it would replace (target), as the blocks
// of lines the agreement box shows.

#include "datasets/core/uAccClasses.h"

#include <QString>
#include <QStringList>

// Empty when they agree. `process` names the operation ("復元").
QStringList fnCompareBlocks(const QString& process, const TDataInfomationRec& source,
                            const TDataInfomationRec& target, bool eraDisplay);
// The refusal of a received data set of another consolidation kind by an
// open consolidated data set; empty when the restore may go on.
QString fnGassanRefusal(int32_t openKind, int32_t receivedKind);
