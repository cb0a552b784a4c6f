#include "Spreadsheet.h"

#include "CsvParse.h"
#include "CsvScan.h"

#include "XlsReader.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include <unzip.h>

using namespace Qt::StringLiterals;

namespace qv::sheet {

namespace {

Limits& currentLimits()
{
    static Limits l;
    return l;
}

const QString kNotWorkbook = u"该文件不是Excel工作簿，或者已经损坏。"_s;
const QString kTruncated = u"该Excel文件不完整或者已经损坏。"_s;
const QString kEncrypted = u"该Excel文件设置了密码，请先在Excel中去掉密码再导入。"_s;
const QString kTooLarge = u"该Excel文件的内容超出了可以导入的大小。"_s;
// From this size on a CSV text is read and its fields found in two halves at once.
constexpr qsizetype kCsvHalvesFrom = 1 << 20;
const QString kOutside = u"该Excel文件引用了文件以外的内容，不能导入。"_s;
const QString kNotText = u"该文件不是CSV文本文件，或者已经损坏。"_s;
const QString kMissingPart = u"该Excel文件缺少工作表的内容，或者已经损坏。"_s;

[[noreturn]] void fail(const QString& text) { throw SheetError(text); }

std::function<void(const QString&)>& fileReadHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}

// Every read of a workbook's bytes starts here.
void aboutToRead(const QString& path)
{
    if (fileReadHook())
        fileReadHook()(path);
}

// A workbook's bytes are read in pieces of this size, with a word of progress after each.
constexpr qint64 kReadPiece = 1 << 20;

QString malformedXml(const QString& part, const QString& why)
{
    return u"该Excel文件的内容格式错误（"_s + elidedText(part) + u"："_s + elidedText(why) + u"）。"_s;
}

QByteArray fileHead(const QString& path, qint64 bytes)
{
    aboutToRead(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(u"无法打开文件："_s + QFileInfo(path).fileName());
    if (f.size() > currentLimits().fileBytes)
        fail(kTooLarge);
    return f.read(bytes);
}

bool isCompoundFile(const QByteArray& head)
{
    return head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

bool isZip(const QByteArray& head) { return head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06"); }

// An encrypted Excel 2007 workbook is a compound file holding the stream "EncryptedPackage".
bool holdsEncryptedPackage(const QByteArray& file)
{
    const QString name = u"EncryptedPackage"_s;
    const QByteArray utf16(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    return file.contains(utf16);
}

// OOXML writes characters XML cannot hold (and a literal "_x" before four hex digits)
// as _xHHHH_.
QString ooxmlUnescape(const QString& s)
{
    if (!s.contains(u"_x"))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const uint code = QStringView(s).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// ---- numbers and dates ----

QString timeText(int secs)
{
    return QTime(0, 0).addSecs(secs).toString(u"HH:mm:ss"_s);
}

// ---- .xlsx: the archive ----

struct ZipEntry {
    unz64_file_pos pos{};
    quint64 size = 0;
    bool encrypted = false;
};

class ZipArchive {
public:
    explicit ZipArchive(const QString& path)
    {
        const QByteArray local = QFile::encodeName(path);
        aboutToRead(path);
        m_zip.reset(unzOpen64(local.constData()));
        m_path = path;
        if (!m_zip)
            fail(kTruncated);
        int rc = unzGoToFirstFile(m_zip.get());
        while (rc == UNZ_OK) {
            unz_file_info64 info{};
            char name[1024];
            if (unzGetCurrentFileInfo64(m_zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
                fail(kTruncated);
            ZipEntry e;
            e.size = info.uncompressed_size;
            e.encrypted = (info.flag & 1) != 0;
            unzGetFilePos64(m_zip.get(), &e.pos);
            m_entries.insert(QString::fromUtf8(name).toLower(), e);
            rc = unzGoToNextFile(m_zip.get());
        }
        if (rc != UNZ_END_OF_LIST_OF_FILE)
            fail(kTruncated);
    }
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const QString& part) const { return m_entries.contains(part.toLower()); }
    // The inflated size a part declares (0 when the archive has no such part).
    qint64 size(const QString& part) const
    {
        const auto it = m_entries.constFind(part.toLower());
        return it == m_entries.constEnd() ? 0 : qint64(std::min<quint64>(it->size, quint64(1) << 62));
    }

    // Inflates a part piece by piece into sink; the declared size is checked against
    // the limit before a byte is inflated. Returns false when the sink cancelled.
    bool read(const QString& part, qint64 limit, const std::function<bool(const QByteArray&, qint64, qint64)>& sink)
    {
        const auto it = m_entries.constFind(part.toLower());
        if (it == m_entries.constEnd())
            fail(kMissingPart);
        if (it->encrypted)
            fail(kEncrypted);
        if (it->size > quint64(limit))
            fail(kTooLarge);
        aboutToRead(m_path);
        unz64_file_pos pos = it->pos;
        if (unzGoToFilePos64(m_zip.get(), &pos) != UNZ_OK || unzOpenCurrentFile(m_zip.get()) != UNZ_OK)
            fail(kTruncated);
        const qint64 total = qint64(it->size);
        qint64 done = 0;
        QByteArray buf(64 * 1024, Qt::Uninitialized);
        bool cancelled = false;
        for (;;) {
            const int n = unzReadCurrentFile(m_zip.get(), buf.data(), unsigned(buf.size()));
            if (n < 0) {
                unzCloseCurrentFile(m_zip.get());
                fail(kTruncated);
            }
            if (n == 0)
                break;
            done += n;
            if (done > total) {
                unzCloseCurrentFile(m_zip.get());
                fail(kTruncated);
            }
            if (!sink(QByteArray(buf.constData(), n), done, total)) {
                cancelled = true;
                break;
            }
        }
        const int closed = unzCloseCurrentFile(m_zip.get());
        if (!cancelled && (closed != UNZ_OK || done != total))
            fail(kTruncated);
        return !cancelled;
    }

private:
    // closed also when the constructor gives up on a damaged archive part-way
    struct Closer {
        void operator()(void* zip) const { unzClose(zip); }
    };
    std::unique_ptr<void, Closer> m_zip;
    QHash<QString, ZipEntry> m_entries;
    QString m_path;
};

// How often the reading of an archive's part tells its progress: after every so many
// inflated bytes (a few thousand cells).
constexpr qint64 kTellBytes = 256 * 1024;

// Feeds a part to QXmlStreamReader as it is inflated; onToken sees every token.
// A DTD is refused (no workbook part has one). Returns false when cancelled.
bool parsePart(ZipArchive& zip, const QString& part, qint64 limit,
               const std::function<void(QXmlStreamReader&)>& onToken, const Progress& progress = {})
{
    QXmlStreamReader x;
    x.setNamespaceProcessing(true);
    bool ended = false;
    auto drain = [&] {
        while (!ended) {
            const QXmlStreamReader::TokenType t = x.readNext();
            if (t == QXmlStreamReader::Invalid)
                break;
            if (t == QXmlStreamReader::DTD)
                fail(malformedXml(part, u"DTD"_s));
            if (t == QXmlStreamReader::EndDocument) {
                ended = true;
                break;
            }
            onToken(x);
        }
        if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            fail(malformedXml(part, x.errorString()));
    };
    qint64 lastTold = 0;
    const bool whole = zip.read(part, limit, [&](const QByteArray& chunk, qint64 done, qint64 total) {
        x.addData(chunk);
        drain();
        if (progress && done - lastTold >= kTellBytes) {
            lastTold = done;
            if (!progress(done, total))
                return false;
        }
        return true;
    });
    if (!whole)
        return false;
    drain();
    if (!ended)
        fail(malformedXml(part, x.hasError() ? x.errorString() : u"文件不完整"_s));
    return true;
}

// Resolves a relation's target against the folder of its source part, inside the archive.
QString resolvePart(const QString& baseFolder, const QString& target)
{
    QString t = target;
    t.replace(u'\\', u'/');
    QStringList parts = t.startsWith(u'/') ? QStringList{} : baseFolder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : t.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u".")
            continue;
        if (p == u"..") {
            if (parts.isEmpty())
                fail(kOutside);
            parts.removeLast();
            continue;
        }
        if (p.contains(u':'))
            fail(kOutside);
        parts.append(p);
    }
    if (parts.isEmpty())
        fail(kMissingPart);
    return parts.join(u'/');
}

QString folderOf(const QString& part)
{
    const int slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString& part)
{
    const QString folder = folderOf(part);
    const QString file = part.mid(folder.isEmpty() ? 0 : folder.size() + 1);
    return (folder.isEmpty() ? QString() : folder + u'/') + u"_rels/"_s + file + u".rels"_s;
}

QHash<QString, QString> readRelations(ZipArchive& zip, const QString& part)
{
    QHash<QString, QString> rels;
    const QString relsPart = relsOf(part);
    if (!zip.has(relsPart))
        return rels;
    parsePart(zip, relsPart, currentLimits().smallPartBytes, [&](QXmlStreamReader& x) {
        if (x.isStartElement() && x.name() == u"Relationship") {
            const auto a = x.attributes();
            if (a.value(u"TargetMode"_s).compare(u"External", Qt::CaseInsensitive) == 0)
                return; // links to the web and other files are not parts
            rels.insert(a.value(u"Id"_s).toString(), resolvePart(folderOf(part), a.value(u"Target"_s).toString()));
        }
    });
    return rels;
}

struct Styles {
    std::vector<CellFormat> formats; // per cellXfs entry
};

Styles readStyles(ZipArchive& zip, const QString& part)
{
    Styles s;
    if (part.isEmpty() || !zip.has(part))
        return s;
    QHash<int, QString> formats;
    bool inCellXfs = false;
    parsePart(zip, part, currentLimits().smallPartBytes, [&](QXmlStreamReader& x) {
        if (x.isStartElement()) {
            if (x.name() == u"numFmt")
                formats.insert(x.attributes().value(u"numFmtId"_s).toInt(), x.attributes().value(u"formatCode"_s).toString());
            else if (x.name() == u"cellXfs")
                inCellXfs = true;
            else if (inCellXfs && x.name() == u"xf") {
                const int id = x.attributes().value(u"numFmtId"_s).toInt();
                const auto code = formats.constFind(id);
                s.formats.push_back(code == formats.constEnd() ? cellFormat(id, {}, false) : cellFormat(id, *code, true));
            }
        } else if (x.isEndElement() && x.name() == u"cellXfs") {
            inCellXfs = false;
        }
    });
    return s;
}

int columnOfRef(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar ch : ref) {
        const char16_t c = ch.toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        col = col * 26 + (c - u'A' + 1);
        if (++letters > 3)
            return -2;
    }
    return letters == 0 ? -1 : col - 1;
}

class TextBudget {
public:
    void take(const QString& s)
    {
        m_used += qint64(s.size()) * 2;
        if (m_used > currentLimits().textBytes)
            fail(kTooLarge);
    }

private:
    qint64 m_used = 0;
};

// The shared strings; nullopt when the progress callback cancelled.
std::optional<std::vector<QString>> readSharedStrings(ZipArchive& zip, const QString& part, TextBudget& budget,
                                                      const Progress& progress)
{
    std::vector<QString> strings;
    if (part.isEmpty() || !zip.has(part))
        return strings;
    QString current;
    bool inSi = false, inT = false;
    int phonetic = 0;
    const bool whole = parsePart(zip, part, currentLimits().partBytes, [&](QXmlStreamReader& x) {
        switch (x.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (x.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (x.name() == u"rPh") {
                ++phonetic; // the reading aid above the text is not the text
            } else if (inSi && x.name() == u"t" && phonetic == 0) {
                inT = true;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (x.name() == u"si") {
                current = ooxmlUnescape(current);
                budget.take(current);
                strings.push_back(current);
                inSi = false;
            } else if (x.name() == u"rPh") {
                --phonetic;
            } else if (x.name() == u"t") {
                inT = false;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inT)
                current += x.text();
            break;
        default:
            break;
        }
    }, progress);
    if (!whole)
        return std::nullopt;
    return strings;
}

QString isoDateCellText(const QString& v)
{
    QDateTime dt = QDateTime::fromString(v, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(v.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(u"yyyy-MM-dd"_s) : v;
    }
    return dt.time() == QTime(0, 0) ? dt.date().toString(u"yyyy-MM-dd"_s)
                                    : dt.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

struct XlsxBook {
    QStringList names;
    QStringList parts;
    QString sharedStrings;
    QString styles;
    bool date1904 = false;
};

XlsxBook readXlsxBook(ZipArchive& zip)
{
    QString workbookPart = u"xl/workbook.xml"_s;
    // the package's relations name the main part ("_rels/.rels")
    if (zip.has(u"_rels/.rels"_s)) {
        parsePart(zip, u"_rels/.rels"_s, currentLimits().smallPartBytes, [&](QXmlStreamReader& x) {
            if (x.isStartElement() && x.name() == u"Relationship"
                && x.attributes().value(u"Type"_s).endsWith(u"/officeDocument"))
                workbookPart = resolvePart(QString(), x.attributes().value(u"Target"_s).toString());
        });
    }
    if (!zip.has(workbookPart))
        fail(kNotWorkbook);
    const QHash<QString, QString> rels = readRelations(zip, workbookPart);
    XlsxBook b;
    QStringList ids;
    parsePart(zip, workbookPart, currentLimits().smallPartBytes, [&](QXmlStreamReader& x) {
        if (!x.isStartElement())
            return;
        if (x.name() == u"workbookPr") {
            const auto v = x.attributes().value(u"date1904"_s);
            b.date1904 = v == u"1" || v.compare(u"true", Qt::CaseInsensitive) == 0;
        } else if (x.name() == u"sheet") {
            QString id;
            for (const QXmlStreamAttribute& a : x.attributes())
                if (a.name() == u"id")
                    id = a.value().toString();
            b.names.append(x.attributes().value(u"name"_s).toString());
            ids.append(id);
        }
    });
    for (const QString& id : ids) {
        const QString part = rels.value(id);
        if (part.isEmpty())
            fail(kMissingPart);
        b.parts.append(part);
    }
    // shared strings and styles by their relation types
    QString relsPart = relsOf(workbookPart);
    if (zip.has(relsPart)) {
        parsePart(zip, relsPart, currentLimits().smallPartBytes, [&](QXmlStreamReader& x) {
            if (!x.isStartElement() || x.name() != u"Relationship")
                return;
            const auto type = x.attributes().value(u"Type"_s);
            if (x.attributes().value(u"TargetMode"_s).compare(u"External", Qt::CaseInsensitive) == 0)
                return;
            if (type.endsWith(u"/sharedStrings"))
                b.sharedStrings = resolvePart(folderOf(workbookPart), x.attributes().value(u"Target"_s).toString());
            else if (type.endsWith(u"/styles"))
                b.styles = resolvePart(folderOf(workbookPart), x.attributes().value(u"Target"_s).toString());
        });
    }
    if (b.names.isEmpty())
        fail(kNotWorkbook);
    return b;
}

// Only the cells present are kept: a cell far to the right costs what a cell costs.
void putCell(Sheet& s, int row, int col, const QString& text)
{
    const Limits& l = currentLimits();
    if (row >= l.maxRows || col >= l.maxColumns || row < 0 || col < 0)
        fail(kTooLarge);
    if (text.isEmpty())
        return;
    if (s.rows.empty() || s.rows.back().number != row) {
        if (!s.rows.empty() && s.rows.back().number > row)
            fail(malformedXml(u"sheet"_s, u"行的顺序错误"_s));
        s.rows.push_back(SheetRow{row, {}, {}});
    }
    SheetRow& r = s.rows.back();
    if (r.columns.empty() || r.columns.back() < col) {
        r.columns.push_back(col);
        r.texts.push_back(text);
    } else {
        // a cell written again, or before one already read: the later one wins
        const auto it = std::lower_bound(r.columns.begin(), r.columns.end(), col);
        const auto at = it - r.columns.begin();
        if (*it == col) {
            r.texts[size_t(at)] = text;
        } else {
            r.columns.insert(it, col);
            r.texts.insert(r.texts.begin() + at, text);
        }
    }
    s.lastRow = std::max(s.lastRow, row);
    s.lastColumn = std::max(s.lastColumn, col);
}

std::optional<Sheet> readXlsxSheet(const Workbook& book, int index, const Progress& progress)
{
    // a first word before the archive is read (its size not yet known)
    if (progress && !progress(0, 1000))
        return std::nullopt;
    ZipArchive zip(book.path);
    const XlsxBook b = readXlsxBook(zip);
    if (index < 0 || index >= b.parts.size())
        fail(kMissingPart);
    // the shared strings and the sheet are the work, told as one
    const QString part = b.parts.at(index);
    const qint64 sharedBytes = b.sharedStrings.isEmpty() ? 0 : zip.size(b.sharedStrings);
    const qint64 whole = sharedBytes + zip.size(part);
    const Progress sharedProgress = [&](qint64 done, qint64) { return !progress || progress(done, whole); };
    const Progress sheetProgress = [&](qint64 done, qint64) { return !progress || progress(sharedBytes + done, whole); };
    TextBudget budget;
    const std::optional<std::vector<QString>> sharedRead = readSharedStrings(zip, b.sharedStrings, budget, sharedProgress);
    if (!sharedRead)
        return std::nullopt;
    const std::vector<QString>& shared = *sharedRead;
    const Styles styles = readStyles(zip, b.styles);

    Sheet s;
    s.name = b.names.at(index);
    int row = -1, col = -1;
    QString type, value;
    int style = 0;
    bool inCell = false, inV = false, inT = false;
    int phonetic = 0;
    const bool read = parsePart(zip, part, currentLimits().partBytes, [&](QXmlStreamReader& x) {
        switch (x.tokenType()) {
        case QXmlStreamReader::StartElement: {
            const auto n = x.name();
            if (n == u"row") {
                const auto r = x.attributes().value(u"r"_s);
                row = r.isEmpty() ? row + 1 : r.toInt() - 1;
                col = -1;
            } else if (n == u"c") {
                const auto a = x.attributes();
                const auto ref = a.value(u"r"_s);
                const int c = ref.isEmpty() ? col + 1 : columnOfRef(ref);
                if (c < 0)
                    fail(malformedXml(part, ref.toString()));
                col = c;
                type = a.value(u"t"_s).toString();
                style = a.value(u"s"_s).toInt();
                value.clear();
                inCell = true;
            } else if (inCell && n == u"v") {
                inV = true;
            } else if (inCell && n == u"rPh") {
                ++phonetic;
            } else if (inCell && n == u"t" && phonetic == 0) {
                inT = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const auto n = x.name();
            if (n == u"v") {
                inV = false;
            } else if (n == u"t") {
                inT = false;
            } else if (n == u"rPh") {
                --phonetic;
            } else if (n == u"c" && inCell) {
                inCell = false;
                QString text;
                if (type == u"s") {
                    bool ok = false;
                    const qint64 i = value.trimmed().toLongLong(&ok);
                    if (!ok || i < 0 || i >= qint64(shared.size()))
                        fail(malformedXml(part, u"共享字符串的序号 "_s + value));
                    text = shared[size_t(i)];
                } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
                    text = ooxmlUnescape(value);
                } else if (type == u"b") {
                    text = value.trimmed() == u"1" ? u"TRUE"_s : u"FALSE"_s;
                } else if (type == u"d") {
                    text = isoDateCellText(value.trimmed());
                } else if (!value.isEmpty()) {
                    bool ok = false;
                    const double d = value.trimmed().toDouble(&ok);
                    if (!ok)
                        text = value;
                    else if (style >= 0 && size_t(style) < styles.formats.size())
                        text = formattedNumber(d, styles.formats[size_t(style)], b.date1904);
                    else
                        text = numberText(d);
                }
                if (row < 0)
                    row = 0;
                budget.take(text);
                putCell(s, row, col, text);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inV || inT)
                value += x.text();
            break;
        default:
            break;
        }
    }, sheetProgress);
    if (!read)
        return std::nullopt;
    return s;
}

// ---- .xls ----

// The file's bytes, read in pieces with a word of progress after each (done of the
// file's size); nullopt when the callback cancelled.
std::optional<QByteArray> xlsBytes(const QString& path, const Progress& progress = {})
{
    fileHead(path, 0);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(u"无法打开文件："_s + QFileInfo(path).fileName());
    const qint64 size = f.size();
    QByteArray bytes;
    bytes.reserve(qsizetype(size));
    for (;;) {
        aboutToRead(path);
        const QByteArray piece = f.read(kReadPiece);
        if (piece.isEmpty())
            break;
        bytes.append(piece);
        if (bytes.size() > currentLimits().fileBytes)
            fail(kTooLarge);
        if (progress && !progress(std::min<qint64>(bytes.size(), size), std::max<qint64>(size, bytes.size())))
            return std::nullopt;
    }
    return bytes;
}

[[noreturn]] void failXls(const xls::XlsError& e)
{
    switch (e.problem()) {
    case xls::Problem::NotWorkbook:
        fail(kNotWorkbook);
    case xls::Problem::Truncated:
        fail(kTruncated);
    case xls::Problem::Encrypted:
        fail(kEncrypted);
    case xls::Problem::TooLarge:
        break;
    }
    fail(kTooLarge);
}

std::optional<Sheet> readXlsSheet(const Workbook& book, int index, const Progress& progress)
{
    // the file read is the first tenth of the work, its records decoded the next seven,
    // their cells put in rows the rest
    constexpr qint64 kWhole = 1000, kFileRead = 100, kDecoded = 800;
    if (progress && !progress(0, kWhole))
        return std::nullopt;
    const Progress reading = [&progress](qint64 done, qint64 total) {
        return !progress || progress(done * kFileRead / std::max<qint64>(total, 1), kWhole);
    };
    const std::optional<QByteArray> read = xlsBytes(book.path, reading);
    if (!read)
        return std::nullopt;
    const QByteArray& bytes = *read;
    if (index < 0 || index >= book.sheetNames.size())
        fail(kMissingPart);
    const Progress decoding = [&progress](qint64 done, qint64 total) {
        return !progress || progress(kFileRead + done * (kDecoded - kFileRead) / std::max<qint64>(total, 1), kWhole);
    };
    std::optional<xls::Cells> cells;
    try {
        cells = xls::readCells(bytes, index, currentLimits().textBytes, decoding);
    } catch (const xls::XlsError& e) {
        failXls(e);
    }
    if (!cells)
        return std::nullopt;
    Sheet s;
    s.name = book.sheetNames.at(index);
    const qint64 total = qint64(cells->size());
    qint64 done = 0;
    // each cell let go of as it is put, so the list's end costs no pause of its own
    while (!cells->empty()) {
        const xls::Cell& c = cells->front();
        putCell(s, c.row, c.column, c.text);
        cells->pop_front();
        if (progress && ++done % 4096 == 0 && !progress(kDecoded + done * (kWhole - kDecoded) / total, kWhole))
            return std::nullopt;
    }
    return s;
}

// ---- CSV ----

// A text file holds no NUL and no control character but tab, line feed, carriage
// return and the form feed or end-of-file mark some programs leave.
bool looksLikeText(QByteArrayView bytes) { return csv::countBytes(bytes.data(), bytes.size()).text; }

bool isUtf16Text(const QByteArray& bytes) { return bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"); }

bool charactersLookLikeText(QStringView text)
{
    return std::none_of(text.begin(), text.end(), [](QChar ch) {
        const char16_t c = ch.unicode();
        return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f' && c != 0x1A;
    });
}

// What a CSV text's parse hears and tells: the progress callback (heard on the calling
// thread, of that thread's part of the text), a stop both halves of a large text heed,
// and the bytes of the cells' texts both have decoded, bounded by the text limit.
// The parse phase is this share of a CSV read's work; the rows put in the sheet the rest.
// A CSV file's cells found in its text (readCsvCells): its bytes read to kCsvRead, its
// fields found to kCsvParsed, the rest its records looked over.
constexpr qint64 kCsvWhole = 1000, kCsvRead = 400, kCsvParsed = 800;

struct CsvParseControl {
    const Progress* progress = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> tooLarge{false};
    std::atomic<qint64> textBytes{0};
    bool cancelled = false;
    // The phase of the work from `from` to `to` (of kCsvWhole) is done to done/whole:
    // told on the calling thread; false once cancelled.
    bool tell(qint64 done, qint64 whole, qint64 from, qint64 to)
    {
        if (stopped())
            return false;
        if (progress && *progress && !(*progress)(from + done * (to - from) / std::max<qint64>(whole, 1), kCsvWhole)) {
            cancelled = true;
            stop = true;
            return false;
        }
        return true;
    }
    bool stopped() const { return stop.load(std::memory_order_relaxed); }
};

std::vector<std::vector<QString>> parseCsvUnder(QStringView text, CsvParseControl& control);
std::vector<std::vector<QString>> parseCsvUtf8Under(QByteArrayView text, CsvParseControl& control);

std::optional<Sheet> readCsvSheet(const Workbook& book, const Progress& progress)
{
    // a first word before the file is read
    if (progress && !progress(0, kCsvWhole))
        return std::nullopt;
    aboutToRead(book.path);
    QFile f(book.path);
    if (!f.open(QIODevice::ReadOnly))
        fail(u"无法打开文件："_s + QFileInfo(book.path).fileName());
    if (f.size() > currentLimits().fileBytes)
        fail(kTooLarge);
    // the file's bytes where they lie in the page cache, else read
    const qint64 size = f.size();
    const uchar* const mapped = size > 0 ? f.map(0, size) : nullptr;
    const QByteArray bytes = mapped ? QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), qsizetype(size))
                                    : f.readAll();
    // a UTF-16 text holds NUL bytes: its characters are looked at instead
    const bool utf16 = isUtf16Text(bytes);
    if (!utf16 && !looksLikeText(bytes))
        fail(kNotText);
    std::vector<std::vector<QString>> rows;
    // after a byte-order mark decodeCsvBytes decodes the rest by QString::fromUtf8, which drops a second one
    QByteArrayView afterBom(bytes);
    if (afterBom.startsWith("\xEF\xBB\xBF")) {
        afterBom = afterBom.sliced(3);
        if (afterBom.startsWith("\xEF\xBB\xBF"))
            afterBom = afterBom.sliced(3);
    }
    CsvParseControl control;
    control.progress = &progress;
    if (!utf16 && afterBom.isValidUtf8()) {
        // as decodeCsvBytes would decode it: each cell decoded from its own bytes
        rows = parseCsvUtf8Under(afterBom, control);
    } else {
        const QString text = decodeCsvBytes(bytes);
        if (utf16 && (bytes.size() % 2 != 0 || !charactersLookLikeText(text)))
            fail(kNotText);
        rows = parseCsvUnder(text, control);
    }
    if (control.tooLarge)
        fail(kTooLarge);
    if (control.cancelled)
        return std::nullopt;
    Sheet s;
    s.name = book.sheetNames.value(0);
    const Limits& l = currentLimits();
    s.rows.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // the row's cells move into the sheet as they are, without the cells after its
        // last non-empty one; a row of empty cells is none, as putCell leaves them
        std::vector<QString>& cells = rows[r];
        if (int(r) >= l.maxRows || int(cells.size()) > l.maxColumns)
            fail(kTooLarge);
        while (!cells.empty() && cells.back().isEmpty())
            cells.pop_back();
        if (!cells.empty()) {
            s.lastRow = int(r);
            s.lastColumn = std::max(s.lastColumn, int(cells.size()) - 1);
            s.rows.push_back(SheetRow{int(r), std::move(cells), {}});
        }
        if (progress && (r % 4096) == 4095
            && !progress(kCsvParsed + qint64(r + 1) * (kCsvWhole - kCsvParsed) / qint64(rows.size()), kCsvWhole))
            return std::nullopt;
    }
    return s;
}

} // namespace

const Limits& limits() { return currentLimits(); }
void setLimits(const Limits& l) { currentLimits() = l; }

QString SheetRow::cell(int column) const
{
    if (columns.empty())
        return column >= 0 && size_t(column) < texts.size() ? texts[size_t(column)] : QString();
    const auto it = std::lower_bound(columns.begin(), columns.end(), column);
    return it != columns.end() && *it == column ? texts[size_t(it - columns.begin())] : QString();
}

QString Sheet::cell(int rowNo, int column) const
{
    const SheetRow* r = row(rowNo);
    return r ? r->cell(column) : QString();
}

const SheetRow* Sheet::row(int number) const
{
    const auto it = std::lower_bound(rows.begin(), rows.end(), number,
                                     [](const SheetRow& r, int n) { return r.number < n; });
    return it != rows.end() && it->number == number ? &*it : nullptr;
}

Kind kindOfPath(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx")
        return Kind::Xlsx;
    if (suffix == u"csv" || suffix == u"txt")
        return Kind::Csv;
    return Kind::Xls;
}

namespace {

std::optional<Workbook> openWorkbookOf(const QString& path, const Progress& progress)
{
    const auto tell = [&progress](qint64 done, qint64 total) { return !progress || progress(done, total); };
    Workbook b;
    b.path = path;
    b.kind = kindOfPath(path);
    // the first word comes before the first byte is read
    const qint64 size = std::max<qint64>(QFileInfo(path).size(), 1);
    if (!tell(0, size))
        return std::nullopt;
    if (b.kind == Kind::Csv) {
        fileHead(path, 0);
        b.sheetNames = {QFileInfo(path).completeBaseName()};
        if (!tell(size, size))
            return std::nullopt;
        return b;
    }
    const QByteArray head = fileHead(path, 8);
    // the contents decide over the name: a workbook saved under the other extension still reads
    if (isZip(head))
        b.kind = Kind::Xlsx;
    else if (isCompoundFile(head))
        b.kind = Kind::Xls;
    else
        fail(kNotWorkbook);

    if (b.kind == Kind::Xlsx) {
        // a word after the archive's directory is read, so that "取消" is heard before its parts are
        ZipArchive zip(path);
        if (!tell(0, size))
            return std::nullopt;
        const XlsxBook x = readXlsxBook(zip);
        b.sheetNames = x.names;
        b.sheetParts = x.parts;
        b.date1904 = x.date1904;
        if (!tell(size, size))
            return std::nullopt;
        return b;
    }
    const std::optional<QByteArray> bytes = xlsBytes(path, progress);
    if (!bytes)
        return std::nullopt;
    if (holdsEncryptedPackage(*bytes))
        fail(kEncrypted);
    try {
        const xls::Book x = xls::readBook(*bytes);
        b.sheetNames = x.sheetNames;
        b.date1904 = x.date1904;
    } catch (const xls::XlsError& e) {
        failXls(e);
    }
    if (b.sheetNames.isEmpty())
        fail(kNotWorkbook);
    return b;
}

std::optional<Sheet> readSheetOf(const Workbook& book, int index, const Progress& progress)
{
    switch (book.kind) {
    case Kind::Xlsx:
        return readXlsxSheet(book, index, progress);
    case Kind::Csv:
        return readCsvSheet(book, progress);
    case Kind::Xls:
        break;
    }
    return readXlsSheet(book, index, progress);
}

} // namespace

// Memory follows the cells, and every reservation is bounded by what the file holds;
// should memory still run out, the import says the file is too large to import.
Workbook openWorkbook(const QString& path)
{
    try {
        return *openWorkbookOf(path, {});
    } catch (const std::bad_alloc&) {
        fail(kTooLarge);
    }
}

std::optional<Workbook> openWorkbook(const QString& path, const Progress& progress)
{
    try {
        return openWorkbookOf(path, progress);
    } catch (const std::bad_alloc&) {
        fail(kTooLarge);
    }
}

void setFileReadHookForTests(std::function<void(const QString& path)> hook) { fileReadHook() = std::move(hook); }

std::optional<Sheet> readSheet(const Workbook& book, int index, const Progress& progress)
{
    try {
        return readSheetOf(book, index, progress);
    } catch (const std::bad_alloc&) {
        fail(kTooLarge);
    }
}

QString tooLargeMessage() { return kTooLarge; }

QString elidedText(const QString& text)
{
    constexpr qsizetype kShown = 40;
    return text.size() <= kShown ? text : text.left(kShown) + u"……"_s;
}

QString numberText(double d)
{
    if (!std::isfinite(d))
        return QString::number(d);
    if (d == 0)
        return u"0"_s; // never "-0"
    // as the General format shows it: 15 significant digits without trailing zeros,
    // an exponent only for very large or very small numbers
    QString s = QString::number(d, 'g', 15);
    const qsizetype e = s.indexOf(u'e');
    if (e >= 0) {
        s[e] = u'E';
        // two exponent digits at least, as the spreadsheets write them ("1E+15", "1E-07")
        const qsizetype digits = s.size() - e - 2;
        if (digits < 2)
            s.insert(e + 2, QString(2 - digits, u'0'));
    }
    return s;
}

QString serialDateText(double serial, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return numberText(serial);
    const double whole = std::floor(serial);
    int secs = int(std::llround((serial - whole) * 86400.0));
    qint64 days = qint64(whole);
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    if (days == 0 && !date1904)
        return timeText(secs); // a time of day alone
    QString date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(days).toString(u"yyyy-MM-dd"_s);
    } else if (days == 60) {
        date = u"1900-02-29"_s; // the day Excel counts in 1900, which no calendar has
    } else {
        // before it Excel's days are one later than the calendar's
        const QDate epoch = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        date = epoch.addDays(days).toString(u"yyyy-MM-dd"_s);
    }
    return secs == 0 ? date : date + u' ' + timeText(secs);
}

namespace {

// A format code's sections (positive; negative; zero; text), split at the semicolons
// outside quotes and escapes.
QStringList formatSections(const QString& code)
{
    QStringList out;
    QString part;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u'\\' || c == u'_' || c == u'*') && i + 1 < code.size()) {
            part += c;
            part += code.at(++i);
            continue;
        } else if (!quoted && c == u';') {
            out.append(part);
            part.clear();
            continue;
        }
        part += c;
    }
    out.append(part);
    return out;
}

// What one section of a format code holds outside its quotes, escapes and brackets.
struct SectionParts {
    bool date = false;     // y, d, or m without hours or seconds
    bool time = false;     // h or s
    bool month = false;    // m (a month, unless it stands by an hour or second)
    bool elapsed = false;  // [h], [m] or [s]
    bool other = false;    // digits, General, @ or any letter but the above
    bool literal = false;  // a quoted or escaped text
};

SectionParts sectionParts(const QString& section)
{
    SectionParts p;
    bool quoted = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"') {
            quoted = !quoted;
            p.literal = true;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'\\') {
            ++i;
            p.literal = true;
            continue;
        }
        if (c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            const qsizetype close = section.indexOf(u']', i);
            const QString inner = section.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            static const QRegularExpression elapsedUnit(u"^(h+|m+|s+)$"_s);
            if (elapsedUnit.match(inner).hasMatch())
                p.elapsed = true;
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (section.mid(i, 7).compare(u"General", Qt::CaseInsensitive) == 0) {
            p.other = true;
            i += 6;
            continue;
        }
        if (section.mid(i, 5).compare(u"AM/PM", Qt::CaseInsensitive) == 0) {
            i += 4;
            continue;
        }
        if (section.mid(i, 3).compare(u"A/P", Qt::CaseInsensitive) == 0) {
            i += 2;
            continue;
        }
        const char16_t l = c.toLower().unicode();
        if (l == u'e' && i + 1 < section.size() && (section.at(i + 1) == u'+' || section.at(i + 1) == u'-'))
            p.other = true; // a power of ten
        else if (l == u'y' || l == u'd' || l == u'e' || l == u'g')
            p.date = true;
        else if (l == u'h' || l == u's')
            p.time = true;
        else if (l == u'm')
            p.month = true;
        else if (c.isDigit() || c == u'#' || c == u'?' || c == u'@' || c.isLetter())
            p.other = true;
    }
    return p;
}

// The text a section made of quoted and escaped texts shows.
QString literalText(const QString& section)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            out += c;
        else if (c == u'\\' && i + 1 < section.size())
            out += section.at(++i);
        else if (c == u'[') {
            const qsizetype close = section.indexOf(u']', i);
            if (close < 0)
                break;
            i = close;
        } else if ((c == u'_' || c == u'*') && i + 1 < section.size())
            ++i;
        else if (c != u' ')
            out += c;
    }
    return out;
}

// The section of a format a number falls in: positive (and all, with one section),
// negative, zero.
QString sectionFor(const QStringList& sections, double d)
{
    if (d < 0 && sections.size() >= 2)
        return sections.at(1);
    if (d == 0 && sections.size() >= 3)
        return sections.at(2);
    return sections.at(0);
}

// An elapsed time as its format writes it: [h] the hours in all, [m] and [s] the
// minutes and seconds in all, m and s within the larger unit, 0s after a point the
// fractions of a second.
QString elapsedText(double d, const QString& section, bool sign)
{
    const bool negative = d < 0;
    int decimals = 0;
    {
        const qsizetype point = section.indexOf(u'.');
        for (qsizetype i = point + 1; point >= 0 && i < section.size() && section.at(i) == u'0'; ++i)
            ++decimals;
    }
    const qint64 scale = qint64(std::pow(10, decimals));
    const qint64 units = std::llround(std::fabs(d) * 86400.0 * double(scale));
    const qint64 secs = units / scale;
    const qint64 fraction = units % scale;
    QString out;
    bool quoted = false;
    bool sawHours = false, sawMinutes = false;
    const auto padded = [](qint64 v, qsizetype width) { return QString::number(v).rightJustified(width, u'0'); };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section.at(i);
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (c == u'\\' && i + 1 < section.size()) {
            out += section.at(++i);
            continue;
        }
        if ((c == u'_' || c == u'*') && i + 1 < section.size()) {
            if (c == u'_')
                out += u' ';
            ++i;
            continue;
        }
        const auto run = [&](qsizetype from) {
            qsizetype j = from;
            while (j < section.size() && section.at(j).toLower() == section.at(from).toLower())
                ++j;
            return j - from;
        };
        if (c == u'[') {
            const qsizetype close = section.indexOf(u']', i);
            if (close < 0)
                break;
            const QString inner = section.mid(i + 1, close - i - 1).toLower();
            if (!inner.isEmpty() && inner.count(inner.front()) == inner.size()) {
                if (inner.front() == u'h') {
                    out += padded(secs / 3600, inner.size());
                    sawHours = true;
                } else if (inner.front() == u'm') {
                    out += padded(secs / 60, inner.size());
                    sawMinutes = true;
                } else if (inner.front() == u's') {
                    out += padded(secs, inner.size());
                }
            }
            i = close;
            continue;
        }
        const char16_t l = c.toLower().unicode();
        if (l == u'h') {
            const qsizetype n = run(i);
            out += padded(sawHours ? (secs / 3600) % 24 : secs / 3600, n);
            sawHours = true;
            i += n - 1;
        } else if (l == u'm') {
            const qsizetype n = run(i);
            out += padded(sawHours ? (secs / 60) % 60 : secs / 60, n);
            sawMinutes = true;
            i += n - 1;
        } else if (l == u's') {
            const qsizetype n = run(i);
            out += padded(sawHours || sawMinutes ? secs % 60 : secs, n);
            i += n - 1;
        } else if (c == u'.' && decimals > 0) {
            out += u'.' + padded(fraction, decimals);
            i += decimals;
        } else {
            out += c;
        }
    }
    return sign && negative && units != 0 ? u'-' + out : out;
}

CellFormat builtInFormat(int id)
{
    using K = CellFormat::Kind;
    // the built-in formats of every locale: 14-17 and 22 dates, 18-21 and 45-47 times
    // ([h]:mm:ss being 46), 27-31, 36, 50-54, 57 and 58 the dates and 32-35, 55 and 56
    // the times of the East Asian locales
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54)
        || id == 57 || id == 58)
        return {K::Date, {}};
    if (id == 46)
        return {K::Elapsed, u"[h]:mm:ss"_s};
    if ((id >= 18 && id <= 21) || id == 45 || id == 47 || (id >= 32 && id <= 35) || id == 55 || id == 56)
        return {K::Time, {}};
    return {K::Number, {}};
}

} // namespace

CellFormat cellFormat(int numFmtId, const QString& formatCode, bool defined)
{
    using K = CellFormat::Kind;
    if (!defined || formatCode.isEmpty())
        return builtInFormat(numFmtId);
    const QStringList sections = formatSections(formatCode);
    const SectionParts first = sectionParts(sections.at(0));
    if (first.elapsed)
        return {K::Elapsed, formatCode};
    if (first.date || (first.month && !first.time))
        return {K::Date, {}};
    if (first.time || first.month)
        return {K::Time, {}};
    // a format of texts only, one for each sign, shows its text ("TRUE";"TRUE";"FALSE")
    bool allLiteral = true;
    for (qsizetype i = 0; i < std::min<qsizetype>(sections.size(), 3) && allLiteral; ++i) {
        const SectionParts p = sectionParts(sections.at(i));
        allLiteral = p.literal && !p.other && !p.date && !p.time && !p.month && !p.elapsed;
    }
    if (allLiteral)
        return {K::Literal, formatCode};
    return {K::Number, {}};
}

QString formattedNumber(double d, const CellFormat& format, bool date1904)
{
    using K = CellFormat::Kind;
    if (!std::isfinite(d))
        return numberText(d);
    switch (format.kind) {
    case K::Number:
        break;
    case K::Date:
        return serialDateText(d, date1904);
    case K::Time: {
        if (d < 0)
            break;
        const double whole = std::floor(d);
        return timeText(int(std::llround((d - whole) * 86400.0)) % 86400);
    }
    case K::Elapsed: {
        // a section of its own for negative numbers writes its own sign
        const QStringList sections = formatSections(format.code);
        return elapsedText(d, sectionFor(sections, d), sections.size() < 2);
    }
    case K::Literal:
        return literalText(sectionFor(formatSections(format.code), d));
    }
    return numberText(d);
}

bool isDateFormat(int numFmtId, const QString& formatCode)
{
    const CellFormat::Kind k = cellFormat(numFmtId, formatCode, !formatCode.isEmpty()).kind;
    return k == CellFormat::Kind::Date || k == CellFormat::Kind::Time || k == CellFormat::Kind::Elapsed;
}

namespace {

// A run of a CSV text as a cell's text: UTF-16 as it is, UTF-8 decoded.
QString runText(const char16_t* p, qsizetype n) { return QString(reinterpret_cast<const QChar*>(p), n); }
QString runText(const char* p, qsizetype n)
{
    // QString::fromUtf8 drops a byte-order mark that begins its bytes: inside a text it is a character
    if (n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF')
        return QChar(0xFEFF) + runText(p + 3, n - 3);
    return QString::fromUtf8(p, n);
}

// The cells of a CSV text read from a record's start; the text is UTF-16, or valid
// UTF-8 (each cell decoded once, from its own bytes). Under a control, told marks the
// part of the work whose progress is told (its bytes: the whole part's size) and the
// parse ends early when the control says stop.
template <typename Char>
std::vector<std::vector<QString>> parseCsvRecords(std::basic_string_view<Char> text, CsvParseControl* control = nullptr,
                                                  bool told = false)
{
    std::vector<std::vector<QString>> rows;
    std::vector<QString> row;
    qint64 rowBytes = 0;
    const Char* const p = text.data();
    const qsizetype n = qsizetype(text.size());
    const qint64 limit = currentLimits().textBytes;
    csv::scanRecords(
        p, n,
        [&](csv::FieldSpan s) {
            QString field;
            if (!csv::isEmptyField(p, s)) {
                if (csv::isPlainField(p, s))
                    field = runText(p + s.from, s.size);
                else
                    csv::appendField(field, p, s);
            }
            rowBytes += qint64(field.size()) * 2;
            row.push_back(std::move(field));
        },
        [&](qsizetype end) {
            const size_t width = row.size();
            rows.push_back(std::move(row));
            row = {};
            row.reserve(width);
            if (!control)
                return true;
            if (control->textBytes.fetch_add(rowBytes, std::memory_order_relaxed) + rowBytes > limit) {
                control->tooLarge = true;
                control->stop = true;
            }
            rowBytes = 0;
            if (told && rows.size() % 1024 == 0 && *control->progress && !control->stop
                && !(*control->progress)(qint64(end) * kCsvParsed / std::max<qint64>(n, 1), kCsvWhole)) {
                control->cancelled = true;
                control->stop = true;
            }
            return !control->stop.load(std::memory_order_relaxed);
        });
    return rows;
}

// The position just after the first line break ending a record at or after from, as
// the reader above meets it reading from the start (a line break inside quotes ends
// none); the text's size when there is none.
template <typename Char>
qsizetype recordEndFrom(std::basic_string_view<Char> text, qsizetype from)
{
    return csv::scanRecords(
        text.data(), qsizetype(text.size()), [](csv::FieldSpan) {}, [from](qsizetype end) { return end < from; });
}

// A large text is read in two halves at once, the second from the first record that
// starts past the middle: a record's start leaves the reader as it begins.
// Under a control, the calling thread's half tells the progress; a cancel there or
// texts past the limit in either half stop both.
template <typename Char>
std::vector<std::vector<QString>> parseCsvText(std::basic_string_view<Char> text, CsvParseControl* control = nullptr)
{
    const qsizetype n = qsizetype(text.size());
    if (n < kCsvHalvesFrom)
        return parseCsvRecords(text, control, true);
    const qsizetype split = recordEndFrom(text, n / 2);
    if (split >= n)
        return parseCsvRecords(text, control, true);
    auto second = std::async(std::launch::async,
                             [text, split, control] { return parseCsvRecords(text.substr(size_t(split)), control); });
    std::vector<std::vector<QString>> rows = parseCsvRecords(text.substr(0, size_t(split)), control, true);
    std::vector<std::vector<QString>> rest = second.get();
    rows.insert(rows.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return rows;
}

} // namespace

namespace {


// Finds the fields of a run of a text into room made for them: each field's first
// character (a position in the whole text) and, after each record, how many of the run's
// fields came before its end.
struct CellRun {
    quint32* fieldStart = nullptr;
    quint32* recordEnd = nullptr;
    qsizetype fields = 0, records = 0;
    qsizetype lastEnd = -1; // where the last field ends (before its separator)
    // Under a control: the scan that tells the progress (of the phase from tellFrom to
    // tellTo, tellWhole being where this scan ends) or, without told, heeds its stop.
    CsvParseControl* control = nullptr;
    bool told = false;
    qint64 tellWhole = 0, tellFrom = 0, tellTo = 0;

    // Scans from `from` (a record's start) and answers where it stopped: the end of the
    // text, or the end of the first record that ends at or past stopAt, or where the
    // control stopped it.
    template <typename Char>
    qsizetype scan(const Char* p, qsizetype from, qsizetype n, qsizetype stopAt = -1)
    {
        const auto onField = [this, from](csv::FieldSpan s) {
            fieldStart[fields++] = quint32(from + s.from);
            lastEnd = from + s.from + s.size;
        };
        if (stopAt < 0 && !control) {
            csv::scanRecords(p + from, n - from, onField, [this] { recordEnd[records++] = quint32(fields); });
            return n;
        }
        return from + csv::scanRecords(p + from, n - from, onField, [this, from, stopAt](qsizetype end) {
                   recordEnd[records++] = quint32(fields);
                   if (control && records % 1024 == 0
                       && (told ? !control->tell(from + end, tellWhole, tellFrom, tellTo) : control->stopped()))
                       return false;
                   return stopAt < 0 || from + end < stopAt;
               });
    }
};

// What one pass over a file's bytes learns of them: how many are commas and line breaks,
// in the whole and in each run of them (kCountRun bytes, or up to the end of a half), and
// whether they are valid UTF-8. Each run is counted and tested just after it is read,
// while it is still in the cache. A large file is read in two halves at once, each with
// runs of its own, and the two are joined.
struct ByteRuns {
    static constexpr qsizetype kCountRun = 32 << 10;
    struct Run {
        qsizetype end = 0;
        csv::ByteCount count;
    };
    std::vector<Run> runs;
    csv::ByteCount count;
    bool utf8 = true;
    qsizetype utf8From = -1; // the first character tested (-1: none yet)
    qsizetype utf8To = 0;    // the end of the last character tested

    // Bytes [from, to) of data are in, `from` being where this reader began or the end of
    // its last run.
    void take(const char* data, qsizetype from, qsizetype to)
    {
        const auto* b = reinterpret_cast<const unsigned char*>(data);
        const csv::ByteCount c = csv::countBytes(data + from, to - from);
        runs.push_back({to, c});
        add(c);
        if (utf8From < 0) {
            // a reader that begins inside the file, maybe inside a character, tests from the
            // next one; its first bytes are tested where the halves join
            qsizetype start = from;
            while (from > 0 && start < to && start < from + 3 && (b[start] & 0xC0) == 0x80)
                ++start;
            utf8From = utf8To = start;
        }
        // up to the last character the run finishes
        qsizetype cut = to;
        for (qsizetype j = to - 1; j >= std::max(utf8To, to - 3); --j) {
            if ((b[j] & 0xC0) != 0x80) {
                const int length = b[j] < 0x80 ? 1 : b[j] >= 0xF0 ? 4 : b[j] >= 0xE0 ? 3 : 2;
                if (j + length > to)
                    cut = j;
                break;
            }
        }
        if (cut > utf8To) {
            utf8 = utf8 && QByteArrayView(data + utf8To, cut - utf8To).isValidUtf8();
            utf8To = cut;
        }
    }
    // The runs of the reader that went on from where this one ended.
    void join(const char* data, const ByteRuns& next)
    {
        utf8 = utf8 && next.utf8 && QByteArrayView(data + utf8To, next.utf8From - utf8To).isValidUtf8();
        utf8To = next.utf8To;
        runs.insert(runs.end(), next.runs.begin(), next.runs.end());
        add(next.count);
    }
    // The bytes end at `end`.
    void finish(const char* data, qsizetype end)
    {
        if (utf8From < 0)
            utf8From = 0;
        utf8 = utf8 && QByteArrayView(data + utf8To, end - utf8To).isValidUtf8();
        utf8To = end;
    }
    // At least as many commas and line breaks as bytes [from, end) hold (those of the run
    // that holds `from` too).
    csv::ByteCount boundFrom(qsizetype from) const
    {
        csv::ByteCount c;
        for (const Run& r : runs) {
            if (r.end > from) {
                c.commas += r.count.commas;
                c.breaks += r.count.breaks;
            }
        }
        return c;
    }
    // The runs of bytes already in memory.
    static ByteRuns of(const char* data, qsizetype n)
    {
        ByteRuns r;
        for (qsizetype from = 0; from < n; from += kCountRun)
            r.take(data, from, std::min(n, from + kCountRun));
        r.finish(data, n);
        return r;
    }

private:
    void add(const csv::ByteCount& c)
    {
        count.text = count.text && c.text;
        count.commas += c.commas;
        count.breaks += c.breaks;
    }
};

// Finds the fields of a text whose commas and line breaks are at most those of `bound`
// (a field for each and one more). A large text is read in two halves at once: the second
// from just past the first line break after the middle, as if a record began there, while
// the first is read from the start up to the first record that ends at or past that point.
// When that record ends exactly there, the line break was no quoted text and the halves
// join; else the first reader goes on to the end and the second half is dropped. The second
// half's fields are found into room of their own (boundFrom bounds its separators), then
// moved after the first's.
template <typename Char, typename BoundFrom>
void findCells(csv::Cells& cells, const Char* p, qsizetype n, const csv::ByteCount& bound, const BoundFrom& boundFrom,
               CsvParseControl* control, qint64 tellFrom, qint64 tellTo)
{
    qsizetype split = n;
    if (n >= kCsvHalvesFrom) {
        qsizetype j = n / 2;
        while (j < n && p[j] != '\r' && p[j] != '\n')
            ++j;
        if (j < n)
            split = j + 1 + (p[j] == '\r' && j + 1 < n && p[j + 1] == '\n' ? 1 : 0);
    }
    const qsizetype fieldRoom = bound.commas + bound.breaks + 1, recordRoom = bound.breaks + 1;
    mem::LargeArray<quint32>& fields = cells.fieldStart;
    std::vector<quint32>& records = cells.recordStart;
    fields = mem::LargeArray<quint32>(size_t(fieldRoom) + 1); // and the end of the last field
    records.resize(size_t(recordRoom) + 1);
    CellRun first{fields.data(), records.data() + 1};
    first.control = control;
    first.told = true;
    first.tellWhole = std::min(split, n);
    first.tellFrom = tellFrom;
    first.tellTo = tellTo;
    if (split >= n) {
        first.scan(p, 0, n);
    } else {
        CellRun second;
        second.control = control;
        mem::LargeArray<quint32> secondFields, secondRecords;
        auto later = std::async(std::launch::async, [&] {
            const csv::ByteCount c = boundFrom(split);
            secondFields = mem::LargeArray<quint32>(size_t(c.commas + c.breaks + 1));
            secondRecords = mem::LargeArray<quint32>(size_t(c.breaks + 1));
            second.fieldStart = secondFields.data();
            second.recordEnd = secondRecords.data();
            second.scan(p, split, n);
        });
        const qsizetype stopped = first.scan(p, 0, n, split);
        later.get();
        if (control && control->stopped())
            return;
        if (stopped == split) {
            std::copy(second.fieldStart, second.fieldStart + second.fields, first.fieldStart + first.fields);
            for (qsizetype r = 0; r < second.records; ++r)
                first.recordEnd[first.records + r] = quint32(first.fields + second.recordEnd[r]);
            first.fields += second.fields;
            first.records += second.records;
            if (second.lastEnd >= 0)
                first.lastEnd = second.lastEnd;
        } else if (stopped < n) {
            first.scan(p, stopped, n); // the middle lay inside quotes
        }
    }
    cells.textSize = n;
    if (first.fields > 0) {
        fields[size_t(first.fields)] = quint32(first.lastEnd + 1);
        fields.setSize(size_t(first.fields) + 1);
    } else {
        fields.setSize(0);
    }
    records[0] = 0;
    records.resize(size_t(first.records) + 1);
}

// Reads a file of the given size into bytes, with what its runs hold; a large file in two
// halves at once (each thread meets the fresh pages of its own half). False when the file
// could not be read whole.
bool readHalves(QFile& f, qsizetype size, mem::LargeArray<char>& bytes, ByteRuns& facts, CsvParseControl& control)
{
    bytes = mem::LargeArray<char>(size_t(size));
    char* const data = bytes.data();
    // the reader on the calling thread tells the progress of the file's first part (the
    // first tenths of the read's work), the other stops with it
    const qsizetype toldPart = size < kCsvHalvesFrom ? size : size / 2;
    const auto readRuns = [data, &control, toldPart](QFile& file, qsizetype from, qsizetype to, ByteRuns& runs,
                                                     bool told) {
        int run = 0;
        for (qsizetype at = from; at < to;) {
            const qsizetype end = std::min(to, at + ByteRuns::kCountRun);
            for (qsizetype done = at; done < end;) {
                const qint64 got = file.read(data + done, end - done);
                if (got <= 0)
                    return false;
                done += got;
            }
            runs.take(data, at, end);
            at = end;
            if (++run % 8 == 0 && (told ? !control.tell(at - from, toldPart, 0, kCsvRead) : control.stopped()))
                return false;
        }
        return true;
    };
    facts = ByteRuns();
    if (size < kCsvHalvesFrom) {
        if (!readRuns(f, 0, size, facts, true))
            return false;
        facts.finish(data, size);
        return true;
    }
    const qsizetype mid = size / 2;
    ByteRuns later;
    auto second = std::async(std::launch::async, [&] {
        QFile other(f.fileName());
        return other.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && other.size() == size && other.seek(mid)
               && readRuns(other, mid, size, later, false);
    });
    const bool firstRead = readRuns(f, 0, mid, facts, true);
    if (!second.get() || !firstRead)
        return false;
    facts.join(data, later);
    facts.finish(data, size);
    return true;
}

} // namespace

namespace {

mem::LargeArray<char> largeCopy(QByteArrayView bytes)
{
    mem::LargeArray<char> copy(size_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), copy.data());
    return copy;
}

// The cells of a file's bytes, with what their runs hold.
std::shared_ptr<const csv::Cells> cellsOf(mem::LargeArray<char> fileBytes, const ByteRuns& facts,
                                         CsvParseControl* control = nullptr)
{
    auto cells = std::make_shared<csv::Cells>();
    try {
        cells->bytes = std::move(fileBytes);
        const QByteArray bytes = QByteArray::fromRawData(cells->bytes.data(), qsizetype(cells->bytes.size()));
        const csv::ByteCount& count = facts.count;
        const bool utf16 = isUtf16Text(bytes);
        if (!utf16 && !count.text)
            fail(kNotText);
        // as readCsvSheet reads it: valid UTF-8 after its byte-order mark in the bytes, else
        // decoded (a byte-order mark is valid UTF-8 itself)
        QByteArrayView afterBom(bytes);
        if (afterBom.startsWith("\xEF\xBB\xBF")) {
            afterBom = afterBom.sliced(3);
            if (afterBom.startsWith("\xEF\xBB\xBF"))
                afterBom = afterBom.sliced(3);
        }
        if (!utf16 && facts.utf8) {
            const qsizetype offset = bytes.size() - afterBom.size(); // the byte-order marks passed over
            cells->offset = offset;
            findCells(*cells, cells->utf8(), afterBom.size(), count,
                      [&facts, offset](qsizetype from) { return facts.boundFrom(offset + from); }, control, kCsvRead,
                      kCsvParsed);
        } else {
            cells->decoded = decodeCsvBytes(bytes);
            if (utf16 && (bytes.size() % 2 != 0 || !charactersLookLikeText(cells->decoded)))
                fail(kNotText);
            cells->wide = true;
            cells->bytes = mem::LargeArray<char>();
            // the bytes' separators bound the characters' in each encoding read
            const qsizetype n = cells->decoded.size();
            const char16_t* text = cells->utf16();
            findCells(*cells, text, n, {true, std::min(count.commas, n), std::min(count.breaks, n)},
                      [text, n](qsizetype from) {
                          csv::ByteCount c;
                          for (qsizetype i = from; i < n; ++i) {
                              c.commas += text[i] == u',';
                              c.breaks += text[i] == u'\r' || text[i] == u'\n';
                          }
                          return c;
                      },
                      control, kCsvRead, kCsvParsed);
        }
    } catch (const std::bad_alloc&) {
        fail(kTooLarge);
    }
    if (control && control->cancelled)
        return nullptr;
    return cells;
}

} // namespace

std::shared_ptr<const csv::Cells> csvCells(const QByteArray& bytes)
{
    if (bytes.size() > currentLimits().fileBytes || bytes.size() > qint64(std::numeric_limits<quint32>::max()) / 2)
        fail(kTooLarge);
    return cellsOf(largeCopy(bytes), ByteRuns::of(bytes.constData(), bytes.size()));
}

std::shared_ptr<const csv::Cells> readCsvCells(const QString& path, const Progress& progress)
{
    // a first word before the file is read
    if (progress && !progress(0, kCsvWhole))
        return nullptr;
    aboutToRead(path);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(u"无法打开文件："_s + QFileInfo(path).fileName());
    const qint64 size = f.size();
    // a field's start is kept in four bytes
    if (size > currentLimits().fileBytes || size > qint64(std::numeric_limits<quint32>::max()) / 2)
        fail(kTooLarge);
    // a copy of its own: the cells stay as read, whatever becomes of the file
    mem::LargeArray<char> bytes;
    ByteRuns facts;
    CsvParseControl control;
    control.progress = &progress;
    try {
        if (!readHalves(f, qsizetype(size), bytes, facts, control)) {
            if (control.cancelled)
                return nullptr;
            f.seek(0);
            const QByteArray all = f.readAll();
            bytes = largeCopy(all);
            facts = ByteRuns::of(all.constData(), all.size());
        }
    } catch (const std::bad_alloc&) {
        fail(kTooLarge);
    }
    return cellsOf(std::move(bytes), facts, &control);
}

std::vector<std::vector<QString>> parseCsv(QStringView text)
{
    return parseCsvText(std::u16string_view(text.utf16(), size_t(text.size())));
}

std::vector<std::vector<QString>> parseCsvUtf8(QByteArrayView text)
{
    return parseCsvText(std::string_view(text.data(), size_t(text.size())));
}

namespace {

std::vector<std::vector<QString>> parseCsvUnder(QStringView text, CsvParseControl& control)
{
    return parseCsvText(std::u16string_view(text.utf16(), size_t(text.size())), &control);
}

std::vector<std::vector<QString>> parseCsvUtf8Under(QByteArrayView text, CsvParseControl& control)
{
    return parseCsvText(std::string_view(text.data(), size_t(text.size())), &control);
}

} // namespace

QString decodeCsvBytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.at(0) == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        return utf16(QByteArrayView(bytes).sliced(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString asUtf8 = utf8(bytes);
    if (!utf8.hasError())
        return asUtf8;
    QStringDecoder gb("GB18030");
    return gb(bytes);
}

} // namespace qv::sheet
