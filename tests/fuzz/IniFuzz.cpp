// Fuzz target of the INI files: the bytes as a file, every section and key read;
// then each of its first keys written with a new value. A write that is taken reads
// back as written and changes no other key; a refused one leaves the file's bytes
// as they were. The names read are also written into a new file and read back.
#include "FuzzCheck.h"
#include "FuzzFiles.h"
#include "IniFile.h"

#include <QFile>
#include <algorithm>
#include <utility>
#include <vector>

using qv::IniFile;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Value {
    QString section, key, value;
};

std::vector<Value> everyValue(const IniFile& ini, qsizetype most)
{
    std::vector<Value> all;
    for (const QString& s : ini.readSections())
        for (const QString& k : ini.readSection(s)) {
            if (qsizetype(all.size()) >= most)
                return all;
            all.push_back({s, k, ini.readString(s, k)});
        }
    return all;
}

bool sameName(const Value& a, const Value& b)
{
    return a.section.compare(b.section, Qt::CaseInsensitive) == 0 && a.key.compare(b.key, Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzzFile(QStringLiteral("fuzz.ini"), data, size);
    if (path.isEmpty())
        return 0;
    const std::vector<Value> before = everyValue(IniFile(path), 8);
    for (size_t i = 0; i < before.size(); ++i) {
        const Value& v = before[i];
        const QString value = QStringLiteral("值%1 x").arg(i);
        const QByteArray old = bytesOf(path);
        IniFile ini(path);
        if (!ini.writeString(v.section, v.key, value)) {
            fuzzCheck(bytesOf(path) == old, "a refused write leaves the file");
            continue;
        }
        IniFile again(path);
        fuzzCheck(again.readString(v.section, v.key) == value, "a write reads back");
        for (const Value& other : before)
            if (!sameName(other, v))
                fuzzCheck(again.readString(other.section, other.key) == other.value ||
                              // a later write changed it
                              std::find_if(before.begin(), before.begin() + qsizetype(i),
                                           [&](const Value& w) { return sameName(w, other); }) !=
                                  before.begin() + qsizetype(i),
                          "a write changes no other key");
    }

    // the names and values read, written into a file of their own
    const QString fresh = fuzzFile(QStringLiteral("fresh.ini"), nullptr, 0);
    if (fresh.isEmpty())
        return 0;
    IniFile out(fresh);
    std::vector<Value> written;
    for (const Value& v : before)
        if (out.writeString(v.section, v.key, v.value))
            written.push_back(v);
    IniFile in(fresh);
    for (const Value& v : written) {
        // a key written twice (in another case) reads as the last write
        Value last = v;
        for (const Value& w : written)
            if (sameName(w, v))
                last = w;
        fuzzCheck(in.readString(v.section, v.key) == last.value.trimmed(), "a new file reads back as written");
    }
    return 0;
}
