/*
 * Keeps one process-wide link that callers read by reference, replace outright, or swap for a
 * scope's lifetime.
 */
#include "common/uAccDbLink.h"

namespace {
TAccDbLink& currentLink()
{
    static TAccDbLink link;
    return link;
}
} // namespace

const TAccDbLink& AccDbLink()
{
    return currentLink();
}

void SetAccDbLink(const TAccDbLink& link)
{
    currentLink() = link;
}

void ClearAccDbLink()
{
    currentLink() = TAccDbLink{};
}

TAccDbLinkScope::TAccDbLinkScope(const TAccDbLink& link)
    : m_previous(currentLink())
{
    currentLink() = link;
}

TAccDbLinkScope::~TAccDbLinkScope()
{
    // Also undoes any set or clear made inside the scope.
    currentLink() = m_previous;
}
