#pragma once
// The program's own failures, by kind.
//
// Every error carries where it was raised (`Place`, "TDM.fnGetSysDef") and
// its details for the log (`Details`, also what() so that existing log lines
// read as before). The text a user reads comes from fnUserErrorText
// (uAccDbError), by kind; only an error whose details are already the
// Japanese message (EUserMessageError) shows them as they are.
//
// Database failures stay EIBError (platform/db); settings-file failures
// IniError, the key file TextCipherError, text files ETextFileError.

#include <QString>

#include <stdexcept>

class EAccError : public std::runtime_error {
public:
    EAccError(QString place, QString details);

    const QString& Place() const { return m_place; }
    const QString& Details() const { return m_details; }

private:
    QString m_place;
    QString m_details;
};

// The database, transaction or data module the work needs is not there (no
// data set open, the system database not attached).
class ENotConnectedError : public EAccError {
public:
    using EAccError::EAccError;
};

// A file that cannot be created, read or written.
class EFileAccessError : public EAccError {
public:
    EFileAccessError(QString place, QString path, QString details);
    const QString& Path() const { return m_path; }

private:
    QString m_path;
};

// Stored data lacks a row or value the work needs, or holds one it cannot use.
class EDataFormError : public EAccError {
public:
    using EAccError::EAccError;
};

// A failure whose details are the Japanese message the user is to read.
class EUserMessageError : public EAccError {
public:
    using EAccError::EAccError;
};
