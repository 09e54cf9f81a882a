/*
 * Constructs the program's errors, copying the details into what() before moving them into their
 * own member.
 */
#include "common/uAccError.h"

EAccError::EAccError(QString place, QString details)
    : std::runtime_error(details.toStdString()), m_place(std::move(place)), m_details(std::move(details))
{
}

EFileAccessError::EFileAccessError(QString place, QString path, QString details)
    : EAccError(std::move(place), std::move(details)), m_path(std::move(path))
{
}
