/*
 * Measures the temporary folder's path in encoded bytes, not characters, and falls back to /tmp
 * when it is too long or not plain.
 */
#include "TempFolders.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace nvtest {

QString ShortTempBase(qsizetype maxBytes, bool plain)
{
    const QString temp = QDir::tempPath();
    const QByteArray bytes = QFile::encodeName(temp);
    const bool isPlain = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > ' ' && c < 0x7f; });
    if (bytes.size() <= maxBytes && (!plain || isPlain))
        return temp;
    return QStringLiteral("/tmp");
}

} // namespace nvtest
