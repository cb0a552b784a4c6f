/*
 * Writes a grid's rows to a file in one of five kinds. exportRows picks a Writer by the file's
 * extension, gives it the titles once, then each row in order, and calls finish() last. The text
 * and .xlsx writers fill a part file as the rows arrive and commit it in finish(), while the .xls
 * writer gathers its records in memory and builds the whole file there. A Writer destroyed before
 * finish() stands for a cancelled or failed export. Failures here are thrown as ExportError.
 */
#include "GridExport.h"
#include "PrivateFiles.h"

#include "Db.h"
#include "LazyLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QTableView>
#include <QtEndian>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <xlsxwriter.h>

using namespace Qt::Literals::StringLiterals;

namespace qv::grid {

namespace {

// A cell as the spreadsheet kinds write it: a number, or a text.
struct Cell {
    bool isNumber = false;
    double number = 0;
    QString text;
    bool asText = false; // a text cell in the text format, so a spreadsheet keeps its digits
};

// Tries the sources in a fixed order: the caller's own value, the text fields, the row number, a
// numeric value, then the shown text. A number goes out unrounded: 12.345 in a column with two
// decimals is written as 12.345.
Cell cellOf(const SqlPageModel& model, const Row& row, const Column& c, const ExportOptions& o)
{
    Cell cell;
    if (o.value)
        if (std::optional<QString> v = o.value(row, c)) {
            // The caller's value stays a text even when it is all digits; only the text format
            // depends on textFields.
            cell.text = *v;
            cell.asText = o.textFields.contains(c.field, Qt::CaseInsensitive);
            return cell;
        }
    // Must come before the number test: a double holds whole numbers exactly only up to 2^53, so
    // an 18-digit field would lose its last digits.
    if (o.textFields.contains(c.field, Qt::CaseInsensitive)) {
        cell.text = model.displayText(row, c);
        cell.asText = true;
        return cell;
    }
    if (c.rowNumber) {
        cell.isNumber = true;
        cell.number = row.position() + 1;
        return cell;
    }
    const QVariant v = row.value(c.field);
    const int type = v.typeId();
    // A column with decimals set also converts a stored text, so "12.50" becomes the number 12.5.
    // A text that does not convert falls through to the shown text, as a null does.
    if (!v.isNull() && (c.decimals >= 0 || type == QMetaType::Int || type == QMetaType::LongLong ||
                        type == QMetaType::Double || type == QMetaType::UInt || type == QMetaType::ULongLong)) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (ok) {
            cell.isNumber = true;
            cell.number = d;
            return cell;
        }
    }
    cell.text = model.displayText(row, c);
    return cell;
}

// titles() comes first, then row() once per row, then finish() once. row() gets two lists, of
// which exportRows fills only the one wantsTexts() asks for; the other is empty.
class Writer {
public:
    virtual ~Writer() = default;
    // True when row() needs the shown texts, false when the cells do.
    virtual bool wantsTexts() const { return false; }
    virtual void titles(const QStringList& t) = 0;
    virtual void row(const QList<Cell>& cells, const QStringList& texts) = 0;
    // Finishes the file at path (written beside it until then).
    virtual void finish() = 0;
};

// ---------------------------------------------------------------- text kinds

class TextWriter : public Writer {
public:
    TextWriter(const QString& path, ExportFormat f) : m_file(path), m_format(f)
    {
        QString error;
        if (!m_file.open(&error))
            throw ExportError(error);
        // The HTML page names its charset in its own head, which the CSV and TXT kinds have no
        // place for.
        if (f != ExportFormat::Htm)
            m_file.device().write("\xEF\xBB\xBF"); // UTF-8 mark: spreadsheet programs then read the Chinese text right
        else
            write(u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
                  u"<body><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n"_s);
    }
    bool wantsTexts() const override { return true; }
    void titles(const QStringList& t) override { line(t, true); }
    void row(const QList<Cell>&, const QStringList& texts) override { line(texts, false); }
    void finish() override
    {
        // Closes the table the constructor opened, which has to happen before the commit.
        if (m_format == ExportFormat::Htm)
            write(u"</table></body></html>\r\n"_s);
        QString error;
        if (!m_file.commit(&error))
            throw ExportError(error);
    }

private:
    void write(const QString& s)
    {
        // A negative count is a failed write, such as on a full disk; throwing stops the export
        // before anything is committed.
        if (m_file.device().write(s.toUtf8()) < 0)
            throw ExportError(m_file.device().errorString());
    }
    // Builds one whole line and writes it in one call. In CSV the fields "a,b" and "c" become
    // "a,b",c with only the first quoted. Titles take the same path, and head matters to the HTML
    // kind alone.
    void line(const QStringList& fields, bool head)
    {
        QString out;
        switch (m_format) {
        case ExportFormat::Csv: {
            QStringList f;
            for (const QString& s : fields)
                f.append(csvField(s));
            out = f.join(u',') + u"\r\n"_s;
            break;
        }
        case ExportFormat::Txt: {
            QStringList f;
            for (QString s : fields) {
                // A tab or a line break inside a field would start a new field or row, so each
                // becomes a space. The loop takes its fields by value because of this change.
                s.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
                f.append(txtField(s));
            }
            out = f.join(u'\t') + u"\r\n"_s;
            break;
        }
        default: {
            const QString cell = head ? u"th"_s : u"td"_s;
            out = u"<tr>"_s;
            // Escaping comes before the line breaks are replaced; the other way round the br tags
            // themselves would be escaped and shown as text.
            for (const QString& s : fields)
                out += u'<' + cell + u'>' + s.toHtmlEscaped().replace(u"\n"_s, u"<br>"_s) + u"</"_s + cell + u'>';
            out += u"</tr>\r\n"_s;
        }
        }
        write(out);
    }

    PartFile m_file;
    ExportFormat m_format;
};

// ---------------------------------------------------------------- .xlsx

// libxlsxwriter, opened at the first .xlsx export
struct XlsxApi {
    // Pointers typed from the library's header, so a changed signature shows up when compiling.
    // The .xlsx writer calls the library only through them.
    decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
    decltype(&::workbook_add_format) workbook_add_format = nullptr;
    decltype(&::workbook_close) workbook_close = nullptr;
    decltype(&::format_set_bold) format_set_bold = nullptr;
    decltype(&::format_set_num_format) format_set_num_format = nullptr;
    decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
    decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
    decltype(&::lxw_strerror) lxw_strerror = nullptr;
};

// Binds the functions once per program run. The library object is static too, so the pointers stay
// valid after this returns. When a bind fails the exception leaves the static unset, and the next
// .xlsx export tries again.
const XlsxApi& xlsxApi()
{
    static LazyLibrary lib("xlsxwriter", 4);
    static const XlsxApi api = [] {
        XlsxApi a;
        const bool ok = lib.bind(a.workbook_new_opt, "workbook_new_opt") &&
                        lib.bind(a.workbook_add_worksheet, "workbook_add_worksheet") &&
                        lib.bind(a.workbook_add_format, "workbook_add_format") &&
                        lib.bind(a.workbook_close, "workbook_close") &&
                        lib.bind(a.format_set_bold, "format_set_bold") &&
                        lib.bind(a.format_set_num_format, "format_set_num_format") &&
                        lib.bind(a.worksheet_write_string, "worksheet_write_string") &&
                        lib.bind(a.worksheet_write_number, "worksheet_write_number") &&
                        lib.bind(a.lxw_strerror, "lxw_strerror");
        if (!ok)
            throw ExportError(u"无法创建文件：libxlsxwriter 不可用（"_s + lib.error() + u"）。"_s);
        return a;
    }();
    return api;
}

class XlsxWriter : public Writer {
public:
    // The functions are bound in the initializer list, so a library that cannot be used throws
    // before the part file is opened.
    XlsxWriter(const QString& path, const QString& sheet) : m_file(path), m_api(xlsxApi())
    {
        // the library writes the workbook into the part by its name, while the part's lock is held here
        QString error;
        if (!m_file.open(&error))
            throw ExportError(error);
        // its own temporary files, which it removes from their folder as it makes them, go
        // to a folder of the program's own, removed after the export: one an export killed
        // midway left (with a file it had not removed yet) goes with the next export or start
        m_tmpDir = QFile::encodeName(m_scratch.path());
        lxw_workbook_options opt{};
        // In this mode the library keeps only the current row in memory, so rows must be written
        // in ascending order and a finished row cannot be changed.
        opt.constant_memory = 1;
        opt.tmpdir = m_tmpDir.isEmpty() ? nullptr : m_tmpDir.data();
        m_book = m_api.workbook_new_opt(QFile::encodeName(m_file.partPath()).constData(), &opt);
        // A throw from a constructor does not run ~XlsxWriter, only the destructors of the
        // members; with no workbook made yet, nothing is left to close.
        if (!m_book)
            throw ExportError(u"无法创建文件。"_s);
        m_sheet = m_api.workbook_add_worksheet(m_book, sheet.toUtf8().constData());
        m_bold = m_api.workbook_add_format(m_book);
        m_api.format_set_bold(m_bold);
        m_text = m_api.workbook_add_format(m_book);
        m_api.format_set_num_format(m_text, "@");
    }
    // finish() clears m_book, so this closes the workbook only when the export was abandoned. It
    // runs before the members are destroyed, so the part and the scratch folder are still there
    // while the library closes.
    ~XlsxWriter() override
    {
        if (m_book)
            m_api.workbook_close(m_book); // the part goes with m_file
    }
    void titles(const QStringList& t) override
    {
        for (int c = 0; c < t.size(); ++c)
            m_api.worksheet_write_string(m_sheet, 0, lxw_col_t(c), t.at(c).toUtf8().constData(), m_bold);
        m_row = 1;
    }
    void row(const QList<Cell>& cells, const QStringList&) override
    {
        for (int c = 0; c < cells.size(); ++c) {
            const Cell& x = cells.at(c);
            // An empty text writes no cell but keeps its column, since the column comes from the
            // index. Texts are cut at 32767 characters, the most a spreadsheet cell holds.
            if (x.isNumber)
                m_api.worksheet_write_number(m_sheet, m_row, lxw_col_t(c), x.number, nullptr);
            else if (!x.text.isEmpty())
                m_api.worksheet_write_string(m_sheet, m_row, lxw_col_t(c), x.text.left(32767).toUtf8().constData(),
                                             x.asText ? m_text : nullptr);
        }
        ++m_row;
    }
    void finish() override
    {
        // Closing completes the file, so it has to come before the commit.
        const lxw_error e = m_api.workbook_close(m_book);
        // The library frees the workbook on closing, with or without an error. Clearing the
        // pointer before the throw keeps the destructor from closing it a second time.
        m_book = nullptr;
        if (e != LXW_NO_ERROR)
            throw ExportError(QString::fromUtf8(m_api.lxw_strerror(e)));
        // synced and renamed over the old file in one step, which keeps its name until then
        QString error;
        if (!m_file.commit(&error))
            throw ExportError(u"无法写入文件。"_s);
    }

private:
    PartFile m_file;
    ScratchFolder m_scratch;
    QByteArray m_tmpDir;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    lxw_format* m_text = nullptr;
    // The next row to write; row 0 holds the titles.
    lxw_row_t m_row = 0;
    const XlsxApi& m_api;
};

// ---------------------------------------------------------------- .xls (BIFF8 in a compound file)

class Bytes {
public:
    // Grows by little-endian values whatever the machine's byte order, which both the BIFF records
    // and the compound file around them need.
    QByteArray data;
    void u8(quint8 v) { data.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data.append(b, 4);
    }
    void f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        char b[8];
        qToLittleEndian(bits, b);
        data.append(b, 8);
    }
    // A BIFF8 unicode string: 16-bit length, flags (1: UTF-16), the characters.
    void ustr16(const QString& s)
    {
        // The length counts UTF-16 units, not bytes, and has to fit 16 bits; label texts are cut
        // at kMaxLabel before they get here.
        u16(quint16(s.size()));
        u8(1);
        for (QChar c : s)
            u16(c.unicode());
    }
    // The same with an 8-bit length, for font and sheet names, which stay at 31 characters or
    // fewer.
    void ustr8(const QString& s)
    {
        u8(quint8(s.size()));
        u8(1);
        for (QChar c : s)
            u16(c.unicode());
    }
};

// Appends one record: its type, the body's length in 16 bits, then the body. An empty body of type
// 0x000A gives the four bytes 0A 00 00 00.
void record(QByteArray& out, quint16 type, const QByteArray& body)
{
    Bytes h;
    h.u16(type);
    h.u16(quint16(body.size()));
    out.append(h.data);
    out.append(body);
}

// 4000 characters take 8000 bytes in UTF-16; with 6 bytes of row, column and format and 3 of
// length and flags, a label's body is 8009 bytes.
constexpr int kMaxLabel = 4000; // a record holds at most 8224 bytes

// Holds the records of every sheet in memory until finish(), so an abandoned export has touched no
// file, and a path that cannot be written is noticed only at the end.
class XlsWriter : public Writer {
public:
    // A sheet name may have at most 31 characters.
    XlsWriter(const QString& path, const QString& sheet) : m_path(path), m_sheetName(sheet.left(31)) {}

    void titles(const QStringList& t) override
    {
        // Only remembered here: each sheet writes them again, and row() opens the sheets.
        m_titles = t;
        m_cols = int(t.size());
    }
    void row(const QList<Cell>& cells, const QStringList&) override
    {
        // The titles take row 0, so a sheet has room for 65535 rows of data: 100000 rows give one
        // sheet with 65535 and a second with 34465.
        if (m_sheets.empty() || m_rowInSheet >= kXlsRowsPerSheet)
            newSheet();
        // The format has 256 columns; cells beyond them are left out. The numbers 15, 16 and 17
        // passed below are places in the list of XF records that globals() writes.
        for (int c = 0; c < cells.size() && c < 256; ++c) {
            const Cell& x = cells.at(c);
            if (x.isNumber)
                number(m_rowInSheet, c, x.number, 16);
            else if (!x.text.isEmpty())
                label(m_rowInSheet, c, x.text.left(kMaxLabel), x.asText ? 17 : 15);
        }
        ++m_rowInSheet;
        m_sheets.back().rows = m_rowInSheet;
    }
    void finish() override
    {
        // Without a row no sheet was opened yet; this gives the workbook one sheet with the titles
        // alone.
        if (m_sheets.empty())
            newSheet();
        const QByteArray stream = workbookStream();
        writeCompoundFile(stream);
    }

private:
    struct Sheet {
        // Finished cell records without the sheet's frame. The frame states the row count, known
        // only at the end, so sheetStream() adds it then.
        QByteArray cells;
        int rows = 0;
    };

    void newSheet()
    {
        m_sheets.push_back({});
        m_rowInSheet = 0;
        for (int c = 0; c < m_titles.size() && c < 256; ++c)
            label(0, c, m_titles.at(c));
        m_rowInSheet = 1;
        m_sheets.back().rows = 1;
    }
    void number(int r, int c, double v, int xf)
    {
        Bytes b;
        b.u16(quint16(r));
        b.u16(quint16(c));
        b.u16(quint16(xf));
        b.f64(v);
        record(m_sheets.back().cells, 0x0203, b.data);
    }
    // The text stands in the cell's own record, so the workbook needs no table of shared strings.
    void label(int r, int c, const QString& s, quint16 xf = 15)
    {
        Bytes b;
        b.u16(quint16(r));
        b.u16(quint16(c));
        b.u16(xf);
        b.ustr16(s);
        record(m_sheets.back().cells, 0x0204, b.data);
    }

    static QByteArray bof(quint16 kind)
    {
        Bytes b;
        b.u16(0x0600);
        b.u16(kind);
        b.u16(0x0DBB);
        b.u16(0x07CC);
        b.u32(0);
        b.u32(0x06);
        QByteArray r;
        record(r, 0x0809, b.data);
        return r;
    }
    static QByteArray eof()
    {
        QByteArray r;
        record(r, 0x000A, {});
        return r;
    }

    // Writes the part that comes before the sheets. An offset missing from the list is written as
    // 0 in the same four bytes, so the result has the same size with an empty list as with a full
    // one.
    QByteArray globals(const QList<quint32>& sheetOffsets) const
    {
        QByteArray g = bof(0x0005);
        {
            Bytes b;
            b.u16(1200); // text in UTF-16
            record(g, 0x0042, b.data);
        }
        {
            Bytes b; // WINDOW1
            b.u16(0);
            b.u16(0);
            b.u16(0x3000);
            b.u16(0x2000);
            b.u16(0x0038);
            b.u16(0);
            b.u16(0);
            b.u16(1);
            b.u16(0x0258);
            record(g, 0x003D, b.data);
        }
        for (int i = 0; i < 5; ++i) { // FONT (index 4 is never used)
            Bytes b;
            b.u16(220);
            b.u16(0);
            b.u16(0x7FFF);
            b.u16(i == 1 ? 700 : 400);
            b.u16(0);
            b.u8(0);
            b.u8(0);
            b.u8(134); // GB2312 character set
            b.u8(0);
            b.ustr8(u"宋体"_s);
            record(g, 0x0031, b.data);
        }
        // Appends one XF record. Cells refer to it by its place in the order of these calls.
        auto xf = [&](bool style, quint16 fmt, quint8 used) {
            Bytes b;
            b.u16(0);                          // font
            b.u16(fmt);                        // number format
            b.u16(style ? 0xFFF5 : 0x0001);    // style XF / cell XF with parent 0, locked
            b.u8(0x20);                        // bottom aligned
            b.u8(0);
            b.u8(0);
            b.u8(used);
            b.u32(0);
            b.u32(0);
            b.u16(0x20C0);
            record(g, 0x00E0, b.data);
        };
        // These 15 style records take the places 0 to 14, which makes the three cell formats after
        // them 15, 16 and 17. A record added before those would shift the numbers row() and
        // label() use.
        for (int i = 0; i < 15; ++i)
            xf(true, 0, i == 0 ? 0x00 : 0xF4);
        xf(false, 0, 0x00);  // 15: general
        xf(false, 0, 0x04);  // 16: numbers as they are
        xf(false, 49, 0x04); // 17: text ("@")
        {
            Bytes b; // STYLE: Normal
            b.u16(0x8000);
            b.u8(0);
            b.u8(0xFF);
            record(g, 0x0293, b.data);
        }
        for (size_t i = 0; i < m_sheets.size(); ++i) {
            Bytes b;
            b.u32(i < size_t(sheetOffsets.size()) ? sheetOffsets.at(int(i)) : 0);
            b.u16(0);
            // The second sheet of "Sheet1" is named "Sheet1_2". Cutting the name to 27 characters
            // leaves room for the underscore and three digits within the limit of 31.
            const QString name = i == 0 ? m_sheetName : m_sheetName.left(27) + u'_' + QString::number(i + 1);
            b.ustr8(name);
            record(g, 0x0085, b.data);
        }
        g.append(eof());
        return g;
    }

    QByteArray sheetStream(const Sheet& s) const
    {
        QByteArray out = bof(0x0010);
        {
            Bytes b; // DIMENSIONS
            b.u32(0);
            // Both ends are one past the last one used: rows counts the titles too, and the
            // columns stop at 256 as the cells do.
            b.u32(quint32(s.rows));
            b.u16(0);
            b.u16(quint16(qMin(m_cols, 256)));
            b.u16(0);
            record(out, 0x0200, b.data);
        }
        {
            Bytes b; // WINDOW2
            b.u16(0x06B6);
            b.u16(0);
            b.u16(0);
            b.u32(0x40);
            b.u16(0);
            b.u16(0);
            b.u32(0);
            record(out, 0x023E, b.data);
        }
        out.append(s.cells);
        out.append(eof());
        return out;
    }

    QByteArray workbookStream() const
    {
        // the sheets' offsets depend on the globals' size, which does not depend on them
        const QByteArray first = globals({});
        QList<quint32> offsets;
        // If the globals take 2000 bytes and the first sheet 5000, the sheets start at 2000 and
        // 7000. The offsets count from the start of the stream, not of the file.
        quint32 at = quint32(first.size());
        QList<QByteArray> sheets;
        for (const Sheet& s : m_sheets) {
            sheets.append(sheetStream(s));
            offsets.append(at);
            at += quint32(sheets.back().size());
        }
        QByteArray stream = globals(offsets);
        for (const QByteArray& s : std::as_const(sheets))
            stream.append(s);
        return stream;
    }

    // Wraps the stream in 512-byte sectors after a 512-byte header: first the data, then one
    // directory sector, the FAT sectors and the DIF sectors. Sector numbers start at 0 behind the
    // header, so sector n lies at byte (n + 1) * 512.
    void writeCompoundFile(QByteArray stream)
    {
        constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD, kDif = 0xFFFFFFFC;
        // streams under 4096 bytes would belong in the mini stream: pad instead
        if (stream.size() < 4096)
            stream.append(QByteArray(4096 - stream.size(), '\0'));
        // Taken between the two paddings: a stream of 5000 bytes is recorded as 5000 but fills 10
        // sectors, or 5120 bytes. One of 3000 bytes was padded above and is recorded as 4096.
        const quint32 streamSize = quint32(stream.size());
        if (stream.size() % 512)
            stream.append(QByteArray(512 - stream.size() % 512, '\0'));
        const quint32 dataSectors = quint32(stream.size() / 512);
        const quint32 dirSectors = 1;
        quint32 fatSectors = 1, difSectors = 0;
        // The FAT has an entry for every sector, its own included, so its size is found by trying.
        // 126 data sectors and the directory fit one FAT sector of 128 entries; 127 make a total
        // of 129, and a second one is added.
        for (;;) {
            // The header lists the first 109 FAT sectors, and each DIF sector lists 127 more.
            // Adding 126 rounds up: 110 FAT sectors need one DIF sector, 237 need two.
            difSectors = fatSectors > 109 ? (fatSectors - 109 + 126) / 127 : 0;
            const quint32 total = dataSectors + dirSectors + fatSectors + difSectors;
            if (total <= fatSectors * 128)
                break;
            ++fatSectors;
        }
        const quint32 dirStart = dataSectors;
        const quint32 fatStart = dirStart + dirSectors;
        const quint32 difStart = fatStart + fatSectors;

        // One entry per sector, holding the number of the next sector in its chain. Entries past
        // the last sector stay marked free.
        std::vector<quint32> fat(fatSectors * 128, kFree);
        // The data is one unbroken chain: with 8 sectors, 0 points to 1 and so on up to 7, which
        // holds the end mark.
        for (quint32 i = 0; i < dataSectors; ++i)
            fat[i] = i + 1 < dataSectors ? i + 1 : kEnd;
        fat[dirStart] = kEnd;
        for (quint32 i = 0; i < fatSectors; ++i)
            fat[fatStart + i] = kFat;
        for (quint32 i = 0; i < difSectors; ++i)
            fat[difStart + i] = kDif;

        // The fields before the list of FAT sectors take 76 bytes and its 109 entries 436, exactly
        // 512 together. A field added or dropped would move every sector behind the header.
        Bytes h;
        h.data.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
        h.data.append(QByteArray(16, '\0'));
        h.u16(0x003E);
        h.u16(0x0003);
        h.u16(0xFFFE);
        // Sector sizes as powers of two: 2^9 is 512 bytes, and 2^6 is 64 for the mini stream,
        // which stays empty here.
        h.u16(9);
        h.u16(6);
        h.data.append(QByteArray(6, '\0'));
        h.u32(0); // directory sectors (version 3)
        h.u32(fatSectors);
        h.u32(dirStart);
        h.u32(0);
        h.u32(4096);
        h.u32(kEnd); // no mini FAT
        h.u32(0);
        h.u32(difSectors ? difStart : kEnd);
        h.u32(difSectors);
        for (quint32 i = 0; i < 109; ++i)
            h.u32(i < fatSectors ? fatStart + i : kFree);

        Bytes dir;
        // Appends one directory entry of 128 bytes. The name is padded with zeros to 64 bytes, so
        // it may have at most 31 characters and its ending zero.
        auto entry = [&](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
            Bytes e;
            for (QChar c : name)
                e.u16(c.unicode());
            e.data.append(QByteArray(64 - e.data.size(), '\0'));
            // The length is in bytes and counts the ending zero: "Workbook" gives (8 + 1) * 2 =
            // 18.
            e.u16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
            e.u8(type);
            e.u8(1); // black
            e.u32(kFree);
            e.u32(kFree);
            e.u32(child);
            e.data.append(QByteArray(16 + 4 + 16, '\0'));
            e.u32(start);
            e.u32(size);
            e.u32(0);
            dir.data.append(e.data);
        };
        // The root's child 1 is the place of the Workbook entry below, whose data starts at sector
        // 0. The two empty entries after it fill the sector, which holds four.
        entry(u"Root Entry"_s, 5, 1, kEnd, 0);
        entry(u"Workbook"_s, 2, kFree, 0, streamSize);
        entry({}, 0, kFree, 0, 0);
        entry({}, 0, kFree, 0, 0);

        Bytes fatBytes;
        for (quint32 v : fat)
            fatBytes.u32(v);
        Bytes dif;
        for (quint32 s = 0; s < difSectors; ++s) {
            for (quint32 i = 0; i < 127; ++i) {
                // The first DIF sector covers the FAT sectors 109 to 235 and the next starts at
                // 236. The last of its 128 entries links to the next DIF sector or ends the chain.
                const quint32 n = 109 + s * 127 + i;
                dif.u32(n < fatSectors ? fatStart + n : kFree);
            }
            dif.u32(s + 1 < difSectors ? difStart + s + 1 : kEnd);
        }

        QString error;
        const bool written = writePrivateFileBy(
            m_path,
            [&](QIODevice& f) {
                // The order has to match the sector numbers given out above. Without DIF sectors
                // the last part is empty, and writing it passes as 0 of 0 bytes.
                for (const QByteArray* part : {&h.data, &stream, &dir.data, &fatBytes.data, &dif.data})
                    if (f.write(*part) != part->size())
                        return false;
                return true;
            },
            &error);
        if (!written)
            throw ExportError(error);
    }

    QString m_path;
    QString m_sheetName;
    QStringList m_titles;
    int m_cols = 0;
    std::vector<Sheet> m_sheets;
    // The next row to write on the last sheet, counted from 0.
    int m_rowInSheet = 0;
};

} // namespace

// Only the part after the last dot counts, in either case: "a.b.XLS" is an .xls file. For an
// unknown extension *format is left as it was.
bool formatForPath(const QString& path, ExportFormat* format)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"csv"_s)
        *format = ExportFormat::Csv;
    else if (ext == u"txt"_s)
        *format = ExportFormat::Txt;
    else if (ext == u"htm"_s || ext == u"html"_s)
        *format = ExportFormat::Htm;
    else if (ext == u"xlsx"_s)
        *format = ExportFormat::Xlsx;
    else if (ext == u"xls"_s)
        *format = ExportFormat::Xls;
    else
        return false;
    return true;
}

QList<Column> shownColumns(const GridView& grid, const QStringList& excludedFields)
{
    QList<Column> out;
    const QHeaderView* h = grid.view()->horizontalHeader();
    const auto& cols = grid.model()->columns();
    // Walks the positions on screen and maps each to its column, so columns the user has dragged
    // come out in the order seen.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical < 0 || logical >= cols.size() || h->isSectionHidden(logical))
            continue;
        const Column& c = cols.at(logical);
        // The row-number column stays even when its field is among the excluded ones; only hiding
        // it takes it out.
        if (!c.rowNumber && excludedFields.contains(c.field, Qt::CaseInsensitive))
            continue;
        out.append(c);
    }
    return out;
}

// True when the text begins with one of the formula characters and is not a plain number as a
// whole: "-5" is false, "-5+3" and "=A1" are true.
bool runsAsFormula(const QString& text)
{
    static const QRegularExpression plainNumber(uR"(^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$)"_s);
    static const QString formulaStarts = u"=+-@\t\r"_s;
    return !text.isEmpty() && formulaStarts.contains(text.front()) && !plainNumber.match(text).hasMatch();
}

QString txtField(const QString& text)
{
    // A spreadsheet reads a field that begins with a quote as a quoted field: it is
    // written quoted as in a CSV file, so that what is between its quotes, a formula
    // among them, stays the text it was.
    if (text.startsWith(u'"')) {
        QString q = text;
        q.replace(u"\""_s, u"\"\""_s);
        return u'"' + q + u'"';
    }
    // A text that begins with a quote has returned above, and a quote starts no formula, so a
    // field gets either the quotes or the apostrophe.
    return runsAsFormula(text) ? u'\'' + text : text;
}

// The apostrophe goes in before the quoting and so ends up inside the quotes: =1,2 becomes
// "'=1,2". A text without a formula only has its quotes doubled: a"b becomes "a""b".
QString csvField(const QString& text)
{
    const bool formula = runsAsFormula(text);
    if (formula || text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r')) {
        QString q = formula ? u'\'' + text : text;
        q.replace(u"\""_s, u"\"\""_s);
        return u'"' + q + u'"';
    }
    return text;
}

bool exportRows(const SqlPageModel& model, const QList<Column>& columns, const QString& path,
                const ExportProgress& progress, const QString& sheetName)
{
    ExportOptions o;
    o.sheetName = sheetName;
    return exportRows(model, columns, path, progress, o);
}

// The extension is checked before a writer is made, so an unknown kind touches no file. An
// exception from the rows or the writer passes to the caller and destroys the writer on the way,
// as a cancel does.
bool exportRows(const SqlPageModel& model, const QList<Column>& columns, const QString& path,
                const ExportProgress& progress, const ExportOptions& options)
{
    const QString& sheetName = options.sheetName;
    ExportFormat format;
    if (!formatForPath(path, &format))
        throw ExportError(u"不支持的文件类型。"_s);
    std::unique_ptr<Writer> w;
    switch (format) {
    case ExportFormat::Xlsx:
        w = std::make_unique<XlsxWriter>(path, sheetName);
        break;
    case ExportFormat::Xls:
        w = std::make_unique<XlsWriter>(path, sheetName);
        break;
    default:
        w = std::make_unique<TextWriter>(path, format);
    }
    QStringList titles;
    for (const Column& c : columns)
        titles.append(c.caption);
    w->titles(titles);
    const int total = model.rowCount(); // the rows read so far while a count still runs
    int done = 0;
    const bool texts = w->wantsTexts();
    QList<Cell> cells;
    QStringList shown;
    const bool finished = model.forEachRow([&](const Row& r) {
        // Both lists are emptied and used again for each row; a writer has to take what it needs
        // before row() returns.
        cells.clear();
        shown.clear();
        for (const Column& c : columns) {
            if (texts) {
                std::optional<QString> v;
                if (options.value)
                    v = options.value(r, c);
                shown.append(v ? *v : model.displayText(r, c));
            } else {
                cells.append(cellOf(model, r, c, options));
            }
        }
        w->row(cells, shown);
        ++done;
        // Reports at every 500th row and at the known total. While a count still runs the rows can
        // pass that total, so the larger number is given: with a total of 200, row 500 reports 500
        // of 500.
        if (progress && (done % 500 == 0 || done == total))
            return progress(done, qMax(done, total));
        return true;
    });
    if (!finished)
        return false; // the writer's destructor drops the unfinished file
    w->finish();
    return true;
}

} // namespace qv::grid
