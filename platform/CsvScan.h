#pragma once
// The one CSV rule of the readers, on a text's UTF-16 characters or on the bytes of valid
// UTF-8 (whose bytes below 0x80 are characters of their own, so commas, quotes and line
// breaks are found in the bytes). The scan only finds where each field lies; a field is
// decoded when its text is wanted, from its own characters.
//
// A field begins after a comma or a line break. A double quote as its first character
// opens a quoted part in which commas and line breaks are text and two quotes are one;
// whatever follows the closing quote up to the next comma or line break is text as it
// stands. A quote elsewhere is text. CR LF, CR and LF each end a record; text after the
// last line break is a record of its own.
#include "LargeArray.h"
#include "Spreadsheet.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringView>
#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QV_CSV_SSE2 1
#endif

namespace qv::sheet::csv {

// Where a field lies: from its first character up to the comma or line break after it.
struct FieldSpan {
    qsizetype from = 0;
    qsizetype size = 0;
};

// Calls onField(span) for every field and onRecord() after the last field of each record.
// An onRecord that takes the position just past the record's line break and answers a
// bool ends the scan when it answers false. Returns where the scan ended: past that
// line break, or the text's size.
template <typename Char, typename OnField, typename OnRecord>
qsizetype scanRecords(const Char* p, qsizetype n, OnField&& onField, OnRecord&& onRecord)
{
    constexpr bool kMayStop = std::is_invocable_r_v<bool, OnRecord, qsizetype>;
    qsizetype fieldStart = 0, recordStart = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < n; ++i) {
        const Char c = p[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && p[i + 1] == '"')
                    ++i;
                else
                    quoted = false;
            }
            continue;
        }
        if (c == '"' && i == fieldStart) {
            quoted = true;
        } else if (c == ',') {
            onField(FieldSpan{fieldStart, i - fieldStart});
            fieldStart = i + 1;
        } else if (c == '\r' || c == '\n') {
            onField(FieldSpan{fieldStart, i - fieldStart});
            if (c == '\r' && i + 1 < n && p[i + 1] == '\n')
                ++i;
            fieldStart = recordStart = i + 1;
            if constexpr (kMayStop) {
                if (!onRecord(i + 1))
                    return i + 1;
            } else {
                onRecord();
            }
        } else {
            // an unquoted run goes on to the next comma or line break: passed over whole
            qsizetype j = i + 1;
            while (j < n && p[j] != ',' && p[j] != '\r' && p[j] != '\n')
                ++j;
            i = j - 1;
        }
    }
    if (recordStart < n) {
        onField(FieldSpan{fieldStart, n - fieldStart});
        if constexpr (kMayStop)
            onRecord(n);
        else
            onRecord();
    }
    return n;
}

// Whether a field holds its characters as they stand (no quoted part).
template <typename Char>
bool isPlainField(const Char* p, FieldSpan s)
{
    return s.size == 0 || p[s.from] != '"';
}

// Whether a field's text is empty: no characters, or an empty quoted part alone.
template <typename Char>
bool isEmptyField(const Char* p, FieldSpan s)
{
    return s.size == 0 || (p[s.from] == '"' && (s.size == 1 || (s.size == 2 && p[s.from + 1] == '"')));
}

// Appends a run of characters to out: UTF-16 as it is, UTF-8 decoded (a byte-order mark
// inside a text is a character and stays). Once out has room, nothing is allocated.
inline void appendRun(QString& out, const char16_t* p, qsizetype n)
{
    out.append(QStringView(p, n));
}

inline void appendRun(QString& out, const char* p, qsizetype n)
{
    const qsizetype at = out.size();
    out.resize(at + n); // UTF-8 never takes fewer bytes than UTF-16 units
    char16_t* const to = reinterpret_cast<char16_t*>(out.data()) + at;
    qsizetype k = 0;
    while (k < n && static_cast<unsigned char>(p[k]) < 0x80) {
        to[k] = char16_t(static_cast<unsigned char>(p[k]));
        ++k;
    }
    if (k == n)
        return;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QChar* end = utf8.appendToBuffer(reinterpret_cast<QChar*>(to + k), QByteArrayView(p + k, n - k));
    out.truncate(end - out.constData());
}

// Appends the text of a field to out.
template <typename Char>
void appendField(QString& out, const Char* p, FieldSpan s)
{
    if (isPlainField(p, s)) {
        appendRun(out, p + s.from, s.size);
        return;
    }
    const qsizetype end = s.from + s.size;
    qsizetype runStart = s.from + 1;
    qsizetype i = runStart;
    while (i < end) {
        if (p[i] != '"') {
            ++i;
            continue;
        }
        if (i > runStart)
            appendRun(out, p + runStart, i - runStart);
        if (i + 1 < end && p[i + 1] == '"') {
            out.append(u'"');
            i += 2;
            runStart = i;
            continue;
        }
        // the quoted part ends: the rest of the field is text as it stands
        runStart = i + 1;
        i = end;
    }
    if (end > runStart)
        appendRun(out, p + runStart, end - runStart);
}

// The text of a field as a view: a plain field of a UTF-16 text where it lies, any other
// decoded into scratch (which keeps its room for the next field).
inline QStringView fieldView(const char16_t* p, FieldSpan s, QString& scratch)
{
    if (isPlainField(p, s))
        return QStringView(p + s.from, s.size);
    scratch.resize(0);
    appendField(scratch, p, s);
    return scratch;
}

inline QStringView fieldView(const char* p, FieldSpan s, QString& scratch)
{
    scratch.resize(0);
    appendField(scratch, p, s);
    return scratch;
}

// What one pass over a text's bytes finds: whether it holds no control character but tab,
// line feed, form feed, carriage return and Ctrl-Z, and how many bytes are commas and how
// many are line-break characters. In every encoding the readers take a comma, CR or LF
// character leaves its own byte, so the counts bound the fields and records of the text.
struct ByteCount {
    bool text = true;
    qsizetype commas = 0;
    qsizetype breaks = 0;
};

inline ByteCount countBytes(const char* data, qsizetype n)
{
    ByteCount out;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto scalar = [&out](const unsigned char* q, qsizetype m) {
        for (qsizetype i = 0; i < m; ++i) {
            const unsigned char c = q[i];
            if (c == ',')
                ++out.commas;
            else if (c == '\r' || c == '\n')
                ++out.breaks;
            else if (c < 0x20 && c != '\t' && c != '\f' && c != 0x1A)
                out.text = false;
        }
    };
    qsizetype i = 0;
#ifdef QV_CSV_SSE2
    // Each byte lane counts its commas and breaks for up to 255 blocks of 16 bytes, then the
    // lanes are summed; the control bytes that are not allowed are gathered in one mask.
    const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    const __m128i tab = _mm_set1_epi8('\t'), ff = _mm_set1_epi8('\f'), eof = _mm_set1_epi8(0x1A);
    const __m128i below = _mm_set1_epi8(0x1F), zero = _mm_setzero_si128();
    __m128i bad = zero;
    const auto laneSum = [&zero](__m128i counts) {
        const __m128i sums = _mm_sad_epu8(counts, zero);
        return qsizetype(_mm_cvtsi128_si32(sums)) + qsizetype(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    };
    while (i + 16 <= n) {
        const qsizetype blocks = std::min<qsizetype>((n - i) / 16, 255);
        __m128i commas = zero, breaks = zero;
        for (qsizetype b = 0; b < blocks; ++b, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i brk = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
            commas = _mm_sub_epi8(commas, _mm_cmpeq_epi8(v, comma));
            breaks = _mm_sub_epi8(breaks, brk);
            // bytes up to 0x1F that are not CR, LF, tab, form feed or Ctrl-Z
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, below), v);
            const __m128i allowed = _mm_or_si128(
                brk, _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, ff)), _mm_cmpeq_epi8(v, eof)));
            bad = _mm_or_si128(bad, _mm_andnot_si128(allowed, control));
        }
        out.commas += laneSum(commas);
        out.breaks += laneSum(breaks);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, zero)) != 0xFFFF)
        out.text = false;
#endif
    scalar(p + i, n - i);
    return out;
}

// A CSV file's text kept whole, with where each field of each record lies: a cell is
// decoded only where it is read. The text is the file's bytes when they are valid UTF-8
// (after a byte-order mark), else the file decoded as decodeCsvBytes does it.
//
// A field runs from its first character up to the separator before the next field's first
// character; a record's CR LF is one separator of two characters (a CR just before a
// separating LF is never a field's own: a CR outside quotes ends a record itself). So each
// field keeps only where it begins, four bytes, and the files are limited well below 4 GB.
struct Cells {
    mem::LargeArray<char> bytes; // the file's bytes; the text from `offset` on when it is UTF-8
    qsizetype offset = 0;
    QString decoded;   // the decoded text when the bytes are not UTF-8
    bool wide = false; // the text is `decoded`
    qsizetype textSize = 0;
    // each field's first character, then one past the separator that would follow the last field
    mem::LargeArray<quint32> fieldStart;
    std::vector<quint32> recordStart; // each record's first field, then the number of fields

    int records() const { return int(recordStart.size()) - 1; }
    int fieldCount(int record) const
    {
        return int(recordStart[size_t(record) + 1] - recordStart[size_t(record)]);
    }
    FieldSpan span(int record, int column) const
    {
        const size_t k = size_t(recordStart[size_t(record)]) + size_t(column);
        const qsizetype from = fieldStart[k];
        qsizetype end = qsizetype(fieldStart[k + 1]) - 1;
        if (end > from && end < textSize && charAt(end) == '\n' && charAt(end - 1) == '\r')
            --end;
        return {from, end - from};
    }
    // Whether a cell's text is empty (a column past the record's fields is).
    bool emptyAt(int record, int column) const
    {
        if (column < 0 || column >= fieldCount(record))
            return true;
        return wide ? isEmptyField(utf16(), span(record, column)) : isEmptyField(utf8(), span(record, column));
    }
    // A cell's text, decoded into scratch when it is not a view of the text itself.
    QStringView view(int record, int column, QString& scratch) const
    {
        if (column < 0 || column >= fieldCount(record))
            return {};
        return wide ? fieldView(utf16(), span(record, column), scratch)
                    : fieldView(utf8(), span(record, column), scratch);
    }
    // The size in UTF-16 units of a cell's text with the blanks at its ends cut; a plain
    // UTF-8 cell whose first and last characters are no blanks is measured on its bytes.
    qsizetype trimmedSize(int record, int column, QString& scratch) const
    {
        if (column < 0 || column >= fieldCount(record))
            return 0;
        const FieldSpan s = span(record, column);
        if (!wide && s.size > 0 && isPlainField(utf8(), s)) {
            const auto* b = reinterpret_cast<const unsigned char*>(utf8() + s.from);
            const qsizetype n = s.size;
            const auto codePointAt = [b](qsizetype i) {
                const unsigned char c = b[i];
                if (c < 0x80)
                    return char32_t(c);
                const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                char32_t v = c & (0x3F >> more);
                for (int k = 1; k <= more; ++k)
                    v = (v << 6) | (b[i + k] & 0x3F);
                return v;
            };
            qsizetype lastStart = n - 1;
            while (lastStart > 0 && (b[lastStart] & 0xC0) == 0x80)
                --lastStart;
            if (!QChar::isSpace(codePointAt(0)) && !QChar::isSpace(codePointAt(lastStart))) {
                qsizetype units = 0;
                for (qsizetype i = 0; i < n; ++i)
                    units += ((b[i] & 0xC0) != 0x80) + (b[i] >= 0xF0);
                return units;
            }
        }
        return view(record, column, scratch).trimmed().size();
    }
    const char* utf8() const { return bytes.data() + offset; }
    const char16_t* utf16() const { return reinterpret_cast<const char16_t*>(decoded.utf16()); }
    char16_t charAt(qsizetype i) const
    {
        return wide ? utf16()[i] : char16_t(static_cast<unsigned char>(utf8()[i]));
    }
};

} // namespace qv::sheet::csv

namespace qv::sheet {
// Reads a CSV file's text and finds its cells, under the limits of the file's size. The
// progress callback hears of the bytes read and then of the fields found, from the first
// ones on, as the first eight tenths of 1000 (the records looked over being the rest);
// false cancels the read, which gives null. Throws SheetError (a file that is no text,
// or too large).
std::shared_ptr<const csv::Cells> readCsvCells(const QString& path, const Progress& progress = {});
// The same of a file's bytes.
std::shared_ptr<const csv::Cells> csvCells(const QByteArray& bytes);
} // namespace qv::sheet
