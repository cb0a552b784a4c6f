#include "IniFile.h"

#include "CodePage.h"
#include "PrivateFiles.h"

#include <QFile>

namespace qv {

namespace {
const QByteArray kCrLf("\r\n");

// Reads back as written: no line break anywhere (one would start a line of its
// own, even a section), a key that is not empty, holds no '=' and does not read as
// a section or a comment, a section name without ']'.
bool writable(const QString& section, const QString& key, const QString& value)
{
    auto breaks = [](const QString& s) { return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')); };
    if (breaks(section) || breaks(key) || breaks(value))
        return false;
    const QString k = key.trimmed();
    return !k.isEmpty() && !k.contains(QLatin1Char('=')) && !k.startsWith(QLatin1Char('[')) &&
           !k.startsWith(QLatin1Char(';')) && !section.contains(QLatin1Char(']'));
}

QByteArray trimmedBytes(const QByteArray& b) { return b.trimmed(); }
} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::load() const
{
    m_sections.clear();
    m_sections.push_back(Section{});
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = f.readAll();
    // Lines are kept as the bytes they were, each with its own line break, so that
    // a write changes only the line it is about. '\n' and '\r' never occur inside a
    // character of the code page, nor does '=' (see GB18030's byte ranges).
    qsizetype pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        // a line ends at CR LF, LF, or a lone CR (as Windows reads it): no name or
        // value read here ever holds a line break the writer would refuse
        qsizetype nl = pos;
        while (nl < bytes.size() && bytes[nl] != '\n' && bytes[nl] != '\r')
            ++nl;
        Line line;
        line.bytes = bytes.mid(pos, nl - pos);
        if (nl >= bytes.size()) {
            pos = bytes.size();
        } else if (bytes[nl] == '\r' && nl + 1 < bytes.size() && bytes[nl + 1] == '\n') {
            line.eol = kCrLf;
            pos = nl + 2;
        } else {
            line.eol = bytes[nl] == '\r' ? QByteArray("\r") : QByteArray("\n");
            pos = nl + 1;
        }
        QString text = fromCodePage(line.bytes);
        if (first && text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        first = false;
        const QString t = text.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            s.header = std::move(line);
            m_sections.push_back(std::move(s));
            continue;
        }
        Entry e;
        const int eq = text.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            e.key = text.left(eq).trimmed();
            QString v = text.mid(eq + 1).trimmed();
            if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) ||
                                  (v.startsWith(u'\'') && v.endsWith(u'\''))))
                v = v.mid(1, v.size() - 2);
            e.value = v;
            e.keyBytes = trimmedBytes(line.bytes.left(line.bytes.indexOf('=')));
        }
        e.line = std::move(line);
        m_sections.back().entries.push_back(std::move(e));
    }
}

bool IniFile::save() const
{
    QByteArray out;
    bool open = false; // the last line written has no line break yet
    auto put = [&](const QByteArray& bytes, const QByteArray& eol) {
        if (open)
            out += kCrLf;
        out += bytes;
        out += eol;
        open = eol.isEmpty();
    };
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        if (i > 0) {
            if (s.header.isNew())
                put(toCodePage(QLatin1Char('[') + s.name + QLatin1Char(']')), kCrLf);
            else
                put(s.header.bytes, s.header.eol);
        }
        for (const Entry& e : s.entries) {
            if (!e.changed) {
                put(e.line.bytes, e.line.eol);
                continue;
            }
            // the key as it was written, or as given for a new one
            const QByteArray key = e.keyBytes.isEmpty() ? toCodePage(e.key) : e.keyBytes;
            put(key + '=' + toCodePage(e.value), e.line.isNew() ? kCrLf : e.line.eol);
        }
    }
    return writePrivateFile(m_path, out);
}

IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return &m_sections[i];
    return nullptr;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    load();
    if (Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    const QString v = readString(section, key);
    bool ok = false;
    int n = v.toInt(&ok);
    if (!ok && v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        n = v.mid(2).toInt(&ok, 16);
    return ok ? n : def;
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::readFloat(const QString& section, const QString& key, double def) const
{
    bool ok = false;
    const double d = readString(section, key).toDouble(&ok);
    return ok ? d : def;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    if (!writable(section, key, value))
        return false;
    load();
    Section* s = findSection(section);
    if (!s) {
        Section ns;
        ns.name = section;
        m_sections.push_back(std::move(ns));
        s = &m_sections.back();
    }
    for (Entry& e : s->entries)
        if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            e.changed = true;
            return save();
        }
    // new keys go after the last key of the section, before trailing blank lines
    auto blank = [](const Entry& e) { return e.key.isEmpty() && e.line.bytes.trimmed().isEmpty(); };
    auto pos = s->entries.end();
    while (pos != s->entries.begin() && blank(*std::prev(pos)))
        --pos;
    Entry e;
    e.key = key.trimmed();
    e.value = value;
    e.changed = true;
    s->entries.insert(pos, std::move(e));
    return save();
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    load();
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    load();
    if (Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QStringList IniFile::readSections() const
{
    load();
    QStringList out;
    for (size_t i = 1; i < m_sections.size(); ++i)
        out << m_sections[i].name;
    return out;
}

QStringList IniFile::readSection(const QString& section) const
{
    load();
    QStringList out;
    if (Section* s = findSection(section))
        for (const Entry& e : s->entries)
            if (!e.key.isEmpty())
                out << e.key;
    return out;
}

bool IniFile::eraseSection(const QString& section)
{
    load();
    for (size_t i = 1; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.erase(m_sections.begin() + static_cast<long>(i));
            return save();
        }
    return true;
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    load();
    if (Section* s = findSection(section))
        for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
            if (!it->key.isEmpty() && it->key.compare(key, Qt::CaseInsensitive) == 0) {
                s->entries.erase(it);
                return save();
            }
    return true;
}

} // namespace qv
