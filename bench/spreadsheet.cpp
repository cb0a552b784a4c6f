// links: qv_platform qv_bench_core_main
// Reading a sheet of 50,000 rows x 20 columns from an .xlsx workbook, beside the
// floor: inflating the same sheet entry with minizip and reading it with
// QXmlStreamReader alone, token by token, in the same run.
#include "Spreadsheet.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <unzip.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Both benchmarks share these sizes: the generator writes them, BM_ReadSheet checks the result
// against them, and both count rows as items, so their items per second compare directly.
constexpr int kRows = 50000;
constexpr int kColumns = 20;

// Turns a zero-based column into its letters: 0 gives A, 25 gives Z, 26 gives AA (26 / 26 - 1 = 0,
// 26 % 26 = 0). Two letters reach as far as 701, ZZ; the sheet here stops at 19, T.
QString columnName(int c)
{
    return c < 26 ? QString(QChar(u'A' + c)) : QString(QChar(u'A' + c / 26 - 1)) + QChar(u'A' + c % 26);
}

// Half the columns shared strings (names, places), half numbers and dates.
const QString& workbook()
{
    // Declared before the path so that the folder exists when the lambda writes into it; it stays
    // until the program exits and then goes with the file.
    static QTemporaryDir dir;
    // Built once, by whichever benchmark runs first. Both call this ahead of their timing loop, so
    // making the file is not measured.
    static const QString path = [] {
        const QString p = dir.filePath(u"big.xlsx"_s);
        QByteArray shared = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        for (int i = 0; i < 1000; ++i)
            shared += u"<si><t>供应商名称%1号</t></si>"_s.arg(i).toUtf8();
        shared += "</sst>";
        QByteArray sheet;
        // 40 bytes a cell makes 40,000,000 in one allocation, which spares repeated regrowth while
        // appending.
        sheet.reserve(kRows * kColumns * 40);
        sheet += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (int r = 1; r <= kRows; ++r) {
            sheet += "<row r=\"" + QByteArray::number(r) + "\">";
            for (int c = 0; c < kColumns; ++c) {
                const QByteArray ref = columnName(c).toLatin1() + QByteArray::number(r);
                // Even columns hold an index into the 1000 shared strings, kept in range by the
                // modulo: row 1, column 2 gives 9. Column 3 takes style 1, the second xf of
                // styles.xml, and so reads as a date; the other odd columns are plain numbers,
                // such as 2.25 at row 1, column 1.
                if (c % 2 == 0)
                    sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number((r * 7 + c) % 1000) + "</v></c>";
                else if (c == 3)
                    sheet += "<c r=\"" + ref + "\" s=\"1\"><v>" + QByteArray::number(45000 + r % 900) + "</v></c>";
                else
                    sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * 1.25 + c, 'g', 12) + "</v></c>";
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        const QList<std::pair<const char*, QByteArray>> parts{
            {"xl/workbook.xml", "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                                "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"x/styles\" Target=\"styles.xml\"/></Relationships>"},
            {"xl/styles.xml", "<styleSheet><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs></styleSheet>"},
            {"xl/sharedStrings.xml", shared},
            {"xl/worksheets/sheet1.xml", sheet}};
        zipFile z = zipOpen64(QFile::encodeName(p).constData(), APPEND_STATUS_CREATE);
        for (const auto& [name, bytes] : parts) {
            zip_fileinfo info{};
            zipOpenNewFileInZip(z, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size()));
            // An entry has to be closed before the next one is opened.
            zipCloseFileInZip(z);
        }
        // Closing writes the zip's central directory, without which the entries could not be
        // found.
        zipClose(z, nullptr);
        return p;
    }();
    return path;
}

void BM_ReadSheet(benchmark::State& state)
{
    const QString& path = workbook();
    for (auto _ : state) {
        // The workbook is opened anew in each iteration, so the time covers opening as well as
        // reading.
        const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(path), 0);
        // The last row and column are zero-based, 49999 and 19; a partial read fails the run
        // instead of passing for a fast one.
        if (!sheet || sheet->lastRow != kRows - 1 || sheet->lastColumn != kColumns - 1)
            state.SkipWithError("sheet not read whole");
        benchmark::DoNotOptimize(sheet);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: the sheet entry inflated and every token read, the texts touched.
void BM_InflateAndParseFloor(benchmark::State& state)
{
    const QString& path = workbook();
    for (auto _ : state) {
        unzFile z = unzOpen64(QFile::encodeName(path).constData());
        // Only this entry is inflated, so string cells yield just their index digits here.
        unzLocateFile(z, "xl/worksheets/sheet1.xml", 1);
        unzOpenCurrentFile(z);
        QByteArray xml;
        char buf[65536];
        int n;
        // Zero marks the end of the entry and a negative value an error; either ends the loop.
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0)
            xml.append(buf, n);
        unzCloseCurrentFile(z);
        unzClose(z);
        QXmlStreamReader x(xml);
        qint64 chars = 0;
        while (!x.atEnd()) {
            if (x.readNext() == QXmlStreamReader::Characters)
                chars += x.text().size();
        }
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ReadSheet)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_InflateAndParseFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
