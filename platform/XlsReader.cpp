#include "XlsReader.h"

#include "Spreadsheet.h"

#include <QHash>

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

using namespace Qt::StringLiterals;

namespace qv::sheet::xls {

namespace {

[[noreturn]] void refuse(Problem p) { throw XlsError(p); }

quint16 le16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 le32(const char* p) { return quint32(le16(p)) | quint32(le16(p + 2)) << 16; }
quint64 le64(const char* p) { return quint64(le32(p)) | quint64(le32(p + 4)) << 32; }
double f64(const char* p)
{
    const quint64 bits = le64(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---- the compound file ----

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;

class CompoundFile {
public:
    explicit CompoundFile(QByteArrayView file) : m_file(file)
    {
        static const char kMagic[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        if (file.size() < 512 || std::memcmp(file.data(), kMagic, 8) != 0)
            refuse(Problem::NotWorkbook);
        const char* h = file.data();
        const quint16 shift = le16(h + 0x1E);
        const quint16 miniShift = le16(h + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            refuse(Problem::NotWorkbook);
        m_sectorSize = qsizetype(1) << shift;
        m_major = le16(h + 0x1A);
        m_sectors = file.size() / m_sectorSize - 1 + (file.size() % m_sectorSize ? 1 : 0);
        m_miniCutoff = le32(h + 0x38);
        readFat(le32(h + 0x2C), le32(h + 0x44), le32(h + 0x48));
        m_directory = chainBytes(m_fat, le32(h + 0x30), -1);
        m_miniFat = toEntries(chainBytes(m_fat, le32(h + 0x3C), -1));
    }

    // The stream of the first of the names the file holds (without regard to case), in
    // its full length.
    QByteArray stream(const QStringList& names)
    {
        for (const QString& name : names)
            if (std::optional<QByteArray> s = streamNamed(name))
                return *s;
        refuse(Problem::NotWorkbook);
    }

private:
    std::optional<QByteArray> streamNamed(const QString& name)
    {
        constexpr qsizetype kEntry = 128;
        QByteArray miniStream;
        bool miniRead = false;
        for (qsizetype at = 0; at + kEntry <= m_directory.size(); at += kEntry) {
            const char* e = m_directory.constData() + at;
            const quint8 type = quint8(e[0x42]);
            if (type != 2)
                continue;
            const quint16 nameBytes = le16(e + 0x40);
            if (nameBytes < 2 || nameBytes > 64 || nameBytes % 2)
                continue;
            const QString entryName =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(QByteArray(e, nameBytes - 2).constData()), (nameBytes - 2) / 2);
            if (entryName.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const quint32 start = le32(e + 0x74);
            // version 3 files may leave garbage in the size's high half
            const quint64 size = m_major >= 4 ? le64(e + 0x78) : le32(e + 0x78);
            if (size > quint64(m_file.size()))
                refuse(Problem::Truncated);
            if (size >= m_miniCutoff)
                return chainBytes(m_fat, start, qsizetype(size));
            if (!miniRead) {
                miniStream = rootMiniStream();
                miniRead = true;
            }
            return miniChainBytes(miniStream, start, qsizetype(size));
        }
        return std::nullopt;
    }

    static std::vector<quint32> toEntries(const QByteArray& bytes)
    {
        std::vector<quint32> out(size_t(bytes.size() / 4));
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = le32(bytes.constData() + i * 4);
        return out;
    }

    // The bytes of one sector, shorter only when it is the file's last.
    QByteArrayView sector(quint32 id) const
    {
        if (qsizetype(id) >= m_sectors)
            refuse(Problem::Truncated);
        const qsizetype at = (qsizetype(id) + 1) * m_sectorSize;
        return m_file.sliced(at, std::min(m_sectorSize, m_file.size() - at));
    }

    void readFat(quint32 fatSectors, quint32 difatStart, quint32 difatSectors)
    {
        if (qsizetype(fatSectors) > m_sectors || qsizetype(difatSectors) > m_sectors)
            refuse(Problem::Truncated);
        std::vector<quint32> ids;
        for (quint32 i = 0; i < 109 && ids.size() < fatSectors; ++i)
            ids.push_back(le32(m_file.data() + 0x4C + i * 4));
        quint32 next = difatStart;
        const qsizetype perSector = m_sectorSize / 4 - 1;
        for (quint32 s = 0; s < difatSectors && ids.size() < fatSectors; ++s) {
            const QByteArrayView d = sector(next);
            if (d.size() < m_sectorSize)
                refuse(Problem::Truncated);
            for (qsizetype i = 0; i < perSector && ids.size() < fatSectors; ++i)
                ids.push_back(le32(d.data() + i * 4));
            next = le32(d.data() + perSector * 4);
        }
        if (ids.size() < fatSectors)
            refuse(Problem::Truncated);
        m_fat.reserve(size_t(fatSectors) * size_t(m_sectorSize / 4));
        for (quint32 id : ids) {
            const QByteArrayView d = sector(id);
            if (d.size() < m_sectorSize)
                refuse(Problem::Truncated);
            for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
                m_fat.push_back(le32(d.data() + i * 4));
        }
    }

    // The sectors of a chain, each once; a chain that loops, leaves the table or names a
    // sector the file does not hold is damage. The chain is never longer than the
    // sectors the file has (the mini stream's: its 64-byte sectors), so nothing read from
    // it reserves more than the file's size.
    static std::vector<quint32> chain(const std::vector<quint32>& table, quint32 start, qsizetype sectors)
    {
        std::vector<quint32> out;
        for (quint32 id = start; id != kEndOfChain;) {
            if (id == kFreeSector && out.empty())
                break; // an empty chain
            if (id >= table.size() || qsizetype(id) >= sectors || qsizetype(out.size()) >= sectors)
                refuse(Problem::Truncated);
            out.push_back(id);
            id = table[id];
        }
        return out;
    }

    // A chain's bytes; with size >= 0 exactly that many, which the chain must hold.
    QByteArray chainBytes(const std::vector<quint32>& table, quint32 start, qsizetype size) const
    {
        const std::vector<quint32> ids = chain(table, start, m_sectors);
        if (size >= 0 && qsizetype(ids.size()) * m_sectorSize < size)
            refuse(Problem::Truncated);
        QByteArray out;
        out.reserve(size >= 0 ? size : qsizetype(ids.size()) * m_sectorSize);
        for (quint32 id : ids) {
            const qsizetype want = size >= 0 ? std::min(m_sectorSize, size - out.size()) : m_sectorSize;
            if (want <= 0)
                break;
            const QByteArrayView d = sector(id);
            if (d.size() < want)
                refuse(Problem::Truncated);
            out.append(d.first(want));
        }
        return out;
    }

    QByteArray rootMiniStream() const
    {
        if (m_directory.size() < 128 || quint8(m_directory.at(0x42)) != 5)
            refuse(Problem::NotWorkbook);
        const char* root = m_directory.constData();
        const quint64 size = m_major >= 4 ? le64(root + 0x78) : le32(root + 0x78);
        if (size > quint64(m_file.size()))
            refuse(Problem::Truncated);
        return chainBytes(m_fat, le32(root + 0x74), qsizetype(size));
    }

    QByteArray miniChainBytes(const QByteArray& miniStream, quint32 start, qsizetype size) const
    {
        constexpr qsizetype kMini = 64;
        const std::vector<quint32> ids = chain(m_miniFat, start, (miniStream.size() + kMini - 1) / kMini);
        if (qsizetype(ids.size()) * kMini < size)
            refuse(Problem::Truncated);
        QByteArray out;
        out.reserve(size);
        for (quint32 id : ids) {
            const qsizetype want = std::min(kMini, size - out.size());
            if (want <= 0)
                break;
            const qsizetype at = qsizetype(id) * kMini;
            if (at + want > miniStream.size())
                refuse(Problem::Truncated);
            out.append(miniStream.constData() + at, want);
        }
        return out;
    }

    QByteArrayView m_file;
    qsizetype m_sectorSize = 512;
    qsizetype m_sectors = 0;
    quint16 m_major = 3;
    quint32 m_miniCutoff = 4096;
    std::vector<quint32> m_fat;
    std::vector<quint32> m_miniFat;
    QByteArray m_directory;
};

// ---- the records ----

struct Record {
    quint16 type = 0;
    QByteArrayView body;
};

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kContinue = 0x003C;

constexpr quint16 kBiff8 = 0x0600;
constexpr quint16 kBiff5 = 0x0500; // Excel 5.0 and 95

// The records from a BOF at `at` to its own EOF (sub-streams within are kept whole).
// The BOF's version (Excel 97 or 5.0/95) goes to *version.
std::vector<Record> substream(QByteArrayView stream, qsizetype at, quint16* version)
{
    std::vector<Record> out;
    int depth = 0;
    while (true) {
        if (at < 0 || at + 4 > stream.size())
            refuse(Problem::Truncated);
        const quint16 type = le16(stream.data() + at);
        const quint16 length = le16(stream.data() + at + 2);
        if (at + 4 + length > stream.size())
            refuse(Problem::Truncated);
        const Record r{type, stream.sliced(at + 4, length)};
        at += 4 + length;
        if (out.empty()) {
            // Excel 97 and later (BIFF8), or Excel 5.0/95 (BIFF5)
            if (type != kBof || r.body.size() < 4)
                refuse(Problem::NotWorkbook);
            const quint16 v = le16(r.body.data());
            if (v != kBiff8 && v != kBiff5)
                refuse(Problem::NotWorkbook);
            *version = v;
        }
        out.push_back(r);
        if (type == kBof)
            ++depth;
        else if (type == kEof && --depth == 0)
            return out;
    }
}

// The body of a record with the CONTINUE records after it, read as one: a text that
// goes on in the next piece starts that piece with a fresh flag byte.
class Pieces {
public:
    Pieces(const std::vector<Record>& records, size_t first)
    {
        m_pieces.push_back(records[first].body);
        for (size_t i = first + 1; i < records.size() && records[i].type == kContinue; ++i)
            m_pieces.push_back(records[i].body);
    }
    explicit Pieces(QByteArrayView body) { m_pieces.push_back(body); }
    // The record whose body lies at bodyAt in the stream, with the CONTINUE records
    // after it (a header that reaches past the stream ends them: the walk refuses it).
    Pieces(QByteArrayView stream, qsizetype bodyAt, quint16 length)
    {
        m_pieces.push_back(stream.sliced(bodyAt, length));
        for (qsizetype at = bodyAt + length; at + 4 <= stream.size() && le16(stream.data() + at) == kContinue;) {
            const quint16 n = le16(stream.data() + at + 2);
            if (at + 4 + n > stream.size())
                break;
            m_pieces.push_back(stream.sliced(at + 4, n));
            at += 4 + n;
        }
    }
    // The bytes read so far, over all pieces.
    qint64 consumed() const
    {
        qint64 n = m_at;
        for (size_t i = 0; i < m_piece; ++i)
            n += m_pieces[i].size();
        return n;
    }

    quint8 byte()
    {
        while (m_at >= m_pieces[m_piece].size())
            nextPiece();
        return quint8(m_pieces[m_piece][m_at++]);
    }
    quint16 u16() { return quint16(byte() | byte() << 8); }
    quint32 u32() { return quint32(u16()) | quint32(u16()) << 16; }
    void skip(quint64 n)
    {
        while (n > 0) {
            while (m_at >= m_pieces[m_piece].size())
                nextPiece();
            const quint64 k = std::min<quint64>(n, quint64(m_pieces[m_piece].size() - m_at));
            m_at += qsizetype(k);
            n -= k;
        }
    }
    // A string of Excel 5.0/95: a count (of 16 bits, or 8 with shortCount) and as many
    // bytes in the workbook's code page.
    QString byteText(QStringDecoder& codePage, bool shortCount = false)
    {
        const quint16 count = shortCount ? byte() : u16();
        QByteArray bytes;
        bytes.reserve(count);
        for (quint16 k = 0; k < count; ++k)
            bytes.append(char(byte()));
        return codePage.decode(bytes);
    }
    // An XLUnicodeString (a 16-bit count) or, with shortCount, a ShortXLUnicodeString.
    QString text(bool shortCount = false)
    {
        const quint16 count = shortCount ? byte() : u16();
        const quint8 flags = byte();
        const bool rich = flags & 0x08;
        const bool extended = flags & 0x04;
        const quint16 runs = rich ? u16() : 0;
        const quint32 extra = extended ? u32() : 0;
        bool wide = flags & 0x01;
        QString out;
        out.reserve(count);
        qsizetype left = count;
        while (left > 0) {
            if (m_at >= m_pieces[m_piece].size()) {
                nextPiece();
                wide = byte() & 0x01; // a text going on in the next piece
                continue;
            }
            const QByteArrayView piece = m_pieces[m_piece];
            const qsizetype avail = (piece.size() - m_at) / (wide ? 2 : 1);
            if (avail == 0)
                refuse(Problem::Truncated); // half a character
            const qsizetype k = std::min(left, avail);
            const char* p = piece.data() + m_at;
            if (wide) {
                const qsizetype had = out.size();
                out.resize(had + k);
                char16_t* to = reinterpret_cast<char16_t*>(out.data()) + had;
                for (qsizetype i = 0; i < k; ++i)
                    to[i] = char16_t(le16(p + 2 * i));
            } else {
                out.append(QLatin1StringView(p, k)); // the high bytes left out are zeros
            }
            m_at += k * (wide ? 2 : 1);
            left -= k;
        }
        skip(quint64(runs) * 4 + extra);
        return out;
    }

private:
    void nextPiece()
    {
        if (m_piece + 1 >= m_pieces.size())
            refuse(Problem::Truncated);
        ++m_piece;
        m_at = 0;
    }

    std::vector<QByteArrayView> m_pieces;
    size_t m_piece = 0;
    qsizetype m_at = 0;
};

// The records of a sub-stream from its BOF at `at` to its own EOF, one at a time, so
// that a sheet of millions of cells is read without a list of its records.
class RecordWalk {
public:
    RecordWalk(QByteArrayView stream, qsizetype at) : m_stream(stream), m_at(at), m_start(at) {}

    // The next record; false past the sub-stream's EOF.
    bool next()
    {
        if (m_ended)
            return false;
        if (m_at < 0 || m_at + 4 > m_stream.size())
            refuse(Problem::Truncated);
        const quint16 type = le16(m_stream.data() + m_at);
        const quint16 length = le16(m_stream.data() + m_at + 2);
        if (m_at + 4 + length > m_stream.size())
            refuse(Problem::Truncated);
        m_bodyAt = m_at + 4;
        m_record = Record{type, m_stream.sliced(m_bodyAt, length)};
        if (m_at == m_start && (type != kBof || length < 4 || (le16(m_record.body.data()) != kBiff8
                                                                && le16(m_record.body.data()) != kBiff5)))
            refuse(Problem::NotWorkbook);
        m_at = m_bodyAt + length;
        if (type == kBof)
            ++m_depth;
        else if (type == kEof && --m_depth == 0)
            m_ended = true;
        return true;
    }
    const Record& record() const { return m_record; }
    // How deep in BOF ... EOF pairs the record lies: 1 for the sub-stream's own records.
    int depth() const { return m_depth; }
    Pieces pieces() const { return Pieces(m_stream, m_bodyAt, quint16(m_record.body.size())); }
    // The bytes walked from the sub-stream's start.
    qint64 walked() const { return m_at - m_start; }

private:
    QByteArrayView m_stream;
    qsizetype m_at;
    qsizetype m_start;
    qsizetype m_bodyAt = 0;
    Record m_record;
    int m_depth = 0;
    bool m_ended = false;
};

class Budget {
public:
    explicit Budget(qint64 limit) : m_limit(limit) {}
    void take(const QString& s)
    {
        m_used += qint64(s.size()) * 2;
        if (m_used > m_limit)
            refuse(Problem::TooLarge);
    }

private:
    qint64 m_limit;
    qint64 m_used = 0;
};

// The decoder of a code page number of the CODEPAGE record; the system code page
// (GB18030, which reads GB2312 and GBK) when the workbook names none or one unknown.
QStringDecoder codePageDecoder(quint16 codePage)
{
    QByteArray name;
    switch (codePage) {
    case 367:
        name = "US-ASCII";
        break;
    case 932:
        name = "Shift_JIS";
        break;
    case 949:
        name = "windows-949";
        break;
    case 950:
        name = "Big5";
        break;
    case 10000:
    case 32768:
        name = "macintosh";
        break;
    case 32769:
        name = "windows-1252";
        break;
    case 65001:
        name = "UTF-8";
        break;
    default:
        if (codePage >= 1250 && codePage <= 1258)
            name = "windows-" + QByteArray::number(codePage);
        else if (codePage == 437 || codePage == 850 || codePage == 852 || codePage == 866)
            name = "IBM" + QByteArray::number(codePage);
        else if (codePage == 874)
            name = "windows-874";
        break;
    }
    if (!name.isEmpty()) {
        QStringDecoder d(name.constData(), QStringDecoder::Flag::Stateless);
        if (d.isValid())
            return d;
    }
    return QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
}

struct Globals {
    Book book;
    quint16 version = 0; // kBiff8 or kBiff5
    std::vector<quint32> sheetStarts;
    std::vector<quint16> xfFormats;  // the number format of each cell format
    QHash<quint16, QString> formats; // the workbook's own number formats
    std::vector<CellFormat> xfShown; // how each cell format shows a number
    std::vector<QString> strings;    // the shared strings
    QStringDecoder codePage = codePageDecoder(0); // the texts of Excel 5.0/95
    qint64 end = 0;                  // where the globals' EOF ends in the stream
};

// A read the progress callback stopped.
struct Cancelled {};

// How often the reader tells its progress: after so many cells or shared strings, so
// that the first word comes after the first few thousand cells whatever the file holds
// (a MULRK record of a wide row alone holds up to 256 of them).
constexpr int kTellEvery = 4096;

// Tells the progress callback of the bytes of the workbook stream read (the globals with
// their shared strings, then the sheet's records); a false answer cancels the read.
class Told {
public:
    Told(const Progress& progress, qint64 total) : m_progress(progress), m_total(std::max<qint64>(total, 1)) {}
    // `items` more (shared strings, cells, or one record holding none); every kTellEvery
    // of them the callback hears of `done`.
    void step(qint64 done, qint64 items = 1)
    {
        m_steps += items;
        if (m_steps < kTellEvery)
            return;
        m_steps = 0;
        if (m_progress && !m_progress(std::min(done, m_total), m_total))
            throw Cancelled{};
    }

private:
    const Progress& m_progress;
    qint64 m_total;
    qint64 m_steps = 0;
};

Globals readGlobals(QByteArrayView stream, Budget* budget, Told* told = nullptr)
{
    Globals g;
    const std::vector<Record> records = substream(stream, 0, &g.version);
    g.end = records.back().body.data() + records.back().body.size() - stream.data();
    const bool biff5 = g.version == kBiff5;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        switch (r.type) {
        case 0x002F: // FILEPASS
            refuse(Problem::Encrypted);
        case 0x0042: // CODEPAGE
            if (r.body.size() >= 2)
                g.codePage = codePageDecoder(le16(r.body.data()));
            break;
        case 0x0022: // DATEMODE
            if (r.body.size() >= 2)
                g.book.date1904 = le16(r.body.data()) == 1;
            break;
        case 0x041E: { // FORMAT
            Pieces p(records, i);
            const quint16 id = p.u16();
            g.formats.insert(id, biff5 ? p.byteText(g.codePage, true) : p.text());
            break;
        }
        case 0x00E0: // XF
            if (r.body.size() < 4)
                refuse(Problem::Truncated);
            g.xfFormats.push_back(le16(r.body.data() + 2));
            break;
        case 0x0085: { // BOUNDSHEET
            Pieces p(r.body);
            const quint32 start = p.u32();
            p.byte(); // shown or hidden
            const quint8 kind = p.byte();
            const QString name = biff5 ? p.byteText(g.codePage, true) : p.text(true);
            if (kind == 0) { // a worksheet (charts and macro sheets hold no cells)
                g.book.sheetNames.append(name);
                g.sheetStarts.push_back(start);
            }
            break;
        }
        case 0x00FC: { // SST
            if (!budget || biff5)
                break;
            Pieces p(records, i);
            const qint64 at = r.body.data() - stream.data();
            p.u32(); // references
            const quint32 unique = p.u32();
            g.strings.reserve(std::min<size_t>(unique, size_t(stream.size() / 3)));
            for (quint32 k = 0; k < unique; ++k) {
                g.strings.push_back(p.text());
                budget->take(g.strings.back());
                if (told)
                    told->step(at + p.consumed());
            }
            break;
        }
        default:
            break;
        }
    }
    g.xfShown.reserve(g.xfFormats.size());
    for (const quint16 f : g.xfFormats) {
        const auto code = g.formats.constFind(f);
        g.xfShown.push_back(code == g.formats.constEnd() ? cellFormat(f, {}, false) : cellFormat(f, *code, true));
    }
    return g;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return u"#NULL!"_s;
    case 0x07:
        return u"#DIV/0!"_s;
    case 0x0F:
        return u"#VALUE!"_s;
    case 0x17:
        return u"#REF!"_s;
    case 0x1D:
        return u"#NAME?"_s;
    case 0x24:
        return u"#NUM!"_s;
    case 0x2A:
        return u"#N/A"_s;
    default:
        return u"#N/A"_s;
    }
}

double rkNumber(quint32 rk)
{
    double d;
    if (rk & 0x02) {
        d = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&d, &bits, sizeof d);
    }
    return (rk & 0x01) ? d / 100 : d;
}

class SheetCells {
public:
    SheetCells(const Globals& g, Budget& budget) : m_g(g), m_budget(budget) {}

    void number(int row, int col, quint16 xf, double d)
    {
        put(row, col, xf < m_g.xfShown.size() ? formattedNumber(d, m_g.xfShown[xf], m_g.book.date1904) : numberText(d));
    }
    void put(int row, int col, const QString& text)
    {
        m_budget.take(text);
        // whether the cells come in order, each once and holding a text, is noted as they
        // come: a big sheet's end costs no second walk over its cells
        const bool after = m_cells.empty() || m_cells.back().row < row
                           || (m_cells.back().row == row && m_cells.back().column < col);
        if (!after || text.isEmpty())
            m_plain = false;
        m_cells.push_back(Cell{row, col, text});
    }
    Cells take()
    {
        // the cells of a sheet as Excel writes it come in order, each once and holding a text
        if (m_plain)
            return std::move(m_cells);
        std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        Cells out;
        for (Cell& c : m_cells) {
            if (!out.empty() && out.back().row == c.row && out.back().column == c.column)
                out.back() = std::move(c);
            else
                out.push_back(std::move(c));
        }
        std::erase_if(out, [](const Cell& c) { return c.text.isEmpty(); });
        return out;
    }

private:
    const Globals& m_g;
    Budget& m_budget;
    Cells m_cells;
    bool m_plain = true; // in order, each once, none empty
};

// Excel 97 and later keep their records in "Workbook", Excel 5.0/95 in "Book".
QByteArray workbookStream(CompoundFile& cf) { return cf.stream({u"Workbook"_s, u"Book"_s}); }

Cells sheetCells(QByteArrayView stream, Globals& g, qint64 start, Budget& budget, Told& told)
{
    const bool biff5 = g.version == kBiff5;
    // a sheet's own BOF may name either version: the workbook's decides
    RecordWalk walk(stream, qsizetype(start));
    SheetCells cells(g, budget);
    bool pendingText = false; // a formula whose text result follows in a STRING record
    quint16 pendingRow = 0, pendingCol = 0;
    while (walk.next()) {
        const Record& r = walk.record();
        const char* b = r.body.data();
        const qsizetype n = r.body.size();
        // the work of a record is its cells: a MULRK or MULBLANK holds a row's run of them
        const bool runOfCells = r.type == 0x00BD || r.type == 0x00BE;
        told.step(g.end + walk.walked(), runOfCells && n > 6 ? qint64(n - 6) / (r.type == 0x00BD ? 6 : 2) : 1);
        if (walk.depth() != 1)
            continue; // the records of a chart inside the sheet
        const auto need = [&](qsizetype bytes) {
            if (n < bytes)
                refuse(Problem::Truncated);
        };
        switch (r.type) {
        case 0x00FD: { // LABELSST
            need(10);
            const quint32 index = le32(b + 6);
            if (index >= g.strings.size())
                refuse(Problem::Truncated);
            cells.put(le16(b), le16(b + 2), g.strings[index]);
            break;
        }
        case 0x0204:   // LABEL
        case 0x00D6: { // RSTRING
            need(6);
            Pieces p = walk.pieces();
            p.skip(6);
            cells.put(le16(b), le16(b + 2), biff5 ? p.byteText(g.codePage) : p.text());
            break;
        }
        case 0x0203: // NUMBER
            need(14);
            cells.number(le16(b), le16(b + 2), le16(b + 4), f64(b + 6));
            break;
        case 0x027E: // RK
            need(10);
            cells.number(le16(b), le16(b + 2), le16(b + 4), rkNumber(le32(b + 6)));
            break;
        case 0x00BD: { // MULRK
            need(6);
            if ((n - 6) % 6 != 0)
                refuse(Problem::Truncated);
            const quint16 row = le16(b);
            const quint16 first = le16(b + 2);
            for (qsizetype k = 0; k < (n - 6) / 6; ++k) {
                const char* e = b + 4 + k * 6;
                cells.number(row, int(first + k), le16(e), rkNumber(le32(e + 2)));
            }
            break;
        }
        case 0x0205: // BOOLERR
            need(8);
            cells.put(le16(b), le16(b + 2),
                      b[7] ? errorText(quint8(b[6])) : (b[6] ? u"TRUE"_s : u"FALSE"_s));
            break;
        case 0x0006: { // FORMULA: the stored result
            need(20);
            pendingText = false;
            const quint16 row = le16(b), col = le16(b + 2);
            const char* v = b + 6;
            if (le16(v + 6) != 0xFFFF) {
                cells.number(row, col, le16(b + 4), f64(v));
                break;
            }
            switch (quint8(v[0])) {
            case 0:
                pendingText = true;
                pendingRow = row;
                pendingCol = col;
                break;
            case 1:
                cells.put(row, col, v[2] ? u"TRUE"_s : u"FALSE"_s);
                break;
            case 2:
                cells.put(row, col, errorText(quint8(v[2])));
                break;
            default:
                break; // an empty text
            }
            break;
        }
        case 0x0207: // STRING: the text result of the formula before it
            if (pendingText) {
                Pieces p = walk.pieces();
                cells.put(pendingRow, pendingCol, biff5 ? p.byteText(g.codePage) : p.text());
                pendingText = false;
            }
            break;
        default:
            break;
        }
    }
    return cells.take();
}


} // namespace

Book readBook(QByteArrayView file)
{
    CompoundFile cf(file);
    return readGlobals(workbookStream(cf), nullptr).book;
}

std::optional<Cells> readCells(QByteArrayView file, int sheet, qint64 textLimit, const Progress& progress)
{
    CompoundFile cf(file);
    const QByteArray stream = workbookStream(cf);
    Budget budget(textLimit);
    // where the sheets begin, without the shared strings: the whole of the work is the
    // globals and the sheet's records up to the next sheet (or the stream's end)
    const Globals outline = readGlobals(stream, nullptr);
    if (sheet < 0 || size_t(sheet) >= outline.sheetStarts.size())
        refuse(Problem::NotWorkbook);
    const qint64 start = outline.sheetStarts[size_t(sheet)];
    qint64 end = stream.size();
    for (const quint32 s : outline.sheetStarts)
        if (qint64(s) > start)
            end = std::min<qint64>(end, s);
    Told told(progress, outline.end + std::max<qint64>(end - start, 0));
    try {
        Globals g = readGlobals(stream, &budget, &told);
        return sheetCells(stream, g, start, budget, told);
    } catch (const Cancelled&) {
        return std::nullopt;
    }
}

} // namespace qv::sheet::xls
