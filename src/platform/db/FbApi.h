#pragma once
// Thin helpers over the Firebird OO API shared by the access layer: the
// master interface, a status object that turns errors into EIBError, RAII
// handles for reference-counted interfaces, and parameter-block building.

#include "platform/db/AttachObserver.h"
#include "platform/db/FbRef.h"
#include "platform/db/IBError.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QString>
#include <utility>

namespace platform::fb {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// Raises EIBError from a status that holds an error.
[[noreturn]] void raise(Firebird::IStatus* status, const QString& where, const QString& sql = {});

// A status object for one call sequence; check() raises when the last call failed.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    bool failed() const { return (m_wrapper.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }
    void check(const QString& where, const QString& sql = {})
    {
        if (failed())
            raise(&m_wrapper, where, sql);
    }
    void clear() { m_wrapper.init(); }
    Firebird::CheckStatusWrapper* wrapper() { return &m_wrapper; }

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

// A parameter block built with the client's own builder.
class Xpb {
public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;

    void tag(unsigned char t);
    void integer(unsigned char t, int value);
    void byte(unsigned char t, unsigned char value);  // a one-byte value (a mode)
    void string(unsigned char t, const QByteArray& value);
    unsigned length();
    const unsigned char* buffer();

private:
    Status m_status;
    Firebird::IXpbBuilder* m_builder = nullptr;
};

// True when the error says the connection itself is gone (server stopped,
// network broken, attachment shut down).
bool isBrokenConnection(const EIBError& e);

// Reads a user/password/lc_ctype style parameter list ("name=value" lines).
QString paramValue(const QStringList& params, const QString& name, bool* found = nullptr);

} // namespace platform::fb
