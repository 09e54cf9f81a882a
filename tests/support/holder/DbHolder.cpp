// A second process that keeps a database attached: another user's program
// working in a data set. Attaches to the database named by argument 1 (a file
// of this machine, opened through the embedded engine, or a server's
// "host/port:path" with the user and password of arguments 2 and 3), writes
// "held" on its standard output and keeps the attachment until its standard
// input ends, then detaches and exits 0. A failed attachment exits 1 with the
// engine's text on standard error.
//
// With "--write" before the database it also writes while it holds: one
// account row after another into KAMOKUMST (KCODE "W" and the number, REC the
// number from 1), each in a transaction of its own, so that every committed
// state holds the rows 1 to n and nothing else of the writer (a second
// writer on the same data set writes the same rows again from 1). "held" comes
// after the first row is committed.
//
// With "--visit" in place of "--write" it does not keep the attachment: it
// comes now and then (attaches, writes a few rows as above, each committed,
// detaches, pauses 40 to 400 ms) until its standard input ends, and an attachment that
// fails because someone else has the file is tried again at the next visit.
// "held" comes after its first visit. It numbers its rows on from the last
// one it committed itself (the first visit from those already there), so a
// row of its lost later leaves a gap, and it ends with "committed <n>", the
// number of its last committed row.

#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

// True once standard input has ended (waits at most `ms`).
bool inputEnded(int ms)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return false;
    char buffer[64];
    return read(STDIN_FILENO, buffer, sizeof buffer) <= 0;
}

void writeRow(TIBDatabase& db, int n)
{
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    {
        TIBSQL q(&db, &tr);
        q.SQL.Add(QStringLiteral("UPDATE OR INSERT INTO KAMOKUMST(KCODE,KNAME,REC) VALUES('W%1','書き込み%1',%1) MATCHING(KCODE)").arg(n));
        q.ExecQuery();
    }
    tr.Commit();
}

// The number of the writer's rows committed so far.
int writtenRows(TIBDatabase& db)
{
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.SQL.Add(QStringLiteral("SELECT COUNT(*) FROM KAMOKUMST WHERE KCODE STARTING WITH 'W'"));
    q.ExecQuery();
    const int n = q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
    return n;
}

// Visits: attach, write a few rows, detach, pause; until standard input ends.
int visit(TIBDatabase& db)
{
    constexpr int rows = 25;
    bool told = false;
    int last = -1;
    for (int visits = 0;; ++visits) {
        // Pauses of 40 to 400 ms: short ones catch a run between its steps,
        // long ones let a run that waits for nobody to be on start.
        const int pauseMs = 40 + (visits % 5) * 90;
        try {
            db.Open();
            if (last < 0)
                last = writtenRows(db);
            for (int i = 0; i < rows; ++i) {
                writeRow(db, last + 1);
                ++last;
            }
            db.Close();
            if (!told) {
                std::printf("held\n");
                std::fflush(stdout);
                told = true;
            }
        } catch (const EIBError&) {
            // Someone else has the file: the next visit tries again.
            try {
                db.Close();
            } catch (const EIBError&) {
            }
        }
        if (inputEnded(pauseMs)) {
            std::printf("committed %d\n", std::max(last, 0));
            std::fflush(stdout);
            return 0;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const bool writes = argc > 1 && std::strcmp(argv[1], "--write") == 0;
    const bool visits = argc > 1 && std::strcmp(argv[1], "--visit") == 0;
    if (writes || visits)
        ++first;
    if (argc < first + 1)
        return 2;
    TIBDatabase db;
    db.DatabaseName = QString::fromLocal8Bit(argv[first]);
    db.Params << QStringLiteral("user_name=%1").arg(argc > first + 1 ? QString::fromLocal8Bit(argv[first + 1]) : QStringLiteral("SYSDBA"))
              << QStringLiteral("lc_ctype=UTF8");
    if (argc > first + 2)
        db.Params << QStringLiteral("password=%1").arg(QString::fromLocal8Bit(argv[first + 2]));
    if (visits)
        return visit(db);
    int n = 0;
    try {
        db.Open();
        if (writes)
            writeRow(db, ++n);
    } catch (const EIBError& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    try {
        while (!inputEnded(writes ? 0 : -1)) {
            if (writes)
                writeRow(db, ++n);
        }
    } catch (const EIBError& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        db.Close();
        return 3;
    }
    db.Close();
    return 0;
}
