// nv-convert: the migration's own tools.
//   nv-convert images ROOT            writes the six initial images into ROOT/bin_convert/init
//   nv-convert pump SOURCE FOLDER [--child NAME=SOURCE ...]
//                                     writes an old data set (a database file, or a backup
//                                     .fbk restored first) as the migration's input
// Old data sets are read through this Firebird: a backup made by an older
// Firebird's gbak is restored by the services; a database file of an older
// on-disk structure cannot be opened directly (back it up with its own gbak).

#include "maintenance/dbupdate/z5Convert_Fb30.h"
#include "maintenance/dbupdate/z5ConvertPump.h"
#include "platform/db/IBError.h"
#include "platform/os/NamedLock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "nv-convert: %s\n", text.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("FIREBIRD") && QFileInfo(QStringLiteral(NV_DEFAULT_FIREBIRD_ROOT "/plugins.conf")).exists())
        setenv("FIREBIRD", NV_DEFAULT_FIREBIRD_ROOT, 1);
    platform::UseOwnEngineLockFolder();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Initial images and the pump of the old-format migration."));
    parser.addHelpOption();
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("the sql/ folder"), QStringLiteral("dir"),
                                 QStringLiteral(NV_DEFAULT_SQL_DIR));
    const QCommandLineOption child(QStringLiteral("child"), QStringLiteral("a child data set NAME=SOURCE"), QStringLiteral("spec"));
    const QCommandLineOption opcode(QStringLiteral("opcode"), QStringLiteral("operator code of the old data"), QStringLiteral("n"),
                                    QStringLiteral("0"));
    parser.addOptions({sql, child, opcode});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("images | pump"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    try {
        if (args.size() == 2 && args[0] == QLatin1String("images")) {
            pcMakeConvertImages(parser.value(sql), QDir(args[1]).filePath(QStringLiteral("bin_convert/init")));
            return 0;
        }
        if (args.size() == 3 && args[0] == QLatin1String("pump")) {
            QList<TConvertPumpChild> children;
            for (const QString& spec : parser.values(child)) {
                const qsizetype eq = spec.indexOf(QLatin1Char('='));
                if (eq <= 0 || fnConvertChildName(spec.left(eq)) != spec.left(eq))
                    return fail(QStringLiteral("--child needs a plain NAME=SOURCE: %1").arg(spec));
                children.append(TConvertPumpChild{spec.left(eq), spec.mid(eq + 1)});
            }
            const TConvertPumpResult r = fnPumpDataSet(args[1], args[2], parser.value(opcode).toInt(), 0, children);
            std::printf("%lld statements\n", static_cast<long long>(r.Statements));
            return 0;
        }
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    return fail(QStringLiteral("use: nv-convert images ROOT | nv-convert pump SOURCE FOLDER [--child NAME=SOURCE]"));
}
