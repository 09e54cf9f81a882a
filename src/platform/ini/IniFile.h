#pragma once
// Windows-profile INI files held in memory.
//
// Sections and keys compare case-insensitively, the order of sections and keys
// is kept, a missing key reads as the caller's default, and values are kept
// verbatim (only surrounding white space is trimmed; there is no escaping and no
// quote stripping). Comment lines (";...") and stray lines are kept in place.
//
// Reading accepts UTF-16LE or UTF-8 with a byte-order mark, or CP932 without
// one. UpdateFile writes the whole file with CR LF line ends in the write
// encoding: the one the caller asked for, else the one the file was read in
// (CP932 for a new file). A CP932 file that has to hold a character CP932 cannot
// represent is written as UTF-16LE with a byte-order mark instead, so nothing is
// replaced by '?'. The file is written to a temporary file in the same folder and
// renamed over the old one, so a failed write never leaves a half-written INI.

#include "platform/text/Codec.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text as one INI value: each line break (CR LF, CR or LF) a blank. A
// value holding a line break cannot be written (WriteString refuses it).
QString IniOneLine(QString text);

class IniFile {
public:
    // Loads the file when it exists (a missing file is an empty INI). An
    // unreadable file throws IniError. `writeEncoding` fixes the encoding of
    // UpdateFile; without it the encoding found when loading is kept.
    explicit IniFile(const QString& fileName,
                     std::optional<TextEncoding> writeEncoding = std::nullopt);

    const QString& FileName() const { return m_fileName; }
    // True when the file was there and was read when the object was made.
    bool Found() const { return m_found; }
    // The encoding the file had when it was loaded (ShiftJis when it had no BOM
    // or did not exist).
    TextEncoding LoadedEncoding() const { return m_loadedEncoding; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or hexadecimal written "$1F" / "0x1F"; anything else gives `def`.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // "0" is false, any other integer true; a value that is not an integer gives `def`.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);

    void DeleteKey(const QString& section, const QString& key);
    void EraseSection(const QString& section);
    void Clear();

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    // Key names of the section, in file order.
    QStringList ReadSection(const QString& section) const;
    // "key=value" lines of the section, in file order.
    QStringList ReadSectionValues(const QString& section) const;

    // The whole INI as text (CR LF line ends), as UpdateFile would write it.
    QString ToText() const;
    // Replaces the contents by the parsed text (the file is not touched).
    void SetText(const QString& text);

    // Writes the file atomically; throws IniError when it cannot be written.
    // A file replaced keeps its rights and group; a new one is not readable
    // by other users, or takes the sharing of the file SetBelongsTo names.
    // With SetOwnerOnly (a file that holds a password) it is its owner's
    // alone (0600).
    void UpdateFile();
    void SetOwnerOnly(bool value) { m_ownerOnly = value; }
    // The data set's database this file lies beside: made new, the file
    // takes its rights and group, so every user of the data set may write it.
    void SetBelongsTo(const QString& file) { m_belongsTo = file; }

private:
    struct Line {
        QString key;   // empty for a line that is not key=value
        QString value;
        QString raw;   // the trimmed line for comments and stray lines
        bool isValue = false;
    };
    struct Section {
        QString name;
        std::vector<Line> lines;
    };

    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section& ensureSection(const QString& name);
    static const Line* findKey(const Section& s, const QString& key);

    QString m_fileName;
    std::optional<TextEncoding> m_writeEncoding;
    TextEncoding m_loadedEncoding = TextEncoding::ShiftJis;
    bool m_found = false;
    bool m_ownerOnly = false;
    QString m_belongsTo;
    std::vector<Line> m_preamble;  // lines before the first section
    std::vector<Section> m_sections;
};

// A read-only INI file for readers that only look values up (the catalogue
// reads thousands of information files): the same file, encoding and lookup
// rules as IniFile, with the text kept whole and the values copied only when
// read.
class IniReader {
public:
    explicit IniReader(const QString& fileName);
    IniReader(const IniReader&) = delete;
    IniReader& operator=(const IniReader&) = delete;

    bool Found() const { return m_found; }
    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;

private:
    struct Entry {
        int section;
        QStringView key;
        QStringView value;
    };
    const Entry* find(QStringView section, QStringView key) const;

    QString m_text;  // the views below point into it
    std::vector<QStringView> m_sections;
    std::vector<Entry> m_entries;
    bool m_found = false;
};

} // namespace platform
