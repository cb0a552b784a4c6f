// The batch edit of goods: only edited cells written (a sale saved meanwhile keeps its
// stock), added rows under the listed type, refused deletes that write nothing, L6.
// A cell another counter changed since the grid read it refuses the save and names the
// goods; a stock typed over a stock another counter moved moves it by the typed
// difference; a number no box can show is refused.
#include "BatchGoodsLib.h"
#include "BatchGoodsRules.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "GridTyping.h"
#include "Money.h"
#include "GoodsRecord.h"
#include "IniFile.h"
#include "TestKit.h"
#include "WindowKit.h"

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class BatchGoods : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        pen = addGoods(1, u"圆珠笔"_s, 10);
        ruler = addGoods(1, u"直尺"_s, 5);
        other = addGoods(2, u"茶叶"_s, 1);
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int addGoods(int type, const QString& name, double stock)
    {
        return qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName, GoodsStock, GoodsPrice, "
                                 u"SaleAmount, GOODSPY) values (?, ?, ?, ?, 2, 0, 'PY')"_s,
                           {type, u"NO-"_s + name, name, stock})
            .lastInsertId()
            .toInt();
    }
    QVariant value(const QString& column, int id)
    {
        return qv::db::scalar(db(), u"select "_s + column + u" from S_GoodsLib where GoodsLibId = ?"_s, {id});
    }
    int count() { return qv::db::scalar(db(), u"select count(*) from S_GoodsLib"_s).toInt(); }
    // The row of a goods in the batch grid.
    static int rowOf(TFBatchGoodsLib* w, int id) { return w->editModel()->source()->findRow(id); }
    static void type(TFBatchGoodsLib* w, int row, const QString& field, const QString& text)
    {
        auto* m = w->editModel();
        ASSERT_TRUE(m->setData(m->index(row, m->source()->columnOf(field)), text));
    }
    int pen = 0, ruler = 0, other = 0;
};

TEST_F(BatchGoods, ASaleSavedMeanwhileKeepsItsStockWhenAnotherGoodsPriceIsSaved)
{
    qv::ui::Modal<TFBatchGoodsLib> w(nullptr);
    w->SetADOSql(1);
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "lblCount")->text(), u"记录数：2"_s);
    // another counter sells 3 pens
    {
        QSqlDatabase counter2 = QSqlDatabase::cloneDatabase(db(), u"counter2"_s);
        ASSERT_TRUE(counter2.open());
        qv::db::run(counter2, u"update S_GoodsLib set GoodsStock = GoodsStock - 3, SaleAmount = SaleAmount + 3 "
                           u"where GoodsLibId = ?"_s,
                    {pen});
        counter2.close();
    }
    QSqlDatabase::removeDatabase(u"counter2"_s);
    type(w.get(), rowOf(w.get(), ruler), u"GoodsPrice"_s, u"3.5"_s);
    type(w.get(), rowOf(w.get(), ruler), u"GoodsName"_s, u"钢尺"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, pen).toDouble(), 7);
    EXPECT_DOUBLE_EQ(value(u"SaleAmount"_s, pen).toDouble(), 3);
    EXPECT_DOUBLE_EQ(value(u"GoodsPrice"_s, ruler).toDouble(), 3.5);
    EXPECT_EQ(value(u"typeof(GoodsPrice)"_s, ruler).toString(), u"real"_s);
    EXPECT_EQ(value(u"GOODSPY"_s, ruler).toString(), u"PY"_s); // nothing derived
}

TEST_F(BatchGoods, DeletingASoldGoodsIsRefusedAndNothingOfTheBatchIsWritten)
{
    qv::db::run(db(), u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveAmount) values ('202601010001', ?, 1)"_s,
                {pen});
    qv::ui::Modal<TFBatchGoodsLib> w(nullptr);
    w->SetADOSql(1);
    type(w.get(), rowOf(w.get(), ruler), u"GoodsPrice"_s, u"9"_s);
    boxes->answer(qv::MbResult::Yes);
    w->editModel(); // the grid's confirmation, then the row leaves the grid
    qvtest::child<QTableView>(w.get(), "DBGE_list")->setCurrentIndex(w->editModel()->index(rowOf(w.get(), pen), 1));
    w->deleteCurrentRow();
    EXPECT_EQ(boxes->texts(), QStringList{u"删除记录吗？"_s});
    EXPECT_EQ(w->editModel()->rowCount(), 1);
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "lblCount")->text(), u"记录数：1"_s);
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"圆珠笔 已经有销售记录，不能删除！"_s});
    EXPECT_EQ(count(), 3);
    EXPECT_DOUBLE_EQ(value(u"GoodsPrice"_s, ruler).toDouble(), 2);
    EXPECT_NE(w.result(), QDialog::Accepted);
}

TEST_F(BatchGoods, AddedRowsTakeTheListedTypeAndAreRefusedWhenAllGoodsAreListed)
{
    struct Case {
        int typeId;
        QString refusal;
        int goods;
    } cases[] = {{1, {}, 4}, {-1, u"请选择商品类别！"_s, 3}};
    for (const Case& c : cases) {
        qv::db::run(db(), u"delete from S_GoodsLib where GoodsLibId > ?"_s, {other});
        qv::db::run(db(), u"update S_GoodsLib set GoodsRemark = null"_s);
        qv::grid::SqlPageModel src;
        src.setColumns(qv::goods::batchGoodsColumns());
        src.setKeyField(u"GoodsLibId"_s);
        const auto q = qv::goods::batchGoodsQuery(c.typeId);
        src.setQuery(db(), q.sql, q.params);
        EXPECT_EQ(src.rowCount(), c.typeId < 0 ? 3 : 2);
        qv::grid::EditModel m(&src);
        const int row = m.addRow();
        m.setData(m.index(row, src.columnOf(u"GoodsName"_s)), u"橡皮"_s);
        m.setData(m.index(row, src.columnOf(u"GoodsStock"_s)), u"12"_s);
        m.setData(m.index(row, src.columnOf(u"SaleAmount"_s)), u"99"_s); // read-only: not taken
        m.setData(m.index(0, src.columnOf(u"GoodsRemark"_s)), u"改"_s);
        EXPECT_EQ(qv::goods::saveGoodsBatch(db(), m.edits(), c.typeId), c.refusal);
        EXPECT_EQ(count(), c.goods);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GoodsLib where GoodsName = '橡皮' and "
                                           u"GoodsTypeId = 1 and GoodsStock = 12 and SaleAmount is null"_s)
                          .toInt(),
                      1);
        } else {
            EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_GoodsLib where GoodsRemark = '改'"_s).toInt(), 0);
        }
    }
}

TEST_F(BatchGoods, WithoutRightL6ThePurchaseCostAndStockColumnsStayHidden)
{
    {
        qv::ui::Modal<TFBatchGoodsLib> w(nullptr);
        qv::IniFile ini(path(u"GLBatchGoods.ini"_s));
        ASSERT_TRUE(qvtest::child<qv::grid::GridView>(w.get(), "DBGE_list_grid")->saveLayout(ini, u"Sec_qvt"_s));
    }
    dm->L[6] = true;
    qv::ui::Modal<TFBatchGoodsLib> w(nullptr);
    w->SetADOSql(-1);
    auto* g = qvtest::child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    for (const char* f : {"LastPrice", "BuyNowPrice", "GoodsStock"})
        EXPECT_FALSE(g->isColumnVisible(g->model()->columnOf(QLatin1StringView(f)))) << f;
    EXPECT_TRUE(g->isColumnVisible(g->model()->columnOf(u"GoodsPrice"_s)));
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "lblCount")->text(), u"记录数：3"_s);
}

// The user types into the cell's editor and presses Enter; the other counter, the
// sqlite3 shell on the same file, then writes the goods; then the user clicks 保存(&S).
TEST_F(BatchGoods, ACellAnotherCounterChangedIsRefusedAndTheStockMovesByTheTypedDifference)
{
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 command is not installed";
    const QString refused = u"无法保存。\n\r\n\r"_s + qv::goods::kStaleGoodsText + u"\n圆珠笔（编号 %1）"_s.arg(pen);
    const struct {
        const char* what;
        QString other;                  // the other counter's statement on the pen, %1 its id
        QString field, typed;           // the pen's cell the user types into
        QString box;                    // what the user is told
        QString column;                 // then stored for the pen
        QVariant stored;
    } cases[] = {
        {"the same cell", u"update S_GoodsLib set GoodsPrice = 11 where GoodsLibId = %1;"_s, u"GoodsPrice"_s,
         u"22"_s, refused, u"GoodsPrice"_s, 11.0},
        {"another cell", u"update S_GoodsLib set GoodsPrice = 11 where GoodsLibId = %1;"_s, u"GoodsRemark"_s,
         u"on sale"_s, u"保存完成！"_s, u"GoodsPrice"_s, 11.0},
        // the user is told the stock stored, which is not the one typed
        {"a stock count with a sale of 2 between",
         u"update S_GoodsLib set GoodsStock = GoodsStock - 2, SaleAmount = SaleAmount + 2 where GoodsLibId = %1;"_s,
         u"GoodsStock"_s, u"15"_s,
         u"保存完成！\n\n其间其他用户的销售或进货已改动库存，目前库存按修改的差额保存：\n圆珠笔（编号 %1）：输入 15.00，保存为 13.00"_s
             .arg(pen),
         u"GoodsStock"_s, 13.0},
        {"a stock count with nobody between", {}, u"GoodsStock"_s, u"15"_s, u"保存完成！"_s, u"GoodsStock"_s, 15.0},
        // the typed stock is within the bound, the stock it makes with 100 taken in is not
        {"a stock count the difference carries beyond the bound",
         u"update S_GoodsLib set GoodsStock = GoodsStock + 100 where GoodsLibId = %1;"_s, u"GoodsStock"_s,
         u"999999999999"_s,
         u"无法保存。\n\r\n\r"_s + qv::money::outOfRangeText(u"圆珠笔（编号 %1）的目前库存"_s.arg(pen)),
         u"GoodsStock"_s, 110.0},
        {"a price no box can show", {}, u"GoodsPrice"_s, u"99999999999999999999"_s,
         u"无法保存。\n\r\n\r"_s + qv::money::outOfRangeText(u"零售单价"_s), u"GoodsPrice"_s, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qv::db::run(db(), u"update S_GoodsLib set GoodsPrice = 2, GoodsStock = 10, GoodsRemark = null, SaleAmount = 0"_s);
        qv::ui::Modal<TFBatchGoodsLib> w(nullptr);
        w->SetADOSql(1);
        w->show();
        auto* view = qvtest::child<QTableView>(w.get(), "DBGE_list");
        const QModelIndex at = w->editModel()->index(rowOf(w.get(), pen), w->editModel()->source()->columnOf(c.field));
        view->setCurrentIndex(at);
        view->edit(at);
        // a number cell opens a spin box, a text cell a line edit
        QWidget* editor = view->indexWidget(at);
        ASSERT_TRUE(editor);
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor))
            spin->selectAll();
        else if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->selectAll();
        QTest::keyClicks(editor, c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // the other counter writes while the edit is pending
        if (!c.other.isEmpty()) {
            ASSERT_EQ(QProcess::execute(shell, {dm->databaseFile(), c.other.arg(pen)}), 0);
        }
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(w.get(), "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{c.box});
        EXPECT_EQ(value(c.column, pen).toDouble(), c.stored.toDouble());
        const bool saved = c.box.startsWith(u"保存完成！"_s);
        EXPECT_EQ(w->editModel()->hasEdits(), !saved) << "the edits stay after a refusal";
        if (saved && c.field == u"GoodsRemark"_s) {
            EXPECT_EQ(value(c.field, pen).toString(), c.typed);
        }
        if (!saved) {
            EXPECT_TRUE(value(u"GoodsRemark"_s, pen).isNull());
            EXPECT_TRUE(w->isVisible());
        }
    }
}

} // namespace

// F2 then Return on a number cell with nothing typed changes nothing: the price and the
// stock stored with three decimals stay exact, the stock moves by nothing, and Qt says
// nothing of an editor the view no longer has. A text the cell does not take is told
// with the column named and stays in the cell to correct.
TEST_F(BatchGoods, ANumberCellOpenedAndLeftStoresNothingAndARefusedOneSaysSo)
{
    qv::db::run(db(), u"update S_GoodsLib set GoodsPrice = 12.345, GoodsStock = 7.125 where GoodsLibId = ?"_s, {pen});
    qv::ui::Modal<TFBatchGoodsLib> w(nullptr);
    w->SetADOSql(1);
    w->show();
    auto* view = qvtest::child<QTableView>(w.get(), "DBGE_list");
    auto* m = w->editModel();
    const auto at = [&](const QString& field) { return m->index(rowOf(w.get(), pen), m->source()->columnOf(field)); };
    qvtest::QtWarnings warnings;
    for (const QString& field : {u"GoodsPrice"_s, u"GoodsStock"_s}) {
        view->setCurrentIndex(at(field));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F2);
        auto* line = qobject_cast<QLineEdit*>(view->indexWidget(at(field)));
        ASSERT_TRUE(line) << field.toStdString();
        EXPECT_EQ(line->text(), field == u"GoodsPrice"_s ? u"12.345"_s : u"7.125"_s);
        QTest::keyClick(line, Qt::Key_Return);
        qvtest::pumpEvents();
    }
    EXPECT_FALSE(m->hasEdits());
    EXPECT_EQ(warnings.containing(u"does not belong to this view"_s), QStringList{});

    view->setCurrentIndex(at(u"GoodsPrice"_s));
    QTest::keyClick(view, Qt::Key_F2);
    auto* line = qobject_cast<QLineEdit*>(view->indexWidget(at(u"GoodsPrice"_s)));
    ASSERT_TRUE(line);
    QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(line, u"-1e999x"_s);
    boxes->expect();
    QTest::keyClick(line, Qt::Key_Return);
    qvtest::pumpEvents();
    EXPECT_EQ(boxes->texts(), QStringList{u"零售单价不是有效的数字！"_s});
    EXPECT_FALSE(m->hasEdits());
    line = qobject_cast<QLineEdit*>(view->indexWidget(at(u"GoodsPrice"_s)));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), u"-1e999x"_s);
    QTest::keyClick(line, Qt::Key_Escape);

    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_save")->click();
    EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
    EXPECT_DOUBLE_EQ(value(u"GoodsPrice"_s, pen).toDouble(), 12.345);
    EXPECT_DOUBLE_EQ(value(u"GoodsStock"_s, pen).toDouble(), 7.125);
}
