// links: qv_goods qv_shell qv_bench_core_main
// The goods import of 50,000 rows x 14 columns from an .xlsx workbook: the whole import
// (reading the sheet, pairing, checking every row, writing) and its database part alone,
// beside the floor: the same values inserted by one prepared statement in one raw
// SQLite transaction, in the same run.
#include "BenchDb.h"
#include "Db.h"
#include "GoodsImportRules.h"
#include "SheetTable.h"
#include "Spreadsheet.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSqlDatabase>

#include <sqlite3.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {

// Three benchmarks time the filling of S_GoodsLib from one generated workbook. data() builds the
// shared state once: a database copy, the workbook beside it, and the table and pairing read back
// from that workbook. The whole import reads the file again in each iteration, while the other two
// start from the rows already in memory. After each iteration clearGoods empties the table with
// the clock stopped, so the next one inserts into an empty table.
constexpr int kRows = 50000;

struct Data {
    std::unique_ptr<qvbench::TemplateDb> tdb;
    QString book;
    qv::sheet::SheetTable checked; // read, paired and checked
    qv::goods::GoodsPairing pairing;
};

// The text is stored in the cell itself, so the workbook needs no shared strings part. It goes in
// without XML escaping and so must hold no & or <.
QByteArray inlineCell(const QByteArray& ref, const QString& text)
{
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() + "</t></is></c>";
}

void writeBook(const QString& path)
{
    const auto& fields = qv::goods::goodsImportFields();
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    // Room for about 700 bytes a row, 35 million in all, so that the array need not be regrown and
    // copied again and again.
    sheet.reserve(kRows * 700);
    sheet += "<row r=\"1\">";
    for (int c = 0; c < int(fields.size()); ++c)
        sheet += inlineCell(QByteArray(1, char('A' + c)) + "1", fields[size_t(c)].box);
    sheet += "</row>";
    // Row 1 holds the titles, so the data runs from row 2 to row 50,001.
    for (int r = 2; r <= kRows + 1; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < int(fields.size()); ++c) {
            const auto& f = fields[size_t(c)];
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r);
            // The field's type picks the cell. In row 2 a number in the fourth column is 2 * 0.25
            // + 3 = 3.5, and a date is the text 2020-01-03. Other fields get their title and the
            // row number, cut to the field's length so that they fit.
            if (f.type == u"数字")
                sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * 0.25 + c, 'g', 12) + "</v></c>";
            else if (f.type == u"日期")
                sheet += inlineCell(ref, QDate(2020, 1, 1).addDays(r % 1500).toString(u"yyyy-MM-dd"_s));
            else
                sheet += inlineCell(ref, (f.box + QString::number(r)).left(f.len));
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        qvbench::fail(u"cannot write the workbook"_s);
    // The reader gets from the workbook to the rows by the id rId1: the sheet entry names it, and
    // the relationships part maps it to worksheets/sheet1.xml, a path relative to xl/.
    const QList<std::pair<const char*, QByteArray>> parts{
        {"xl/workbook.xml", "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                            "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                       "Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet}};
    for (const auto& [name, bytes] : parts) {
        zipOpenNewFileInZip64(z, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 1);
        zipWriteInFileInZip(z, bytes.constData(), unsigned(bytes.size()));
        zipCloseFileInZip(z);
    }
    // Closing writes the zip's central directory, without which the archive cannot be opened.
    zipClose(z, nullptr);
}

qv::sheet::SheetTable readBook(const QString& path)
{
    const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(path), 0);
    return qv::sheet::loadSheetTable(*sheet).table;
}

// Built on the first call and kept until the program ends. Each benchmark calls it before its
// loop, so the set-up is not timed.
Data& data()
{
    static Data d = [] {
        Data x;
        x.tdb = qvbench::openTemplateCopy();
        x.book = x.tdb->dir.filePath(u"goods.xlsx"_s);
        writeBook(x.book);
        x.checked = readBook(x.book);
        x.pairing = qv::goods::presetPairing(x.checked.titles);
        // An unpaired field or a rejected row would leave the benchmarks timing less work than
        // they claim, so either one stops the run here.
        if (qv::goods::pairedCount(x.pairing) != qv::goods::kGoodsImportFieldCount)
            qvbench::fail(u"not every field paired"_s);
        if (!qv::goods::checkGoodsRows(x.checked, x.pairing).errors.isEmpty())
            qvbench::fail(u"the generated rows do not pass the check"_s);
        return x;
    }();
    return d;
}

void clearGoods(benchmark::State& state, Data& d)
{
    state.PauseTiming();
    qvbench::exec(d.tdb->raw, "delete from S_GoodsLib");
    state.ResumeTiming();
}

// The whole import as the dialog runs it, from the file to the commit.
void BM_ImportWhole(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        auto table = readBook(d.book);
        const auto pairing = qv::goods::presetPairing(table.titles);
        // SkipWithError marks the run as failed but does not leave the loop body; the rest of this
        // iteration still runs, and the loop ends at its next test.
        if (!qv::goods::checkGoodsRows(table, pairing).errors.isEmpty())
            state.SkipWithError("check failed");
        if (qv::goods::importGoods(d.tdb->db, table, pairing, 1) != kRows)
            state.SkipWithError("not every row written");
        clearGoods(state, d);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The database part: the checked rows written in one transaction.
void BM_ImportWrite(benchmark::State& state)
{
    Data& d = data();
    for (auto _ : state) {
        if (qv::goods::importGoods(d.tdb->db, d.checked, d.pairing, 1) != kRows)
            state.SkipWithError("not every row written");
        clearGoods(state, d);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The floor: the same rows, converted beforehand, inserted by one prepared statement
// in one raw SQLite transaction on the same connection.
void BM_RawInsertFloor(benchmark::State& state)
{
    Data& d = data();
    const auto& fields = qv::goods::goodsImportFields();
    // GoodsTypeId is not among the import fields, so it takes the first place, and field c becomes
    // parameter c + 2.
    QStringList names{u"GoodsTypeId"_s}, marks{u"?"_s};
    for (const auto& f : fields) {
        names.append(f.column);
        marks.append(u"?"_s);
    }
    const QString sql = u"insert into S_GoodsLib ("_s + names.join(u',') + u") values ("_s + marks.join(u',') + u")"_s;
    // the values as they are bound: numbers, dates in the stored form, texts
    std::vector<std::vector<QVariant>> rows;
    // The conversion to bound values is done before the timed loop, so the floor holds only
    // binding, stepping and the transaction.
    for (const qv::sheet::TableRow& r : d.checked.rows) {
        std::vector<QVariant> v;
        for (size_t c = 0; c < fields.size(); ++c) {
            const QString t = r.value(int(c)).trimmed();
            if (fields[c].type == u"数字")
                v.emplace_back(t.toDouble());
            else if (fields[c].type == u"日期")
                v.emplace_back(QDate::fromString(t, u"yyyy-MM-dd"_s).toString(u"yyyy-MM-dd"_s) + u" 00:00:00"_s);
            else
                v.emplace_back(t);
        }
        rows.push_back(std::move(v));
    }
    for (auto _ : state) {
        qvbench::exec(d.tdb->raw, "begin immediate");
        {
            // The inner block destroys the statement before the commit; its preparation is timed
            // in each iteration.
            qvbench::Stmt st(d.tdb->raw, sql);
            for (const auto& r : rows) {
                st.num(1, 1);
                for (size_t c = 0; c < r.size(); ++c) {
                    // Dates were turned into texts above, so telling doubles from the rest is
                    // enough here.
                    if (r[c].typeId() == QMetaType::Double)
                        st.real(int(c) + 2, r[c].toDouble());
                    else
                        st.text(int(c) + 2, r[c].toString().toUtf8());
                }
                st.step();
                st.done();
            }
        }
        qvbench::exec(d.tdb->raw, "commit");
        clearGoods(state, d);
    }
    // The rate is in rows per second: 5 iterations count as 250,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_ImportWhole)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawInsertFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
