// The goods import: the titles paired after loading, the checks before the import, the
// check of every row and the write of all rows or none; sheets written by hand and by
// the grid kit's exporter, .xls and .xlsx.
#include "BigSheets.h"
#include "SheetProgress.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GoodsImport.h"
#include "GoodsImportRules.h"
#include "Browser.h"
#include "AppPaths.h"
#include "CodePage.h"
#include "WindowKit.h"
#include "TestKit.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QUrl>
#include "GridExport.h"
#include "GridKit.h"
#include "SheetTable.h"
#include "Spreadsheet.h"
#include "UserSettings.h"
#include "ZipParts.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Rows go into a real workbook, come back through the sheet reader as a table, have their titles
// paired with the goods fields, pass checkGoodsRows, which removes rows and collects errors, and
// are then written by importGoods. The first tests call these steps directly; the dialog's tests
// drive the same path through its import button, with the answers to its message boxes queued
// beforehand.
class GoodsImportRules : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    int count(const QString& sql) const { return qv::db::scalar(db(), sql).toInt(); }
    qv::sheet::SheetTable load(const QString& file)
    {
        const auto sheet = qv::sheet::readSheet(qv::sheet::openWorkbook(file), 0);
        EXPECT_TRUE(sheet.has_value());
        auto l = qv::sheet::loadSheetTable(*sheet);
        EXPECT_TRUE(l.loaded) << l.warning.toStdString();
        return l.table;
    }
    // The cells travel through a written file, so the tests meet the values as the reader delivers
    // them, not as typed here.
    qv::sheet::SheetTable loadRows(const QList<QStringList>& rows)
    {
        EXPECT_TRUE(qvtest::writeSimpleXlsx(path(u"g.xlsx"_s), rows));
        return load(path(u"g.xlsx"_s));
    }
};

// The four titles the import cannot do without, in the order of the first four places of a
// pairing.
const QStringList kTitles4{u"产品名称"_s, u"货号"_s, u"单位"_s, u"零售单价"_s};

TEST_F(GoodsImportRules, PairingPrefersTheNameWithSizeAndTheStockPriceWhenNoPurchasePrice)
{
    // A pairing has one place per goods field and holds the title of the column that feeds it, or
    // an empty text. Of these seven titles five are paired: 产品名称 loses its place to 品名规格, and 其它
    // belongs to no field.
    const auto p = qv::goods::presetPairing(
        {u"产品名称"_s, u"品名规格"_s, u"货号"_s, u"单位"_s, u"零售单价"_s, u"库存单价"_s, u"其它"_s});
    ASSERT_EQ(p.size(), qv::goods::kGoodsImportFieldCount);
    EXPECT_EQ(p.at(0), u"品名规格"_s);
    EXPECT_EQ(p.at(10), u"库存单价"_s); // 进货单价
    EXPECT_EQ(p.at(4), QString());    // 条码 missing: unpaired
    EXPECT_EQ(qv::goods::pairedCount(p), 5);
    const auto q = qv::goods::presetPairing({u"进货单价"_s, u"库存单价"_s, u"产品名称"_s});
    EXPECT_EQ(q.at(0), u"产品名称"_s);
    EXPECT_EQ(q.at(10), u"进货单价"_s);
}

TEST_F(GoodsImportRules, StartChecksInTheirOrder)
{
    using R = qv::goods::ImportRefusal;
    const auto full = qv::goods::presetPairing(kTitles4);
    // The start state holds, by position, whether a workbook is open, its rows, its columns and
    // the chosen type. Some cases lack several things and name the one reported first: with
    // neither type nor name it is the type. A pairing of three entries ends before the price and
    // counts as having none. Type 0 passes, -1 does not.
    struct Case {
        qv::goods::ImportStart s;
        qv::goods::GoodsPairing p;
        R want;
        QString text;
    } cases[] = {
        {{false, 0, 0, -1}, {}, R::NoWorkbook, u"请选择要导入的Excel文件！"_s},
        {{true, 0, 4, 1}, full, R::NoData, u"该Excel文件没有数据。"_s},
        {{true, 3, 4, -1}, {}, R::NoType, u"请选择要导入的目录！"_s},
        {{true, 3, 4, 1}, {{}, u"货号"_s, u"单位"_s, u"零售单价"_s}, R::NoName, u"Excel文件必须有产品名称列。"_s},
        {{true, 3, 4, 1}, {u"产品名称"_s, {}, {}, {}}, R::NoNumber, u"Excel文件必须有货号列。"_s},
        {{true, 3, 4, 1}, {u"产品名称"_s, u"货号"_s, {}, u"x"_s}, R::NoUnit, u"Excel文件必须有单位列。"_s},
        {{true, 3, 4, 1}, {u"产品名称"_s, u"货号"_s, u"单位"_s}, R::NoPrice, u"Excel文件必须有零售单价列。"_s},
        {{true, 3, 4, 0}, full, R::None, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qv::goods::checkImportStart(c.s, c.p), c.want) << c.text.toStdString();
        EXPECT_EQ(qv::goods::importRefusalText(c.want), c.text);
    }
    EXPECT_EQ(qv::goods::columnCountQuestion(6, 4),
              u"Excel文件共6列，而您选择与系统对\r\n\r\n应的字段是4个，继续吗？"_s);
    EXPECT_EQ(qv::goods::importQuestion(4, u"文具"_s), u"确实要将Excel文件中的4列导入到目录\"文具\"中去吗？"_s);
}

struct RowCase {
    const char* name;
    QList<QStringList> rows; // titles first
    // A bad row gives two entries: a heading with its row number in the sheet, then one text with
    // all its messages, each closed by a line break.
    QStringList errors;
    int removed = 0;
    int left = 0;            // rows left for the write
};

class GoodsRowChecks : public GoodsImportRules, public ::testing::WithParamInterface<RowCase> {};

TEST_P(GoodsRowChecks, Cases)
{
    const RowCase& c = GetParam();
    // The sheets hold dates as texts such as 2024/3/5, so the test fixes the regional formats
    // rather than depend on the machine's.
    qv::setRegionalShortDateFormat(u"yyyy/M/d"_s);
    qv::setRegionalTimeFormat(u"H:mm:ss"_s);
    auto table = loadRows(c.rows);
    // The check works on the table itself: dropped rows leave it here, so rowCount afterwards is
    // what a write would get.
    const auto check = qv::goods::checkGoodsRows(table, qv::goods::presetPairing(table.titles));
    EXPECT_EQ(check.errors, c.errors);
    EXPECT_EQ(check.removed, c.removed);
    EXPECT_EQ(table.rowCount(), c.left);
}

const QStringList kTitles5{u"产品名称"_s, u"货号"_s, u"单位"_s, u"零售单价"_s, u"上架日期"_s};

// The blank row 3 in the date case is gone before the check, so removed stays 0, yet the message
// says row 4 as the sheet does. A row with only a price is dropped; one with only a name stays
// without an error. Six 𠀀 are 12 UTF-16 units, too long for 单位. Messages of one row run from the
// last column to the first, 积分 before 零售单价, and both " 2.50 " and -1e2 pass as numbers.
INSTANTIATE_TEST_SUITE_P(
    Edge, GoodsRowChecks,
    ::testing::Values(
        RowCase{"badDateNamedByItsSheetRow",
                {kTitles5, {u"笔"_s, u"A1"_s, u"支"_s, u"1.5"_s, u"2024/3/5"_s}, {{}, {}, {}, {}, {}},
                 {u"本"_s, u"A2"_s, u"本"_s, u"3"_s, u"下周一"_s}, {u"尺"_s, u"A3"_s, u"把"_s, u"2"_s, u"2024/3/5 8:30:00"_s}},
                {u"第4行："_s, u"上架日期日期格式错误:下周一\r\n"_s}, 0, 3},
        RowCase{"onlyAPriceIsDropped",
                {kTitles4, {u"笔"_s, u"A1"_s, u"支"_s, u"1.5"_s}, {{}, {}, {}, u"9"_s}, {u"本"_s, {}, {}, {}}},
                {}, 1, 2},
        RowCase{"textLengthInUtf16Units",
                {kTitles4, {QString(125, u'名'), u"A1"_s, u"支"_s, u"1"_s},
                 {u"名"_s, u"A2"_s, u"𠀀𠀀𠀀𠀀𠀀𠀀"_s, u"1"_s}},
                {u"第3行："_s, u"单位超过长度：𠀀𠀀𠀀𠀀𠀀𠀀\r\n"_s}, 0, 2},
        RowCase{"numbersAndTheLastColumnFirst",
                {{u"产品名称"_s, u"货号"_s, u"单位"_s, u"零售单价"_s, u"积分"_s},
                 {u"笔"_s, u"A1"_s, u"支"_s, u"一元"_s, u"x"_s}, {u"尺"_s, u"A2"_s, u"把"_s, u" 2.50 "_s, u"-1e2"_s}},
                {u"第2行："_s, u"积分不是数字:x\r\n零售单价不是数字:一元\r\n"_s}, 0, 2}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GoodsImportRules, WritesNumbersAsNumbersAndDatesInTheStoredForm)
{
    qv::setRegionalShortDateFormat(u"yyyy/M/d"_s);
    // Both name columns are present and 品名规格 wins, so 不用 must not turn up in the stored name.
    auto table = loadRows({{u"品名规格"_s, u"货号"_s, u"单位"_s, u"零售单价"_s, u"上架日期"_s, u"目前库存"_s, u"产品名称"_s},
                           {u" 圆珠笔 "_s, u"A1"_s, u"支"_s, u"1.50"_s, u"2024/3/5"_s, {}, u"不用"_s},
                           {u"尺"_s, u"A2"_s, u"把"_s, u"12"_s, u"2024-03-06 08:30:00"_s, u"3"_s, {}}});
    const auto p = qv::goods::presetPairing(table.titles);
    ASSERT_TRUE(qv::goods::checkGoodsRows(table, p).errors.isEmpty());
    EXPECT_EQ(qv::goods::importGoods(db(), table, p, 7), 2);
    // typeof shows how SQLite stored the price: 1.50 is given as text in the sheet and must end up
    // as real. The spaces around 圆珠笔 are gone, and a date without a time gets 00:00:00.
    QSqlQuery q = qv::db::run(db(), u"select GoodsName, typeof(GoodsPrice), GoodsPrice, BeginUpDate, GoodsStock, "
                                     u"GoodsTypeId, GOODSPY from S_GoodsLib order by GoodsLibId"_s);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"圆珠笔"_s);
    EXPECT_EQ(q.value(1).toString(), u"real"_s);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 1.5);
    EXPECT_EQ(q.value(3).toString(), u"2024-03-05 00:00:00"_s);
    EXPECT_TRUE(q.value(4).isNull()); // the library sets empty stock to 0 afterwards
    EXPECT_EQ(q.value(5).toInt(), 7);
    EXPECT_TRUE(q.value(6).isNull());
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(3).toString(), u"2024-03-06 08:30:00"_s);
    EXPECT_DOUBLE_EQ(q.value(4).toDouble(), 3.0);
}

TEST_F(GoodsImportRules, AFailurePartWayWritesNoGoods)
{
    auto table = loadRows({kTitles4, {u"甲"_s, u"1"_s, u"个"_s, u"1"_s}, {u"乙"_s, u"2"_s, u"个"_s, u"1"_s},
                           {u"丙"_s, u"3"_s, u"个"_s, u"1"_s}});
    // The trigger lets 甲 and 乙 in and aborts on 丙, so the failure comes after two inserts; a count
    // of 0 shows that those were rolled back too.
    qv::db::run(db(), u"create trigger refuse before insert on S_GoodsLib when new.GoodsName = '丙' "
                      u"begin select raise(abort, 'refused'); end"_s);
    EXPECT_THROW(qv::goods::importGoods(db(), table, qv::goods::presetPairing(table.titles), 1), qv::db::DbError);
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib"_s), 0);
}

// A sheet written by the grid kit's exporter (numbers as numbers, dates as dates)
// imports back with the same values, from .xls and from .xlsx.
class ExportedSheets : public GoodsImportRules, public ::testing::WithParamInterface<const char*> {};

TEST_P(ExportedSheets, ImportBack)
{
    qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsName, GoodsNo, GoodsUnit, GoodsPrice, BeginUpDate, "
                      u"StrDef1) values (1, '圆珠笔', 'A1', '支', 1.25, '2024-03-05 00:00:00', '0.5mm'), "
                      u"(1, '直尺', 'B2', '把', 12, '2024-03-06 08:30:00', null)"_s);
    qv::grid::SqlPageModel m;
    // The captions are titles the import knows, so the six columns of the exported file pair by
    // themselves. Two decimals on the price keep 1.25 whole.
    m.setColumns({{u"GoodsNo"_s, u"货号"_s}, {u"GoodsName"_s, u"产品名称"_s}, {u"StrDef1"_s, u"规格型号"_s},
                  {u"GoodsUnit"_s, u"单位"_s}, {u"GoodsPrice"_s, u"零售单价"_s, 80, Qt::AlignRight, 2},
                  {u"BeginUpDate"_s, u"上架日期"_s}});
    m.setKeyField(u"GoodsLibId"_s);
    m.setQuery(db(), u"select * from S_GoodsLib"_s);
    // The parameter is the file extension, the only thing that tells exportRows which kind to
    // write.
    const QString file = path(u"out."_s + QLatin1StringView(GetParam()));
    ASSERT_TRUE(qv::grid::exportRows(m, m.columns(), file));
    // The originals are removed so that the counts below can only find imported rows.
    qv::db::run(db(), u"delete from S_GoodsLib"_s);

    auto table = load(file);
    const auto p = qv::goods::presetPairing(table.titles);
    EXPECT_EQ(qv::goods::pairedCount(p), 6);
    ASSERT_TRUE(qv::goods::checkGoodsRows(table, p).errors.isEmpty());
    EXPECT_EQ(qv::goods::importGoods(db(), table, p, 2), 2);
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib where GoodsName = '圆珠笔' and GoodsPrice = 1.25 and "
                    u"BeginUpDate = '2024-03-05 00:00:00' and StrDef1 = '0.5mm'"_s), 1);
    // An empty cell comes back as null, not as an empty text, and the time of day survives the
    // round trip.
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib where GoodsName = '直尺' and GoodsPrice = 12 and "
                    u"BeginUpDate = '2024-03-06 08:30:00' and StrDef1 is null"_s), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportedSheets, ::testing::Values("xls", "xlsx"));

// ---- the dialog ----

class GoodsImportDialog : public GoodsImportRules {
protected:
    void SetUp() override
    {
        GoodsImportRules::SetUp();
        // Catches what would be opened outside the program and records its local path. The hook
        // holds this, so TearDown has to take it out before the fixture is gone.
        qv::setBrowser([this](const QUrl& u) {
            opened.append(u.toLocalFile());
            return true;
        });
        typeId = qv::db::run(db(), u"insert into S_GoodsType (TypeNo, TypeName, PARENTID) values ('01', '文具', 0)"_s)
                     .lastInsertId()
                     .toInt();
    }
    void TearDown() override
    {
        qv::setBrowser({});
        GoodsImportRules::TearDown();
    }
    QStringList opened;
    int typeId = 0;
};

TEST_F(GoodsImportDialog, SixColumnsWithFourPairedAskAndImport)
{
    ASSERT_TRUE(qvtest::writeSimpleXlsx(
        path(u"g.xlsx"_s), {{u"产品名称"_s, u"货号"_s, u"单位"_s, u"零售单价"_s, u"颜色"_s, u"产地"_s},
                            {u"笔"_s, u"A1"_s, u"支"_s, u"1.5"_s, u"红"_s, u"杭州"_s},
                            {{}, {}, {}, u"9"_s, u"蓝"_s, {}},
                            {u"本"_s, u"A2"_s, u"本"_s, u"3"_s, {}, {}}}));
    qv::ui::Modal<TFGoodsImport> d(nullptr);
    d->openWorkbook(path(u"g.xlsx"_s));
    EXPECT_EQ(d->pairing().mid(0, 4), kTitles4);
    d->chooseType(typeId);
    // Answers are queued before the click, because the boxes come up inside it: two questions,
    // then the closing message, in that order.
    boxes->answer(qv::MbResult::Yes);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    // The first question comes up because 颜色 and 产地 are not paired. The row with price 9 has only
    // that and an unpaired colour, so it counts as empty: 3 rows give 2 goods and 1 removed.
    EXPECT_EQ(boxes->texts(),
              (QStringList{u"Excel文件共6列，而您选择与系统对\r\n\r\n应的字段是4个，继续吗？"_s,
                           u"确实要将Excel文件中的4列导入到目录\"文具\"中去吗？"_s,
                           u"Excel文件共有记录3条。\r\n\r\n导入的有效记录2条。\r\n\r\n删除的空记录1条。"_s}));
    EXPECT_EQ(boxes->calls().back().caption, u"保存完成"_s);
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib where GoodsTypeId = "_s + QString::number(typeId)), 2);
    EXPECT_EQ(d.result(), QDialog::Accepted);
}

// A big workbook: "取消" in the read's progress box, pressed while the window paints,
// loads nothing, and "开始导入" imports nothing; so does one pressed while the table is
// built after the read (a sheet of wide MULRK rows among them).
TEST_F(GoodsImportDialog, ACancelledReadOfABigWorkbookLoadsNothing)
{
    ASSERT_TRUE(qvtest::writeExportedSheet(path(u"big.xls"_s), 30000, 5));
    ASSERT_TRUE(qvtest::writeXlwtNumberSheet(path(u"wide.xls"_s), 2000, 256));
    struct Case {
        const char16_t* file;
        int pressPast; // the bar's value after which "取消" is pressed
    };
    // past the open's part of the bar: pressed while the sheet is read
    constexpr int kRead = qv::sheet::ReadProgressBox::kOpenPart;
    // Both files are cancelled at two points: past kOpenPart the rows are still being read, past
    // kReadPart the table is being built.
    for (const Case& c : {Case{u"big.xls", kRead}, Case{u"big.xls", qv::sheet::ReadProgressBox::kReadPart},
                          Case{u"wide.xls", kRead}, Case{u"wide.xls", qv::sheet::ReadProgressBox::kReadPart}}) {
        const QString file = path(QString::fromUtf16(c.file));
        SCOPED_TRACE(file.toStdString() + " " + std::to_string(c.pressPast));
        boxes->clear();
        qv::ui::Modal<TFGoodsImport> d(nullptr);
        d->show();
        qvtest::openAndCancelTheRead(d.get(), [&] { d->openWorkbook(file); }, c.pressPast);
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        EXPECT_EQ(d->table().rowCount(), 0);
        // With a type chosen, the missing rows are what is left to refuse the import. Cancelling
        // itself shows no box.
        d->chooseType(typeId);
        boxes->expect();
        qvtest::child<QPushButton>(d.get(), "BB_import")->click();
        EXPECT_EQ(boxes->texts(), QStringList{qv::sheet::noDataMessage()});
        EXPECT_EQ(count(u"select count(*) from S_GoodsLib"_s), 0);
    }
}

TEST_F(GoodsImportDialog, ABadDateListsItsRowAndImportsNothing)
{
    ASSERT_TRUE(qvtest::writeSimpleXlsx(path(u"g.xlsx"_s),
                                        {{u"产品名称"_s, u"货号"_s, u"单位"_s, u"零售单价"_s, u"上架日期"_s},
                                         {u"笔"_s, u"A1"_s, u"支"_s, u"1.5"_s, u"2024-01-02"_s},
                                         {u"本"_s, u"A2"_s, u"本"_s, u"3"_s, u"明天"_s}}));
    qv::ui::Modal<TFGoodsImport> d(nullptr);
    d->openWorkbook(path(u"g.xlsx"_s));
    // no type chosen yet
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择要导入的目录！"_s});
    boxes->clear();
    d->chooseType(typeId);
    // One answer is enough: all five columns are paired, so the question about the number of
    // columns is not asked.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    const QString info = QDir(qv::programFolder()).filePath(u"ErrorInfo.txt"_s);
    EXPECT_EQ(boxes->texts().last(), u"EXCEL数据有错误！请检查。\r\n\r\n错误信息保存在："_s + QDir::toNativeSeparators(info));
    QFile f(info);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The error entries are stored in the code page with a line break after each, so the message,
    // which brings its own, ends with two. The titles are row 1, which makes the bad date row 3.
    EXPECT_EQ(qv::fromCodePage(f.readAll()), u"第3行：\r\n上架日期日期格式错误:明天\r\n\r\n"_s);
    EXPECT_EQ(opened, QStringList{info});
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib"_s), 0);
    EXPECT_NE(d.result(), QDialog::Accepted);
}

TEST_F(GoodsImportDialog, AFailedWriteKeepsTheDialogOpenAndStoresNothing)
{
    ASSERT_TRUE(qvtest::writeSimpleXlsx(path(u"g.xlsx"_s), {kTitles4, {u"甲"_s, u"1"_s, u"个"_s, u"1"_s},
                                                            {u"丙"_s, u"3"_s, u"个"_s, u"1"_s}}));
    qv::db::run(db(), u"create trigger refuse before insert on S_GoodsLib when new.GoodsName = '丙' "
                      u"begin select raise(abort, 'refused'); end"_s);
    qv::ui::Modal<TFGoodsImport> d(nullptr);
    d->openWorkbook(path(u"g.xlsx"_s));
    d->chooseType(typeId);
    boxes->answer(qv::MbResult::Yes);
    boxes->expect();
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    // The import question and the error box; all four columns are paired, so no other question
    // comes. Asserted because at(1) below needs both texts.
    ASSERT_EQ(boxes->texts().size(), 2);
    EXPECT_TRUE(boxes->texts().at(1).startsWith(u"保存出错！\r\n"_s));
    EXPECT_EQ(boxes->calls().back().caption, u"警告"_s);
    EXPECT_EQ(count(u"select count(*) from S_GoodsLib"_s), 0);
    EXPECT_TRUE(d.get());
    EXPECT_NE(d.result(), QDialog::Accepted);
}

} // namespace
