// The goods editor driven as the user drives it: boxes by name, scripted questions.
#include "Browser.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditGoodsLib.h"
#include "GoodsOpeners.h"
#include "GoodsRecord.h"
#include "ListFile.h"
#include "LoadedRow.h"
#include "Money.h"
#include "SecondCounter.h"
#include "GoodsOpenings.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using qv::MbResult;

namespace {

// The other counter: the goods editor there sets the retail price ("id|price").
const qvtest::CounterEditAdder kOtherGoodsPrice{"goods editor price", [](const QSqlDatabase& db, const QString& arg) {
    // The argument is cut at the bar, so "7|15" gives goods 7 and price 15. A missing part would
    // read as an empty string and convert to 0.
    const QStringList a = arg.split(u'|');
    // The row is read when the edit is loaded and written only when the returned function runs, so
    // this record may be older than the stored row by then. The shared pointer keeps it alive
    // between the two steps and lets the copyable function change it.
    auto r = std::make_shared<qv::goods::GoodsRecord>(qv::goods::loadGoods(db, a.value(0).toInt()));
    return std::function<void()>([db, r, a] {
        r->goodsPrice = a.value(1).toDouble();
        qv::goods::saveGoods(db, *r);
    });
}};

// The other counter sells of a goods ("id|quantity"): its stock goes down, its sold
// quantity up, as a sale's save moves them.
const qvtest::CounterEditAdder kOtherGoodsSale{"goods sold", [](const QSqlDatabase& db, const QString& arg) {
    // Nothing is read from the database at load time, only the argument is split. The sale
    // therefore acts on whatever stock is stored at the moment it is saved.
    const QStringList a = arg.split(u'|');
    return std::function<void()>([db, a] {
        // Both columns move relative to their stored values, and the one quantity is bound twice,
        // once for each. Selling 2 of a goods with stock 10 and nothing sold leaves 8 and 2.
        qv::db::run(db, u"update S_GoodsLib set GoodsStock = GoodsStock - ?, SaleAmount = SaleAmount + ? "
                        u"where GoodsLibId = ?"_s,
                    {a.value(1).toDouble(), a.value(1).toDouble(), a.value(0).toInt()});
    });
}};

// Fixture for the tests below. It provides two goods types, helpers that store a row, open the
// editor and type into it, and the pointer to the window under test. Message boxes are scripted
// through the inherited boxes object before the action that raises them.
class EditGoods : public qvtest::DatabaseTest {
protected:
    // The base goes first because db() reaches the database through dm, which the inserts need.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::db::run(db(), u"insert into S_GoodsType (GoodsTypeId, TypeName, PARENTID) values (1, '饮料', 0)"_s);
        // Type 2 hangs under type 1, and the goods rows stored by these tests belong to type 2.
        qv::db::run(db(), u"insert into S_GoodsType (GoodsTypeId, TypeName, PARENTID) values (2, '茶', 1)"_s);
    }
    // The window is deleted while the database is still there, and the base cleans up last.
    void TearDown() override
    {
        // The pointer is null when a test has already deleted its window, and deleting null does
        // nothing. A window left behind by a failed ASSERT is removed here.
        delete w.data();
        // The picture test installs a browser function that refers to a local list, so it must not
        // outlive that test.
        qv::setBrowser({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // A new row of type 2, shown
    void openNew(bool profitChk = false)
    {
        // The window gets no parent, so the test owns it and has to delete it before opening the
        // next one.
        w = new TFEditGoodsLib;
        // The type and the profit flag are handed over before the add starts, so that the new row
        // begins with them.
        w->setGoodsTypeId(2, profitChk);
        w->BB_addClick();
        w->show();
        // Events queued by showing the window are handled now, so that they do not interfere with
        // what the test types next.
        QCoreApplication::processEvents();
    }
    // Opens a stored goods for editing. A row without a cost raises a warning during this call, so
    // a test with such a row must script that box beforehand.
    void openExisting(int id, bool profitChk = false)
    {
        w = new TFEditGoodsLib;
        w->EditState(QString::number(id), profitChk);
        w->show();
        QCoreApplication::processEvents();
    }
    // Stores a goods with stock 10 and nothing sold, and returns its id. An empty QVariant as the
    // cost stores null, and the decimals, 2 unless given, go into IntDef1.
    int storedGoods(const QString& name, double price, const QVariant& cost, const QVariant& decimals = 2)
    {
        qv::db::run(db(),
                    u"insert into S_GoodsLib (GoodsTypeId, GoodsName, GoodsUnit, GoodsPrice, BuyNowPrice, IntDef1, "
                    u"GoodsStock, SaleAmount) values (2, ?, '盒', ?, ?, ?, 10, 0)"_s,
                    {name, price, cost, decimals});
        // Ids ascend and nothing else adds a row in between, so the highest one belongs to the row
        // just inserted.
        return qv::db::scalar(db(), u"select max(GoodsLibId) from S_GoodsLib"_s).toInt();
    }
    // Replaces the content of a box and leaves it, so the handlers for editing and for leaving the
    // box have both run when this returns. Plain setText would trigger neither.
    void type(const char* box, const QString& text)
    {
        auto* e = qvtest::child<QLineEdit>(w, box);
        e->setFocus();
        e->selectAll();
        e->insert(text); // as typed: textEdited, modified
        // An empty text means the box is to be cleared, so whatever is still selected is deleted.
        if (text.isEmpty())
            e->del();
        // Leaving the box matters: the tests read formatted numbers, derived prices and the
        // question about a duplicate number straight after this call.
        QTest::keyClick(e, Qt::Key_Tab);
    }
    // Fills what a save asks for. The default cost 6 lies under the default price 10, so a save
    // raises no question about the cost.
    void fillRequired(const QString& price = u"10"_s, const QString& cost = u"6"_s)
    {
        type("edtGoodsName", u"绿茶"_s);
        qvtest::child<QComboBox>(w, "cbUnit")->setEditText(u"盒"_s);
        type("edtGoodsPrice", price);
        type("edtBuyNowPrice", cost);
    }
    int goodsCount() const { return qv::db::scalar(db(), u"select count(*) from S_GoodsLib"_s).toInt(); }

    // The guarded pointer turns null by itself when the window is deleted, which lets tests delete
    // it early without confusing TearDown.
    QPointer<TFEditGoodsLib> w;
};

// Each case leaves exactly one required value wrong, so the text of the box shows which check
// refused. An empty price and a price of 0 have different texts.
TEST_F(EditGoods, SaveChecksRefuseWithTheirTextAndFocus)
{
    struct Case {
        const char* what;
        QString name, unit, price;
        QString text;
        const char* focus;
    };
    const Case cases[] = {
        {"no name", u""_s, u"盒"_s, u"10"_s, u"请填写产品名称！"_s, "edtGoodsName"},
        {"no unit", u"绿茶"_s, u""_s, u"10"_s, u"请填写单位！"_s, "cbUnit"},
        {"price empty", u"绿茶"_s, u"盒"_s, u""_s, u"请填写零售单价！"_s, "edtGoodsPrice"},
        {"price 0", u"绿茶"_s, u"盒"_s, u"0"_s, u"请填写零售单价。"_s, "edtGoodsPrice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openNew();
        // setText puts the values in as they are, without the handlers that run for typed text or
        // on leaving a box, so the save alone has to catch them.
        qvtest::child<QLineEdit>(w, "edtGoodsName")->setText(c.name);
        qvtest::child<QComboBox>(w, "cbUnit")->setEditText(c.unit);
        qvtest::child<QLineEdit>(w, "edtGoodsPrice")->setText(c.price);
        // Calls recorded while opening the window are dropped first, so that index 0 below is the
        // box raised by the save.
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, c.text);
        EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // The combo box is editable, so the focus may sit on its inner line edit. Either the
        // focused widget or its parent may carry the expected name.
        EXPECT_TRUE(focus->objectName() == QLatin1StringView(c.focus) ||
                    (focus->parentWidget() && focus->parentWidget()->objectName() == QLatin1StringView(c.focus)))
            << focus->objectName().toStdString();
        // Rows are not cleared between cases, so a single wrongly stored goods would also fail the
        // cases after it.
        EXPECT_EQ(goodsCount(), 0);
        EXPECT_TRUE(w->isVisible());
        delete w.data();
    }
}

// Every number box takes only a number a save may store: typed with the keys, a
// number beyond the bound is refused naming the box, the focus goes to it and nothing
// is stored, for a new goods and a stored one.
TEST_F(EditGoods, ANumberBeyondTheBoundIsRefusedNamingItsBox)
{
    const struct {
        const char* box;
        QString label;
    } boxesOf[] = {
        {"edtGoodsPrice", u"默认零售价"_s}, {"edtRealDef1", u"默认批发价"_s},   {"edtDaySale", u"默认大客户价"_s},
        {"edtLastPrice", u"进货单价"_s},    {"edtBuyNowPrice", u"成本单价"_s}, {"edtGoodsStock", u"目前库存"_s},
        {"edtRiskyStock", u"预警库存数"_s}, {"edtGoodsPoint", u"每件送积分"_s},
    };
    // This row serves all the stored cases and is put back to these values at the end of each
    // pass.
    const int id = storedGoods(u"乌龙"_s, 10, 4);
    for (const auto& b : boxesOf) {
        // The first number exceeds a signed 64-bit integer. The second fits one easily, so it is
        // refused only if the editor applies a tighter bound of its own.
        for (const QString& typed : {u"99999999999999999999"_s, u"1234567890123"_s}) {
            for (const bool isNew : {true, false}) {
                SCOPED_TRACE(std::string(b.box) + " " + typed.toStdString() + (isNew ? " new" : " stored"));
                if (isNew) {
                    // With the profit flag on, a missing cost is not asked about, so the box
                    // raised by the save can only be about the number.
                    openNew(true);
                    fillRequired();
                } else {
                    openExisting(id, true);
                }
                auto* e = qvtest::child<QLineEdit>(w, b.box);
                e->setFocus();
                // Selecting everything and sending single keys passes through the key handling of
                // the box, which the type() helper avoids by inserting the text in one go.
                QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(e, typed);
                ASSERT_EQ(e->text(), typed) << "the box takes the keys";
                QTest::keyClick(e, Qt::Key_Tab);
                // The dump is taken after the box is left and before the save, so comparing it
                // later shows that the refused save wrote nothing anywhere in the database.
                const QString before = qvtest::dumpOf(db());
                boxes->clear();
                boxes->expect();
                qvtest::child<QPushButton>(w, "BB_save")->click();
                ASSERT_EQ(boxes->calls().size(), 1u);
                EXPECT_EQ(boxes->calls()[0].text, qv::money::outOfRangeText(b.label));
                EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
                EXPECT_EQ(QApplication::focusWidget(), e);
                EXPECT_EQ(qvtest::dumpOf(db()), before);
                EXPECT_TRUE(w->isVisible());
                EXPECT_EQ(e->text(), typed) << "what was typed stays to correct";
                // corrected, it is saved
                boxes->clear();
                // A new goods raises a further question after the save and a stored one does not,
                // so any number of boxes is accepted here and only the first text is checked.
                boxes->expectAny();
                QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
                // The number 8 suits every box: as a price it stays over the cost of 6 or 4, and
                // as a cost it stays under the price of 10, so no question comes before the save.
                QTest::keyClicks(e, u"8"_s);
                qvtest::child<QPushButton>(w, "BB_save")->click();
                EXPECT_FALSE(boxes->texts().isEmpty());
                EXPECT_EQ(boxes->texts().value(0), u"保存完成！"_s);
                // Switched back so that boxes have to be announced again in the next pass.
                boxes->expectAny(false);
                delete w.data();
                // The corrected save really stores. The new goods is removed and the kept row gets
                // its old numbers back, otherwise an 8 from one pass would be the starting value
                // of the next.
                qv::db::run(db(), u"delete from S_GoodsLib where GoodsLibId <> ?"_s, {id});
                qv::db::run(db(), u"update S_GoodsLib set GoodsPrice = 10, RealDef1 = null, DaySale = null, "
                                  u"LastPrice = null, BuyNowPrice = 4, GoodsStock = 10, riskyStock = null, "
                                  u"GoodsPoint = null where GoodsLibId = ?"_s,
                            {id});
            }
        }
    }
}

// The editor's text boxes take no more than their columns hold and no control
// characters; a stored text longer than its column is shown whole and refused by the
// save under the caption of its box.
TEST_F(EditGoods, TextBoxesAreHeldToTheirColumnsAndARefusalNamesTheBox)
{
    // The limits are counted in characters, and the typed text below is built from them so that it
    // always runs over.
    const struct {
        const char* box;
        int limit;
    } held[] = {{"edtGoodsName", 255}, {"edtGoodsPY", 100}, {"edtGoodsRemark", 255}};
    openNew();
    fillRequired();
    for (const auto& h : held) {
        SCOPED_TRACE(h.box);
        // The literal keeps its embedded null because its length is known. The text has limit + 3
        // characters, one of them the null.
        type(h.box, u"甲\u0000乙"_s + QString(h.limit, u'长'));
        // The null is dropped and the rest cut at the limit. For 255 that leaves the two leading
        // characters and 253 of the filler.
        EXPECT_EQ(qvtest::child<QLineEdit>(w, h.box)->text(), u"甲乙"_s + QString(h.limit - 2, u'长'));
    }
    boxes->clear();
    boxes->expectAny();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts().value(0).toStdString(), "保存完成！");
    boxes->expectAny(false);
    EXPECT_EQ(qv::db::scalar(db(), u"select GoodsName from S_GoodsLib"_s).toString(), u"甲乙"_s + QString(253, u'长'));
    delete w.data();

    // The second half starts from a stored text one character too long, which could not be typed
    // into the box.
    const int id = storedGoods(u"乌龙"_s, 10, 4);
    // as an older version stored it, past the layer that holds writes to the lengths
    ASSERT_EQ(qvtest::writeAsOlderVersion(db(), u"update S_GoodsLib set GoodsRemark = ? where GoodsLibId = ?"_s,
                                          {QString(256, u'注'), id}),
              QString());
    openExisting(id);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsRemark")->text(), QString(256, u'注'));
    // Only the name is changed. The refusal comes from the remark that nobody touched, so the save
    // checks every text and not just the edited ones.
    type("edtGoodsName", u"新乌龙"_s);
    boxes->clear();
    boxes->expectAny();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存。\n\r\n\r字段 备注 的内容太长：最多 255 个字符，输入了 256 个字符。"_s});
    boxes->expectAny(false);
    // The old name is still stored, so the refusal stopped the whole row and not only the long
    // remark.
    EXPECT_EQ(qv::db::scalar(db(), u"select GoodsName from S_GoodsLib where GoodsLibId = ?"_s, {id}).toString(), u"乌龙"_s);
}

// A stock counted in the editor while another counter sold 2 moves by the typed
// difference, as in the batch grid, and the user is told the stock stored.
TEST_F(EditGoods, AStockCountedOverASaleMovesByTheTypedDifferenceAndSaysSo)
{
    const int id = storedGoods(u"绿茶"_s, 10, 4); // stock 10
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    // The editor is opened before the sale and therefore shows 10. This order creates the
    // conflict.
    openExisting(id, true);
    ASSERT_EQ(other.load(u"goods sold"_s, u"%1|2"_s.arg(id)), QString());
    // The sale is stored now: the stock in the database is 8 while the editor still shows 10.
    ASSERT_EQ(other.save(), QString());
    auto* stock = qvtest::child<QLineEdit>(w, "edtGoodsStock");
    stock->setFocus();
    QTest::keyClick(stock, Qt::Key_A, Qt::ControlModifier);
    // Typing 15 over the shown 10 is a difference of 5. Added to the stored 8 it gives 13, which
    // is what the message and the row must say.
    QTest::keyClicks(stock, u"15"_s);
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(boxes->texts(),
              QStringList{u"保存完成！\n\n其间其他用户的销售或进货已改动库存，目前库存按修改的差额保存：\n"
                          u"绿茶（编号 %1）：输入 15.00，保存为 13.00"_s.arg(id)});
    EXPECT_EQ(qv::db::scalar(db(), u"select GoodsStock from S_GoodsLib where GoodsLibId = ?"_s, {id}).toDouble(), 13.0);
    // The quantity sold by the other counter survives, so the editor does not write back the 0 it
    // loaded.
    EXPECT_EQ(qv::db::scalar(db(), u"select SaleAmount from S_GoodsLib where GoodsLibId = ?"_s, {id}).toDouble(), 2.0);
}

// The other counter holds the file while the editor reads its type list and lets go
// before the row is read: the editor says what it could not read and is not shown,
// never an editor with an empty type list; for a new goods neither.
TEST_F(EditGoods, AnEditorWhoseTypesCannotBeReadIsNotShown)
{
    const int id = storedGoods(u"绿茶"_s, 10, 4);
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    // The wait for a locked file is shortened because both halves of this test run into the lock
    // on purpose.
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 100); // a tenth of a second, not the program's seconds
    const QString failed = u"无法读取商品类别。\n\r\n\r"_s + qv::db::busyText();
    ASSERT_EQ(other.lockExclusive(), QString());
    // The box is announced before the window is created, since the constructor reads the types and
    // fails while the file is locked.
    boxes->expect();
    w = new TFEditGoodsLib;
    ASSERT_EQ(other.release(), QString());
    // The file is free again here and the row itself could be read. EditState must still refuse,
    // because the earlier failure left the window without types.
    EXPECT_FALSE(w->EditState(QString::number(id), true)) << "the editor would be shown without its types";
    // A single text also means that EditState does not report the same failure a second time.
    EXPECT_EQ(boxes->texts(), QStringList{failed});
    delete w.data();

    // The second half goes through the registered opener, the way other windows reach the editor.
    qv::goods::registerGoodsOpeners();
    bool shown = false;
    // If the editor were shown, openWindow would block in its own event loop. The timer still
    // fires there, notes the window and closes it, so the test fails instead of hanging.
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&shown] {
        if (QWidget* t = QApplication::activeModalWidget(); t && t->inherits("TFEditGoodsLib")) {
            shown = true;
            t->close();
        }
    });
    poll->start();
    boxes->clear();
    // This time the lock is held for the whole call and released only after it has returned.
    ASSERT_EQ(other.lockExclusive(), QString());
    boxes->expect();
    const auto r = qv::openWindow(qv::OpenGoodsEditor{.typeId = 2});
    ASSERT_EQ(other.release(), QString());
    // The timer function refers to the local flag, so the timer has to go before the test ends.
    delete poll;
    qv::clearOpeners();
    // The connection gets a waiting time of five seconds again, in milliseconds.
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 5000);
    EXPECT_FALSE(shown);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(boxes->texts(), QStringList{failed});
}

// The profit flag silences only the question about a missing cost. A cost over the retail price is
// asked about even with the flag on.
TEST_F(EditGoods, CostQuestionsFollowProfitChkAndTheRetailPrice)
{
    struct Case {
        const char* what;
        bool profitChk;
        QString cost;
        QStringList questions; // answered No: the save goes on
    };
    const Case cases[] = {
        {"no cost, warnings on", false, u""_s, {u"您没有填写成本单价，利润统计数据将不准确，返回检查吗？"_s}},
        {"no cost, ProfitChk", true, u""_s, {}},
        {"cost 12 over price 10", true, u"12"_s, {u"成本单价大于零售单价将出现负利润！返回检查吗？"_s}},
        {"cost under price", false, u"6"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Saved rows stay from case to case, so the count is compared with the one just before.
        const int before = goodsCount();
        openNew(c.profitChk);
        fillRequired(u"10"_s, c.cost);
        boxes->clear();
        // The answers are queued in the order the boxes will appear. No means not going back to
        // check, so the save continues.
        for (qsizetype i = 0; i < c.questions.size(); ++i)
            boxes->answer(MbResult::No);
        boxes->expect();                  // 保存完成！
        boxes->answer(MbResult::No);      // 继续录入新记录吗？
        qvtest::child<QPushButton>(w, "BB_save")->click();
        QStringList texts = boxes->texts();
        // Two boxes follow the cost questions: the message that the save is done and the question
        // whether to enter another goods.
        ASSERT_EQ(texts.size(), c.questions.size() + 2) << texts.join(u'|').toStdString();
        EXPECT_EQ(texts.mid(0, c.questions.size()), c.questions);
        EXPECT_EQ(texts[c.questions.size()], u"保存完成！"_s);
        EXPECT_EQ(texts.last(), u"继续录入新记录吗？"_s);
        EXPECT_EQ(goodsCount(), before + 1);
        // Answering No to entering another goods closes the window, and it reports the save as
        // accepted.
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->result(), QDialog::Accepted);
        delete w.data();
    }
}

TEST_F(EditGoods, AnsweringYesToTheCostQuestionReturnsToTheCostBox)
{
    openNew();
    fillRequired(u"10"_s, u"12"_s);
    // The answer has to be scripted before the click, because the click returns only after the
    // question has been handled.
    boxes->answer(MbResult::Yes);
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(QApplication::focusWidget(), qvtest::child<QLineEdit>(w, "edtBuyNowPrice"));
    // The cost 12 over the price 10 was entered, the user chose to go back, and so nothing may be
    // stored.
    EXPECT_EQ(goodsCount(), 0);
}

// The warning on opening does not depend on the profit flag, unlike the question about a missing
// cost when saving.
TEST_F(EditGoods, OpeningARowWithoutCostWarnsOnceWhateverProfitChkSays)
{
    for (bool profitChk : {false, true}) {
        const int id = storedGoods(u"乌龙"_s, 10, QVariant());
        boxes->clear();
        // Announced before opening, since the warning appears while the row is being loaded.
        boxes->expect();
        openExisting(id, profitChk);
        EXPECT_EQ(boxes->texts(), QStringList{u"该商品没有填写成本单价，利润统计数据将不准确！"_s}) << profitChk;
        EXPECT_FALSE(qvtest::child<QPushButton>(w, "BB_add")->isVisible());
        EXPECT_EQ(w->mode(), u"EDIT"_s);
        delete w.data();
    }
}

// The number of decimals is kept per goods and applies to all five price boxes, including those
// whose price is not stored.
TEST_F(EditGoods, PriceBoxesShowTheGoodsDecimals)
{
    struct Case {
        int decimals;
        QString price;
    };
    const Case cases[] = {{2, u"10.50"_s}, {3, u"10.500"_s}, {6, u"10.500000"_s}};
    for (const Case& c : cases) {
        const int id = storedGoods(u"乌龙"_s, 10.5, 4.25, c.decimals);
        openExisting(id);
        for (const char* name : {"edtGoodsPrice", "edtLastPrice", "edtBuyNowPrice", "edtRealDef1", "edtDaySale"})
            EXPECT_EQ(qvtest::child<QLineEdit>(w, name)->property("decimals").toInt(), c.decimals) << name;
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsPrice")->text(), c.price);
        // The cost 4.25 is padded to the decimals of the goods: with 3 decimals one zero is added,
        // with 6 there are four.
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtBuyNowPrice")->text(), u"4.25"_s + QString(c.decimals - 2, u'0'));
        delete w.data();
    }
    // the spin box reformats while shown
    openExisting(storedGoods(u"乌龙"_s, 10.5, 4.25));
    // Changing the decimals reformats the boxes at once and counts as an edit of the goods.
    qvtest::child<QSpinBox>(w, "spIntDef1")->setValue(6);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsPrice")->text(), u"10.500000"_s);
    EXPECT_TRUE(w->isModified());
}

TEST_F(EditGoods, NumbersLeftAsShownAreNeitherRoundedNorChecked)
{
    // stored with more decimals than the boxes show (2): a remark saved while the other
    // counter changed the retail price keeps their price and the cost to the last digit;
    // the price typed over theirs is refused with the goods' text
    const int id = storedGoods(u"绿茶"_s, 12.345, 3.3333);
    // Reads one column of the goods. A column name cannot be bound as a value, so it is put into
    // the text, and it comes only from the literals in this test.
    const auto stored = [&](const char* col) {
        return qv::db::scalar(db(), u"select %1 from S_GoodsLib where GoodsLibId = ?"_s.arg(QLatin1StringView(col)),
                              {id});
    };
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    const struct {
        const char* what;
        const char* box;
        QString typed;
        QString theirs;
        bool saved;
    } cases[] = {
        {"the remark only", "edtGoodsRemark", u"新茶"_s, u"15"_s, true},
        {"a price over theirs", "edtGoodsPrice", u"18"_s, u"16"_s, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openExisting(id, true);
        // The other counter saves after the editor has loaded the row, so the editor holds an
        // outdated price in both cases.
        ASSERT_EQ(other.load(u"goods editor price"_s, u"%1|%2"_s.arg(id).arg(c.theirs)), QString());
        ASSERT_EQ(other.save(), QString());
        type(c.box, c.typed);
        // Taken after the other counter's save, so a difference could only come from the save
        // below.
        const QString before = qvtest::dumpOf(db());
        boxes->clear();
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        ASSERT_EQ(boxes->calls().size(), 1u);
        // Their price stands in both cases: 15 because the untouched price is not written back,
        // and 16 because the typed 18 is refused.
        EXPECT_EQ(stored("GoodsPrice").toDouble(), c.theirs.toDouble());
        // The box shows the cost with 2 decimals as 3.33. Reading it back from the box would lose
        // the last two digits.
        EXPECT_EQ(stored("BuyNowPrice").toDouble(), 3.3333);
        if (c.saved) {
            EXPECT_EQ(boxes->calls()[0].text, u"保存完成！"_s);
            EXPECT_EQ(stored("GoodsRemark").toString(), c.typed);
        } else {
            EXPECT_TRUE(boxes->calls()[0].text.contains(qv::goods::kStaleGoodsText)) << boxes->calls()[0].text.toStdString();
            EXPECT_EQ(qvtest::dumpOf(db()), before);
            EXPECT_TRUE(w->isVisible()); // what was typed stays
        }
        delete w.data();
    }
    // more decimals shown: the untouched boxes show the stored numbers anew and a save
    // still keeps them
    openExisting(id, true);
    // With 4 decimals the box must show 3.3333 and not 3.3300, so it is filled from the stored
    // number and not from the text it showed before.
    qvtest::child<QSpinBox>(w, "spIntDef1")->setValue(4);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtBuyNowPrice")->text(), u"3.3333"_s);
    boxes->clear();
    boxes->expect();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(stored("BuyNowPrice").toDouble(), 3.3333);
    EXPECT_EQ(stored("IntDef1").toInt(), 4);
}

TEST_F(EditGoods, ANewUnitAndPlaceAreAppendedToTheirLists)
{
    // The unit list starts with two entries. No place list is written, so the save below has to
    // create that one.
    qv::saveListFile(path(u"GoodsUnit.ini"_s), {u"盒"_s, u"瓶"_s});
    openNew();
    EXPECT_EQ(qvtest::child<QComboBox>(w, "cbUnit")->count(), 2);
    fillRequired();
    qvtest::child<QComboBox>(w, "cbUnit")->setEditText(u"箱"_s);
    qvtest::child<QComboBox>(w, "cbWhere")->setEditText(u"A架"_s);
    boxes->expect();
    boxes->answer(MbResult::No);
    qvtest::child<QPushButton>(w, "BB_save")->click();
    // The new unit goes to the end and the order of the existing ones is kept.
    EXPECT_EQ(qv::loadListFile(path(u"GoodsUnit.ini"_s)), (QStringList{u"盒"_s, u"瓶"_s, u"箱"_s}));
    EXPECT_EQ(qv::loadListFile(path(u"GoodsWhere.ini"_s)), QStringList{u"A架"_s});
    EXPECT_EQ(qv::db::scalar(db(), u"select GoodsUnit from S_GoodsLib"_s).toString(), u"箱"_s);
}

TEST_F(EditGoods, LiveValuesWhileShown)
{
    openNew();
    type("edtGoodsName", u"绿茶"_s);
    // Typing a name fills the second box with the result of the same conversion function.
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsPY")->text(), TDM_ADOConn::transGB2PY(u"绿茶"_s));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(qvtest::child<QLineEdit>(w, "edtGoodsPY")->text().isEmpty());
    // the purchase price goes into a zero cost, and the stock value follows
    type("edtGoodsStock", u"1.5"_s);
    // 1.5 pieces at 2.35 make 3.525, shown rounded up as 3.53.
    type("edtLastPrice", u"2.35"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtBuyNowPrice")->text(), u"2.35"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtStockMoney")->text(), u"3.53"_s);
    // a cost already there stays
    type("edtLastPrice", u"5"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtBuyNowPrice")->text(), u"2.35"_s);
    // The stock value follows the purchase price and not the cost: 1.5 × 5 is 7.50, while the cost
    // stays at 2.35.
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtStockMoney")->text(), u"7.50"_s);
}

TEST_F(EditGoods, ADuplicateNumberIsAskedAboutWhenAdding)
{
    qv::db::run(db(), u"insert into S_GoodsLib (GoodsTypeId, GoodsNo, GoodsName) values (2, 'T-1', 'x')"_s);
    openNew();
    // The question appears when the box is left, so the answer is scripted before typing. No
    // brings the focus back to the number.
    boxes->answer(MbResult::No);
    type("edtGoodsNo", u"T-1"_s);
    EXPECT_EQ(boxes->texts(), QStringList{u"该货号已存在，是否继续？"_s});
    EXPECT_EQ(QApplication::focusWidget(), qvtest::child<QLineEdit>(w, "edtGoodsNo"));
    boxes->clear();
    type("edtGoodsNo", u"T-2"_s);
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(EditGoods, AddAskesToSaveChangesAndStartsANewRow)
{
    openNew();
    fillRequired();
    // Cancel must leave both the typed values and the database as they are.
    boxes->answer(MbResult::Cancel); // 商品资料已经被修改，保存后继续？
    qvtest::child<QPushButton>(w, "BB_add")->click();
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsName")->text(), u"绿茶"_s);
    EXPECT_EQ(goodsCount(), 0);
    // Ok saves first and then starts the new row. Only the save message follows, without the
    // question about entering another goods.
    boxes->answer(MbResult::Ok);
    boxes->expect(); // 保存完成！
    qvtest::child<QPushButton>(w, "BB_add")->click();
    EXPECT_EQ(goodsCount(), 1);
    EXPECT_TRUE(qvtest::child<QLineEdit>(w, "edtGoodsName")->text().isEmpty());
    // A new row starts with a warning stock of 1.
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtRiskyStock")->text(), u"1.00"_s);
    EXPECT_EQ(w->mode(), u"ADD"_s);
    // A new row has no stored goods yet whose sales could be shown, so the button stays off.
    EXPECT_FALSE(qvtest::child<QToolButton>(w, "SB_sale")->isEnabled());
}

TEST_F(EditGoods, ClosingAsksAboutUnsavedChanges)
{
    struct Case {
        MbResult answer;
        bool open;
        int stored;
    };
    const Case cases[] = {{MbResult::Cancel, true, 0}, {MbResult::No, false, 0}, {MbResult::Yes, false, 1}};
    for (const Case& c : cases) {
        // The table is emptied so that the expected count of each case is absolute.
        qv::db::run(db(), u"delete from S_GoodsLib"_s);
        openNew(true);
        fillRequired();
        boxes->clear();
        boxes->answer(c.answer);
        // Only Yes leads to a save, which then raises its own message.
        if (c.answer == MbResult::Yes)
            boxes->expect();
        qvtest::child<QPushButton>(w, "BB_exit")->click();
        EXPECT_EQ(boxes->texts().value(0), u"商品资料已经被修改，是否保存？"_s);
        EXPECT_EQ(w->isVisible(), c.open);
        EXPECT_EQ(goodsCount(), c.stored);
        if (!c.open) {
            // The result tells the caller whether something was stored: No closes as rejected, Yes
            // as accepted.
            EXPECT_EQ(w->result(), c.stored ? QDialog::Accepted : QDialog::Rejected);
        }
        delete w.data();
    }
}

TEST_F(EditGoods, SavingAnExistingRowFillsItsCostIntoPastSales)
{
    // The goods has 3 decimals, so that a cost of 3.456 can be entered without being rounded by
    // the box.
    const int id = storedGoods(u"乌龙"_s, 10, 0.0, 3);
    qv::db::run(db(), u"insert into S_SaleMaster (SaleNo) values ('S1')"_s);
    qv::db::run(db(), u"insert into S_SaleSlave (SaleNo, GoodsLibId, SaleSlaveMoney, SaleSlaveAmount) "
                      u"values ('S1', ?, 20, 2)"_s,
                {id});
    boxes->expect(); // no cost
    openExisting(id, true);
    type("edtBuyNowPrice", u"3.456"_s);
    boxes->expect(); // 保存完成！
    qvtest::child<QPushButton>(w, "BB_save")->click();
    EXPECT_FALSE(w->isVisible());
    // The past sale receives the cost rounded to 2 decimals, 3.46, although the box takes 3.
    EXPECT_EQ(qv::db::scalar(db(), u"select srefDef1 from S_SaleSlave"_s).toDouble(), 3.46);
    EXPECT_EQ(qv::db::scalar(db(), u"select mintDef1 from S_SaleMaster"_s).toInt(), -1);
    // The profit uses the rounded cost: 20 - 2 × 3.46 = 13.08, whereas 3.456 would give 13.088.
    // The tolerance only covers binary fractions.
    EXPECT_NEAR(qv::db::scalar(db(), u"select mrefDef1 from S_SaleMaster"_s).toDouble(), 13.08, 1e-9);
}

TEST_F(EditGoods, RightL6HidesPurchaseFigures)
{
    struct Case {
        bool l6, l8;
    };
    // The purchase button needs both rights flags off. The other checks below depend on L[6]
    // alone.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // The flags are set before the window is opened, since its boxes are enabled and masked
        // for the row as it is shown.
        dm->L[6] = c.l6;
        dm->L[8] = c.l8;
        const int id = storedGoods(u"乌龙"_s, 10, 4.5);
        openExisting(id);
        EXPECT_EQ(qvtest::child<QToolButton>(w, "SB_buy")->isVisible(), !c.l6 && !c.l8);
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsStock")->isEnabled(), !c.l6);
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtBuyNowPrice")->isEnabled(), !c.l6);
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtBuyNowPrice")->text(), c.l6 ? u"****"_s : u"4.50"_s);
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtStockMoney")->echoMode(),
                  c.l6 ? QLineEdit::Password : QLineEdit::Normal);
        // a save of a masked row keeps its purchase figures
        type("edtGoodsName", u"红茶"_s);
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
        // The cost box may hold asterisks at this point, so the save must not take the cost from
        // its text.
        EXPECT_EQ(qv::db::scalar(db(), u"select BuyNowPrice from S_GoodsLib where GoodsLibId = ?"_s, {id}).toDouble(),
                  4.5);
        delete w.data();
    }
}

TEST_F(EditGoods, TheDetailButtonHandsTheGoodsOver)
{
    const int id = storedGoods(u"乌龙"_s, 10, 4.5);
    // No goods has the id -1, so a button that opens nothing is noticed.
    int opened = -1;
    // The replacement only records the id it is given, so no real detail window is opened.
    qvtest::fakeOpening<qv::OpenSaleDetail>([&opened](QWidget*, const QVariantMap& args) {
        opened = args.value(u"goodsLibId"_s).toInt();
        return false;
    });
    openExisting(id);
    ASSERT_TRUE(qvtest::child<QToolButton>(w, "SB_sale")->isEnabled());
    qvtest::child<QToolButton>(w, "SB_sale")->click();
    EXPECT_EQ(opened, id);
    // The replacement refers to a local variable and must be gone before the test returns.
    qv::clearOpeners();
}

TEST_F(EditGoods, KeysTypedBeforeTheWindowShowedDoNotReachIt)
{
    w = new TFEditGoodsLib;
    w->setGoodsTypeId(2, false);
    w->BB_addClick();
    // The key is queued before the window is shown and delivered by the event processing below.
    // The event queue takes ownership of it.
    QCoreApplication::postEvent(qvtest::child<QLineEdit>(w, "edtGoodsNo"),
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_5, Qt::NoModifier, u"5"_s));
    w->show();
    QCoreApplication::processEvents();
    // A second pass handles what the first one queued, so the key has had its chance to arrive.
    QCoreApplication::processEvents();
    EXPECT_TRUE(qvtest::child<QLineEdit>(w, "edtGoodsNo")->text().isEmpty());
    // Keys typed after the window has appeared must get through, so the discarding has to have
    // ended.
    QTest::keyClicks(qvtest::child<QLineEdit>(w, "edtGoodsNo"), u"7"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtGoodsNo")->text(), u"7"_s);
}

TEST_F(EditGoods, PictureRules)
{
    // Twice the expected display size: 300 × 204 is shown as 150 × 102 with its proportions kept.
    // The small picture is not enlarged.
    QImage big(300, 204, QImage::Format_RGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(path(u"big.jpg"_s), "JPG"));
    QImage small(50, 40, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(path(u"small.png"_s), "PNG"));
    writeFile(u"text.jpg"_s, "not a picture");
    struct Case {
        const char* what;
        QString file;
        int height;
        QString label;
        QSize size;
    };
    const Case cases[] = {
        {"none", QString(), TFEditGoodsLib::kShortHeight, QString(), {}},
        {"tall picture", path(u"big.jpg"_s), TFEditGoodsLib::kTallHeight, u"点击图片可查看实际大小"_s, {150, 102}},
        {"small picture", path(u"small.png"_s), TFEditGoodsLib::kTallHeight, u"点击图片可查看实际大小"_s, {50, 40}},
        {"missing", path(u"gone.jpg"_s), TFEditGoodsLib::kTallHeight, u"图片文件不存在"_s, {}},
        {"text named .jpg", path(u"text.jpg"_s), TFEditGoodsLib::kTallHeight, u"不支持的图片格式"_s, {}},
    };
    openNew();
    // All cases share one window, so each also checks that the label and the picture of the
    // previous one are replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::child<QLineEdit>(w, "edtGoodsPic")->setText(c.file);
        EXPECT_EQ(w->height(), c.height);
        EXPECT_EQ(qvtest::child<QLabel>(w, "lblPic")->isVisible(), !c.file.isEmpty());
        if (!c.label.isEmpty()) {
            EXPECT_EQ(qvtest::child<QLabel>(w, "lblPic")->text(), c.label);
        }
        // A default QSize is invalid and marks the cases in which no picture may be shown.
        if (c.size.isValid()) {
            EXPECT_EQ(qvtest::child<QLabel>(w, "imgPic")->pixmap().size(), c.size);
        } else {
            EXPECT_TRUE(qvtest::child<QLabel>(w, "imgPic")->pixmap().isNull());
        }
    }
}

TEST_F(EditGoods, AClickOnThePictureOpensOnlyAPictureThatIsNoProgram)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::green);
    ASSERT_TRUE(img.save(path(u"a.jpg"_s), "JPG"));
    writeFile(u"fake.jpg"_s, "#!/bin/sh\necho hi\n");
    // The content is a real picture here and only the file name speaks against opening it.
    ASSERT_TRUE(img.save(path(u"pic.desktop"_s), "PNG"));
    ASSERT_TRUE(img.save(path(u"exe.jpg"_s), "JPG"));
    // The reverse case: name and content are those of a picture, but the file may be executed.
    QFile(path(u"exe.jpg"_s)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    struct Case {
        const char* what;
        QString file;
        bool opens;
    };
    const Case cases[] = {
        {"a JPEG", path(u"a.jpg"_s), true},
        {"a missing file", path(u"none.jpg"_s), false},
        {"text named .jpg", path(u"fake.jpg"_s), false},
        {"an executable", path(u"exe.jpg"_s), false},
        {"a .desktop file", path(u"pic.desktop"_s), false},
    };
    QList<QUrl> opened;
    // Opening is recorded instead of carried out, so a click starts no outside program. TearDown
    // removes the function again.
    qv::setBrowser([&opened](const QUrl& u) {
        opened.append(u);
        return true;
    });
    openNew();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        qvtest::child<QLineEdit>(w, "edtGoodsPic")->setText(c.file);
        QTest::mouseClick(qvtest::child<QLabel>(w, "imgPic"), Qt::LeftButton);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
}

TEST_F(EditGoods, OpenerReportsTheSave)
{
    qv::goods::registerGoodsOpeners();
    const int id = storedGoods(u"乌龙"_s, 10, 4.5);
    // openWindow blocks until the editor is closed, so the editing is queued beforehand and runs
    // inside the editor's own event loop.
    QTimer::singleShot(0, [] {
        auto* e = qobject_cast<TFEditGoodsLib*>(QApplication::activeModalWidget());
        ASSERT_TRUE(e);
        qvtest::child<QLineEdit>(e, "edtGoodsName")->setText(u"红茶"_s);
        // setText clears the modified mark and does not report an edit. Both are added by hand so
        // that the editor takes the name as typed.
        qvtest::child<QLineEdit>(e, "edtGoodsName")->setModified(true);
        emit qvtest::child<QLineEdit>(e, "edtGoodsName")->textEdited(u"红茶"_s);
        qvtest::child<QPushButton>(e, "BB_save")->click();
    });
    boxes->expect();
    const auto r = qv::openWindow(qv::OpenGoodsEditor{.goodsLibId = id}, nullptr);
    // The opener passes back both that something was saved and which goods it was, so the calling
    // window can react.
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(r.goodsLibId, id);
    qv::clearOpeners();
}

} // namespace
