// A process importing 50,000 goods is killed at random steps of its work: every run leaves
// either none or all of its goods, never a part.
#include "TestKit.h"
#include "ZipParts.h"

#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Writes a workbook of generated goods, has a child process import it into a database once to the
// end, then starts the same import again for several rounds that are cut short. The whole run has
// to come first: it yields the step count from which each later round draws its kill point. The
// database is not reset in between, so each round is judged against the row count the one before
// it left.
class GoodsImportKill : public qvtest::ProgramFolderTest {};

void writeGoodsWorkbook(const QString& path, int rows)
{
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>货号</t></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t>产品名称</t></is></c>"
                       "<c r=\"C1\" t=\"inlineStr\"><is><t>单位</t></is></c>"
                       "<c r=\"D1\" t=\"inlineStr\"><is><t>零售单价</t></is></c></row>";
    sheet.reserve(rows * 160);
    // Row 1 holds the headings, so the data runs from row 2 to rows + 1. The one number fills
    // every %1: row 2 becomes goods number 2, named 商品2, at price 2.5.
    for (int r = 2; r <= rows + 1; ++r)
        sheet += u"<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c><c r=\"B%1\" t=\"inlineStr\"><is><t>商品%1</t></is></c>"
                 u"<c r=\"C%1\" t=\"inlineStr\"><is><t>个</t></is></c><c r=\"D%1\"><v>%1.5</v></c></row>"_s
                     .arg(r)
                     .toUtf8();
    sheet += "</sheetData></worksheet>";
    ASSERT_TRUE(qvtest::writeZip(
        path, {{u"xl/workbook.xml"_s,
                "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
               {u"xl/_rels/workbook.xml.rels"_s,
                "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
               {u"xl/worksheets/sheet1.xml"_s, sheet}}));
}

TEST_F(GoodsImportKill, KilledImportsLeaveNoneOrAll)
{
    constexpr int kRows = 50000;
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    const QString book = path(u"goods.xlsx"_s);
    writeGoodsWorkbook(book, kRows);
    const QString child = qvtest::binDir() + u"/goods_import_child"_s;
    const auto goods = [&] { return qvtest::countRowsIn(dbFile, u"S_GoodsLib"_s); };

    // one whole run: its steps, from which each round draws the one it is killed at
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile, book});
    ASSERT_GT(steps, 0);
    int expected = kRows;
    ASSERT_EQ(goods(), expected);

    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < qvtest::killRounds(10); ++run) {
        qvtest::runKilledAtStep(child, {dbFile, book}, steps, rng, kills);
        const int n = goods();
        ASSERT_TRUE(n == expected || n == expected + kRows) << "run " << run << ": " << n << " goods";
        // A round may end with the import finished, so the base moves along: after 50,000 a result
        // of 100,000 is accepted, and the next round must then give 100,000 or 150,000.
        expected = n;
    }
    qvtest::printStepKills("GoodsImportKill", kills, steps, steps);
}

} // namespace
