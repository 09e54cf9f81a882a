/*
 * Saves the variable's state on construction and puts it back through Set on destruction; an empty
 * optional stands for a variable that was unset.
 */
#include "ScopedRestore.h"

#include <QtGlobal>

namespace nvtest {

ScopedEnv::ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_saved = qgetenv(name);
    Set(std::move(value));
}

ScopedEnv::~ScopedEnv()
{
    Set(m_saved);
}

void ScopedEnv::Set(std::optional<QByteArray> value)
{
    if (value)
        qputenv(m_name.constData(), *value);
    else
        qunsetenv(m_name.constData());
}

} // namespace nvtest
