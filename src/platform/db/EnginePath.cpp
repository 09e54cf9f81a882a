/*
 * Takes the file path out of a connection string and measures it against the engine's name limit,
 * so that a name too long raises an error naming its folder.
 */
#include "platform/db/EnginePath.h"

#include "platform/db/IBDatabase.h"

namespace platform {

QString EnginePathOf(const QString& name)
{
    if (!TIBDatabase::IsRemoteName(name))
        return name;
    return name.mid(name.indexOf(QLatin1Char(':')) + 1);
}

void CheckEngineName(const QString& name, const QString& where, bool whole)
{
    const QString path = EnginePathOf(name);
    // Counted in UTF-8 bytes, not characters: 86 kana of three bytes each make 258 and are
    // refused.
    if ((whole ? name : path).toUtf8().size() <= EngineNameMaxBytes)
        return;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? path.left(slash) : path;
    throw EEnginePathTooLong(QStringLiteral("フォルダ「%1」のパスが長すぎるため、データベースを扱えません。\r"
                                            "フォルダ名を短くするか、より浅い場所のフォルダを使って下さい。")
                                 .arg(folder),
                             where);
}

} // namespace platform
