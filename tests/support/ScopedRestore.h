#pragma once
// Global state a test changes comes back when the test ends, also when an
// assertion fails half-way: a settings record field, a whole record, an
// environment variable. Declare one as a local or a fixture member.

#include <QByteArray>

#include <functional>
#include <optional>
#include <utility>

namespace nvtest {

// Keeps a copy of `target` and puts it back on destruction; the second form
// also sets the new value.
template <typename T>
class ScopedRestore {
public:
    explicit ScopedRestore(T& target) : m_target(target), m_saved(target) {}
    ScopedRestore(T& target, T value) : ScopedRestore(target) { m_target = std::move(value); }
    ~ScopedRestore() { m_target = std::move(m_saved); }
    ScopedRestore(const ScopedRestore&) = delete;
    ScopedRestore& operator=(const ScopedRestore&) = delete;

    const T& Saved() const { return m_saved; }

private:
    T& m_target;
    T m_saved;
};

// Sets (or, with no value, unsets) an environment variable and puts it back
// as it was (set to its old value, or unset) on destruction.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QByteArray> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the variable again; the value of before the first change still comes back.
    void Set(std::optional<QByteArray> value);

private:
    QByteArray m_name;
    std::optional<QByteArray> m_saved;
};

// Runs `undo` when the scope ends: for state set through a function, such as
// a handler that is replaced and must come back.
class ScopedUndo {
public:
    explicit ScopedUndo(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~ScopedUndo()
    {
        if (m_undo)
            m_undo();
    }
    ScopedUndo(const ScopedUndo&) = delete;
    ScopedUndo& operator=(const ScopedUndo&) = delete;

private:
    std::function<void()> m_undo;
};

} // namespace nvtest
