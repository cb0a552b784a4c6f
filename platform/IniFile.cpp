#include "IniFile.h"

#include "ListFile.h"

namespace qv {

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::load() const
{
    m_sections.clear();
    m_sections.push_back(Section{});
    bool ok = false;
    QString text = loadTextFile(m_path, &ok);
    if (!ok)
        return;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            Section s;
            s.name = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
            m_sections.push_back(std::move(s));
            continue;
        }
        Entry e;
        e.raw = line;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            e.key = line.left(eq).trimmed();
            QString v = line.mid(eq + 1).trimmed();
            if (v.size() >= 2 && ((v.startsWith(u'"') && v.endsWith(u'"')) ||
                                  (v.startsWith(u'\'') && v.endsWith(u'\''))))
                v = v.mid(1, v.size() - 2);
            e.value = v;
        }
        m_sections.back().entries.push_back(std::move(e));
    }
}

bool IniFile::save() const
{
    QString out;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        if (i > 0)
            out += QLatin1Char('[') + s.name + QStringLiteral("]\r\n");
        for (const Entry& e : s.entries)
            out += (e.key.isEmpty() || (!e.changed && !e.raw.isEmpty()) ? e.raw : e.key + QLatin1Char('=') + e.value) +
                   QStringLiteral("\r\n");
    }
    return saveTextFile(m_path, out);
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
    auto pos = s->entries.end();
    while (pos != s->entries.begin() && std::prev(pos)->key.isEmpty() && std::prev(pos)->raw.trimmed().isEmpty())
        --pos;
    s->entries.insert(pos, Entry{key, value, {}, true});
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
