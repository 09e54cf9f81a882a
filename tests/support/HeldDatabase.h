#pragma once
// Another user on a database: a second process (nv_db_holder) that keeps the
// database attached while the object lives. The holder shares this process's
// environment (Firebird root and lock folder), as a second program of the
// same installation would. Starting throws when the holder cannot attach.
// A writing holder also commits one account row after another while it lives
// (rows "W1", "W2" ... of KAMOKUMST, REC 1, 2 ...; see holder/DbHolder.cpp):
// another program at work in the data set. A visiting holder writes such rows
// now and then: it attaches, writes a few, detaches and pauses, again and
// again (another program that opens the data set only for its moments of work).

#include <QProcess>
#include <QString>

namespace nvtest {

class HeldDatabase {
public:
    // `database`: a file of this machine, or a server's "host/port:path" with
    // its user and password.
    enum class Mode { Hold, Write, Visit };
    explicit HeldDatabase(const QString& database, const QString& user = QString(),
                          const QString& password = QString(), Mode mode = Mode::Hold);
    ~HeldDatabase();
    HeldDatabase(const HeldDatabase&) = delete;
    HeldDatabase& operator=(const HeldDatabase&) = delete;

    // Detaches and ends the holder (also done by the destructor).
    void release();
    // After release(): the number of the last row a visiting holder
    // committed (its rows are 1 to that number); -1 when it did not say.
    int committed() const { return m_committed; }

private:
    QProcess m_process;
    int m_committed = -1;
};

} // namespace nvtest
