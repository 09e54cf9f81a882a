#pragma once
// The log category of the data communication. Details of failures go here;
// passwords (communication, FTP, archive) never do.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcTusin)
