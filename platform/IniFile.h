#pragma once
// INI files with the rules Windows programs rely on: sections and keys compare
// without regard to case, an absent file or key gives the default, values are
// trimmed, the text is in the system code page, and every write reaches the disk
// at once. A write changes only the line it is about: every other line keeps its
// bytes. A write that would not read back as written (a line break in the section,
// key or value; a key with '=' or that reads as a section or comment; a section
// name with ']') is refused: it returns false and leaves the file as it was.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

class IniFile {
public:
    explicit IniFile(QString path);

    const QString& fileName() const { return m_path; }

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;
    double readFloat(const QString& section, const QString& key, double def = 0) const;

    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    QStringList readSections() const;
    QStringList readSection(const QString& section) const; // key names
    bool eraseSection(const QString& section);
    bool deleteKey(const QString& section, const QString& key);

private:
    // One line of the file as its bytes, without the line break that followed it
    // ("\r\n", "\n", or nothing at the very end); a line made by a write has none yet.
    struct Line {
        QByteArray bytes;
        QByteArray eol;
        bool isNew() const { return bytes.isEmpty() && eol.isEmpty(); }
    };
    struct Entry {
        QString key;   // empty for a line that is not key=value (comments, blanks)
        QString value;
        QByteArray keyBytes; // the key as written in the file
        Line line;     // written back byte for byte unless the value changed
        bool changed = false;
    };
    struct Section {
        QString name;
        Line header;
        std::vector<Entry> entries;
    };

    void load() const;
    bool save() const;
    Section* findSection(const QString& name) const;

    QString m_path;
    mutable std::vector<Section> m_sections; // first one is the nameless head
};

} // namespace qv
