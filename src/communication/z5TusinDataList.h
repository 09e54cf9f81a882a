#pragma once
// The catalogue rows the communication form reads and writes: the rows of the
// operator's group (the area list is filled only when there are any), and the
// row of a data set that a receive has just restored, in the table that holds
// it (DATALIST, DATALIST_EX for a client/server data folder outside the
// standard data folder, CHILD_DATALIST for a distributed child data set).
// The methods themselves are TfmDataTusin::GetDataListRecord and
// TfmDataTusin::UpdateDataListRecord.

#include <QString>

#include <cstdint>

// The table of a client/server or server-based installation's row: "DATALIST"
// when the data folder lies below the standard data folder of the server
// (the folder from its third character starts with "\ZEZOROZAVEZ2\DATA", or
// "\duderedaziza2\DATA" for OEM kinds 1 and 2; "/" counts as "\", case is
// ignored as on the server's file system), else "DATALIST_EX".
QString fnTusinCatalogueTable(const QString& folder, int32_t oemKind);

// The parent's catalogue number and the child folder's name of a distributed
// child data folder ("...\0012\01" or "...\0012\101"; "/" counts as "\").
// False when the folder has neither a 2- nor a 3-character child name below a
// 4-digit parent.
bool fnTusinChildFolder(const QString& folder, int32_t& parentRec, QString& childName);
