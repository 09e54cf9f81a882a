#pragma once
// Work files of PDF prints. A PDF is written under "~<name>.<6 chars>.pdf"
// beside the user's file and takes its name only when whole. So that a print
// that was killed leaves nothing behind for good, every work file is
// registered before it is made: an entry "<random>.work" in the work folder of
// the user's data folder names it, and the printing process keeps the entry
// flock()ed for the whole run. The kernel drops that lock when the process
// dies in any way, so an entry whose lock can be taken belongs to a print that
// is no more, and its work file can go; the work file of a live print stays,
// however old it is.

#include <QString>

class TQdrPdfWork {
public:
    TQdrPdfWork() = default;
    ~TQdrPdfWork();
    TQdrPdfWork(const TQdrPdfWork&) = delete;
    TQdrPdfWork& operator=(const TQdrPdfWork&) = delete;

    // Registers and creates a new empty work file (owner-only) beside target.
    // False when the folder cannot take one (missing, read-only, full); *error
    // then says why.
    bool Create(const QString& target, QString* error);
    // The work file; empty before Create or after Release.
    const QString& Path() const { return m_path; }
    // Drops the registration (after the work file was renamed or removed).
    void Release();

private:
    int m_fd = -1;
    QString m_entry;
    QString m_path;
};

// The folder of the registrations.
QString QdrPdfWorkFolder();
// Removes the work files whose print has ended without cleaning up (its
// process died) together with their registrations; those of live prints stay.
// Returns how many work files were removed.
int QdrRemoveStalePdfWork();
