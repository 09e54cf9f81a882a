// A second process that keeps a database attached: another user's program
// working in a data set. Attaches to the database named by argument 1 (a file
// of this machine, opened through the embedded engine, or a server's
// "host/port:path" with the user and password of arguments 2 and 3), writes
// "held" on its standard output and keeps the attachment until its standard
// input ends, then detaches and exits 0. A failed attachment exits 1 with the
// engine's text on standard error.

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    TIBDatabase db;
    db.DatabaseName = QString::fromLocal8Bit(argv[1]);
    db.Params << QStringLiteral("user_name=%1").arg(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("SYSDBA"))
              << QStringLiteral("lc_ctype=UTF8");
    if (argc > 3)
        db.Params << QStringLiteral("password=%1").arg(QString::fromLocal8Bit(argv[3]));
    try {
        db.Open();
    } catch (const EIBError& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    db.Close();
    return 0;
}
