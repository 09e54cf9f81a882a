#include "platform/ini/IniFile.h"

#include "platform/ini/SaveFile.h"
#include "platform/core/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace platform {

QString IniOneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

namespace {

// Case folding maps each UTF-16 unit to one unit, so names of different
// lengths never match and are told apart without comparing.
bool sameName(const QString& a, const QString& b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<int> parseInteger(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    qlonglong v = 0;
    if (t.startsWith(u'$'))
        v = t.sliced(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.sliced(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("-0x"), Qt::CaseInsensitive)) {
        v = -t.sliced(3).toLongLong(&ok, 16);
    } else
        v = t.toLongLong(&ok, 10);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(v);
}

// The largest file read as an INI file. A file of the name that is larger, or
// that is no regular file (a pipe, a device, a folder), is not read: it is
// "there but cannot be read" (IniError), never waited on or read whole.
constexpr qint64 MaxIniFileBytes = 4 * 1024 * 1024;

// Reads and decodes the whole file. Opened straight away: a missing file
// costs one failed open, not a stat before every read. False when the file
// is not there; throws IniError when it is there but cannot be read. Only a
// regular file of at most MaxIniFileBytes is read (the common guard for files
// named from outside): the open never waits (a pipe of the name would wait for
// a writer) and the kind and size are those of the file opened.
bool loadText(const QString& fileName, QString& text, TextEncoding& encoding)
{
    QByteArray bytes;
    QString why;
    int openError = 0;
    if (!ReadRegularFile(fileName, MaxIniFileBytes, bytes, &why, &openError)) {
        if (openError == ENOENT || openError == ENOTDIR)
            return false;
        if (openError != 0)
            why += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(openError)));
        throw IniError(QStringLiteral("Cannot read %1: %2").arg(fileName, why).toStdString());
    }
    text = decodeWithBom(bytes, TextEncoding::ShiftJis, &encoding);
    return true;
}

// The one reading of the text's lines for both classes. Lines end at CR LF,
// LF or CR and are trimmed; blank lines are skipped. `onSection(name)` for
// "[name]"; `onLine(key, value, raw)` for every other line, with `key` empty
// unless the line is "key=value" (not a comment, something before the '=').
template <class OnSection, class OnLine>
void scanLines(QStringView all, OnSection&& onSection, OnLine&& onLine)
{
    const qsizetype n = all.size();
    qsizetype start = 0;
    while (start <= n) {
        qsizetype end = start;
        while (end < n && all[end] != u'\r' && all[end] != u'\n')
            ++end;
        const QStringView line = all.sliced(start, end - start).trimmed();
        start = end + ((end + 1 < n && all[end] == u'\r' && all[end + 1] == u'\n') ? 2 : 1);
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close > 0) {
                onSection(line.sliced(1, close - 1).trimmed());
                continue;
            }
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!line.startsWith(u';') && eq > 0)
            onLine(line.first(eq).trimmed(), line.sliced(eq + 1).trimmed(), line);
        else
            onLine(QStringView(), QStringView(), line);
    }
}

} // namespace

IniFile::IniFile(const QString& fileName, std::optional<TextEncoding> writeEncoding)
    : m_fileName(fileName), m_writeEncoding(writeEncoding)
{
    QString text;
    TextEncoding found = TextEncoding::ShiftJis;
    if (!loadText(fileName, text, found))
        return;
    m_found = true;
    m_loadedEncoding = found;
    SetText(text);
}

void IniFile::SetText(const QString& text)
{
    m_preamble.clear();
    m_sections.clear();
    Section* current = nullptr;
    auto onSection = [&](QStringView name) {
        m_sections.push_back(Section{name.toString(), {}});
        current = &m_sections.back();
    };
    auto onLine = [&](QStringView key, QStringView value, QStringView raw) {
        Line l;
        if (!key.isEmpty()) {
            l.isValue = true;
            l.key = key.toString();
            l.value = value.toString();
        } else {
            l.raw = raw.toString();
        }
        if (current)
            current->lines.push_back(std::move(l));
        else
            m_preamble.push_back(std::move(l));
    };
    scanLines(QStringView(text), onSection, onLine);
}

IniReader::IniReader(const QString& fileName)
{
    TextEncoding found = TextEncoding::ShiftJis;
    m_found = loadText(fileName, m_text, found);
    int section = -1;
    scanLines(
        QStringView(m_text),
        [&](QStringView name) {
            m_sections.push_back(name);
            section = static_cast<int>(m_sections.size()) - 1;
        },
        [&](QStringView key, QStringView value, QStringView) {
            if (section >= 0 && !key.isEmpty())
                m_entries.push_back(Entry{section, key, value});
        });
}

const IniReader::Entry* IniReader::find(QStringView section, QStringView key) const
{
    // As IniFile: the first section of the name, and in it the first key.
    int index = -1;
    for (std::size_t i = 0; i < m_sections.size() && index < 0; ++i)
        if (m_sections[i].size() == section.size() && m_sections[i].compare(section, Qt::CaseInsensitive) == 0)
            index = static_cast<int>(i);
    if (index < 0)
        return nullptr;
    for (const Entry& e : m_entries)
        if (e.section == index && e.key.size() == key.size() && e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

QString IniReader::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Entry* e = find(section, key);
    return e ? e->value.toString() : def;
}

int IniReader::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Entry* e = find(section, key);
    return e ? parseInteger(e->value).value_or(def) : def;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const Section& s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    for (Section& s : m_sections)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

IniFile::Section& IniFile::ensureSection(const QString& name)
{
    if (Section* s = findSection(name))
        return *s;
    m_sections.push_back(Section{name.trimmed(), {}});
    return m_sections.back();
}

const IniFile::Line* IniFile::findKey(const Section& s, const QString& key)
{
    for (const Line& l : s.lines)
        if (l.isValue && sameName(l.key, key))
            return &l;
    return nullptr;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Section* s = findSection(section);
    if (!s)
        return def;
    const Line* l = findKey(*s, key);
    return l ? l->value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Section* s = findSection(section);
    const Line* l = s ? findKey(*s, key) : nullptr;
    if (!l)
        return def;
    return parseInteger(l->value).value_or(def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString k = key.trimmed();
    if (k.isEmpty() || k.contains(u'='))
        throw IniError(QStringLiteral("Invalid INI key \"%1\"").arg(key).toStdString());
    if (value.contains(u'\r') || value.contains(u'\n'))
        throw IniError(QStringLiteral("INI value of \"%1\" holds a line break").arg(key).toStdString());
    Section& s = ensureSection(section);
    for (Line& l : s.lines) {
        if (l.isValue && sameName(l.key, k)) {
            l.value = value.trimmed();
            return;
        }
    }
    Line l;
    l.isValue = true;
    l.key = k;
    l.value = value.trimmed();
    s.lines.push_back(std::move(l));
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    std::erase_if(s->lines, [&](const Line& l) { return l.isValue && sameName(l.key, key); });
}

void IniFile::EraseSection(const QString& section)
{
    std::erase_if(m_sections, [&](const Section& s) { return sameName(s.name, section); });
}

void IniFile::Clear()
{
    m_preamble.clear();
    m_sections.clear();
}

bool IniFile::SectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    return s && findKey(*s, key);
}

QStringList IniFile::ReadSections() const
{
    QStringList out;
    for (const Section& s : m_sections) {
        bool seen = false;
        for (const QString& n : out)
            seen = seen || sameName(n, s.name);
        if (!seen)
            out << s.name;
    }
    return out;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (l.isValue)
                out << l.key;
    return out;
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (l.isValue)
                out << l.key + u'=' + l.value;
    return out;
}

QString IniFile::ToText() const
{
    QString out;
    auto put = [&out](const Line& l) {
        out += l.isValue ? l.key + u'=' + l.value : l.raw;
        out += QLatin1String("\r\n");
    };
    for (const Line& l : m_preamble)
        put(l);
    if (!m_preamble.empty() && !m_sections.empty())
        out += QLatin1String("\r\n");
    for (size_t i = 0; i < m_sections.size(); ++i) {
        if (i > 0)
            out += QLatin1String("\r\n");
        out += u'[' + m_sections[i].name + QLatin1String("]\r\n");
        for (const Line& l : m_sections[i].lines)
            put(l);
    }
    return out;
}

void IniFile::UpdateFile()
{
    const QString text = ToText();
    TextEncoding enc = m_writeEncoding.value_or(m_loadedEncoding);
    if (enc != TextEncoding::Utf8 && enc != TextEncoding::Utf16LE && !canEncode(text, enc))
        enc = TextEncoding::Utf16LE;
    QByteArray bytes = byteOrderMark(enc);
    bytes += encodeText(text, enc);

    QString error;
    if (!SaveFileWhole(m_fileName, bytes, &error, m_ownerOnly ? SaveAccess::OwnerOnly : SaveAccess::OwnerAndGroup, m_belongsTo))
        throw IniError(error.toStdString());
}

} // namespace platform
