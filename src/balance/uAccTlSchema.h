#pragma once
// The medical-corporation variant of the data-set schema: the scripts of
// <sqlRoot>/dataset/medical, applied to a data set created from the
// data-set scripts (the medical chart's columns and the medical procedures
// under their own signatures).

#include <QString>

class TIBDatabase;

// Applies the medical scripts to the open database, each definition
// committed as it runs. Throws EIBError (the file and line in its text) or
// EIBClientError when a script cannot be read or split.
void pcApplyMedicalSchemaVariant(TIBDatabase& db, const QString& sqlRoot);
