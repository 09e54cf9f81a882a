#pragma once
// The reference holder of the access layer's Firebird interfaces, usable in
// headers without the Firebird headers: the interfaces are only declared
// here, and a holder's release() is compiled where the holder is destroyed,
// which is inside the access layer's own sources.

#include <utility>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IMessageMetadata;
class IResultSet;
} // namespace Firebird

namespace platform::fb {

class Status;

// Owns one reference to an interface; release() on destruction. Calls that end
// an interface on success (commit, close, detach, free) hand it back with
// forget() after they succeeded.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept
    {
        if (this != &o) {
            reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    void reset(T* p = nullptr)
    {
        if (m_p)
            m_p->release();
        m_p = p;
    }
    // The interface was released by a successful ending call.
    void forget() { m_p = nullptr; }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace platform::fb
