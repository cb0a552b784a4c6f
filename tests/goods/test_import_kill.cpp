// A process importing 10,000 providers is killed at random steps of its work: every run leaves
// either none or all of its providers, never a part.
#include "Db.h"
#include "TestKit.h"
#include "ZipParts.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ProviderImportKill : public qvtest::ProgramFolderTest {};

// Writes the smallest workbook the import needs: a heading in row 1, then data in rows 2 to rows +
// 1. Texts stand inline in their cells, so no shared string part is needed. The sheet is found by
// its relation rId1.
void writeBigWorkbook(const QString& path, int rows)
{
    QByteArray sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                       "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>编号</t></is></c>"
                       "<c r=\"B1\" t=\"inlineStr\"><is><t>供应商名称</t></is></c></row>";
    // arg() replaces all the %1 marks at once, so row number, cell names, number and provider name
    // all follow r, and no two providers share a name.
    for (int r = 2; r <= rows + 1; ++r)
        sheet += u"<row r=\"%1\"><c r=\"A%1\"><v>%1</v></c><c r=\"B%1\" t=\"inlineStr\"><is><t>供应商%1</t></is></c></row>"_s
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

int providers(const QString& dbFile) { return qvtest::countRowsIn(dbFile, u"S_GoodsProvider"_s); }

TEST_F(ProviderImportKill, KilledImportsLeaveNoneOrAll)
{
    constexpr int kRows = 10000;
    putTemplate(u"MassNote.mdb"_s);
    const QString dbFile = path(u"MassNote.mdb"_s);
    const QString book = path(u"big.xlsx"_s);
    writeBigWorkbook(book, kRows);
    const QString child = qvtest::binDir() + u"/provider_import_child"_s;

    // one whole run: its steps, from which each round draws the one it is killed at
    const long steps = qvtest::stepsOfWholeRun(child, {dbFile, book});
    ASSERT_GT(steps, 0);
    // The whole run above has already stored its providers, so the rounds start from 10,000 and
    // not from 0.
    int expected = kRows;
    ASSERT_EQ(providers(dbFile), expected);

    // A fixed seed gives the same sequence of random numbers in every run of the test.
    QRandomGenerator rng(20261214);
    qvtest::StepKills kills;
    for (int run = 0; run < qvtest::killRounds(12); ++run) {
        qvtest::runKilledAtStep(child, {dbFile, book}, steps, rng, kills);
        const int n = providers(dbFile);
        // The rounds add to the same database. From 10,000 providers a killed import may leave
        // 10,000 or, if it had committed, 20,000; a count such as 14,000 means a part was stored.
        ASSERT_TRUE(n == expected || n == expected + kRows) << "run " << run << ": " << n << " providers";
        // The next round starts from what this one left, whichever of the two counts it was.
        expected = n;
    }
    qvtest::printStepKills("ProviderImportKill", kills, steps, steps);
}

} // namespace
