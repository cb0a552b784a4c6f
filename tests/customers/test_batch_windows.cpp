// The batch edit (TFBatchEdit) and the batch birthdays (TFBatchBirth), driven by
// object name with scripted boxes and input-box answers, and their opening from
// the maintenance window.
#include "BatchBirth.h"
#include "BatchBirthRules.h"
#include "BatchEdit.h"
#include "CalendarServices.h"
#include "Clock.h"
#include "CustomerGrid.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "GridEdit.h"
#include "GridKit.h"
#include "InputBox.h"
#include "InstallCalendar.h"
#include "ManPerson.h"
#include "ModalScript.h"
#include "Money.h"
#include "SecondCounter.h"
#include "../fixtures/CustomerGenerator.h"

#include <QAction>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QAbstractSpinBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The other counter: its customer editor sets the mobile number ("id|number").
const qvtest::CounterEditAdder kOtherMobile{"customer editor mobile", [](const QSqlDatabase& db, const QString& arg) {
    const QStringList a = arg.split(u'|');
    // The record is loaded at once and kept until the returned function runs, so the later save
    // starts from the state of the load, as an editor left open would. The shared pointer lets the
    // function change the record, which a captured copy in a non-mutable lambda would not allow.
    auto r = std::make_shared<qv::customers::CustomerRecord>(qv::customers::loadCustomer(db, a.value(0).toInt()));
    return std::function<void()>([db, r, a] {
        r->mobileNo = a.value(1);
        qv::customers::saveCustomer(db, *r);
    });
}};

// Each test adds customers, opens one of the two windows with openEdit or openBirth, and works on
// it through its edit model, its cell editors or its buttons. Message boxes are announced on boxes
// before the step that raises them, and the results are read back from the database with value,
// snapshot and events. The windows work on the same connection as the checks, so a plain statement
// on db() can play a change made elsewhere while edits are pending.
class BatchWindowsTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::sched::installCalendarServices();
        // The clock stands at 2025-01-10, so the next occurrence of a birthday, and with it each
        // expected event date, stays the same whenever the tests run.
        qv::Clock::setFixed(QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
    }
    void TearDown() override
    {
        // The windows go before the base fixture is torn down, since their models read from its
        // database. Deleting is harmless if a test has already deleted its window, because the
        // QPointer is null then.
        delete edit.data();
        delete birth.data();
        // The responder a test installs captures that test's local variables by reference, so it
        // must not stay in place for the next test.
        qv::clearInputBoxResponder();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int add(const QVariantMap& v)
    {
        QVariantMap m = v;
        // Every customer lands in node 1, whatever the caller passed for it.
        m.insert(u"nodeId"_s, 1);
        return qvfixture::insertCustomer(db(), m);
    }
    QVariant value(int id, const QString& column) const
    {
        // The column name becomes part of the statement, while the id is bound.
        return qv::db::scalar(db(), u"select "_s + column + u" from S_CustomInfo where CustomId = ?"_s, {id});
    }
    QString date(int id, const QString& column) const { return value(id, column).toString().left(10); }
    // every column of every customer, to see what a window wrote
    QString snapshot() const
    {
        // The fixed order makes two snapshots comparable as plain text. Nulls come out as empty
        // strings, so a change from null to an empty text would not show.
        QSqlQuery q = qv::db::run(db(), u"select * from S_CustomInfo order by CustomId"_s);
        QStringList out;
        while (q.next())
            for (int c = 0; c < q.record().count(); ++c)
                out.append(q.value(c).toString());
        return out.join(u'|');
    }
    QStringList events() const
    {
        // Only the birthday events are listed, sorted by the customer's number and not by its
        // text.
        QSqlQuery q = qv::db::run(db(), u"select UserField1, StartTime from Events where UserField0 = '2' "
                                        "order by cast(UserField1 as integer)"_s);
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString() + u' ' + q.value(1).toString());
        return out;
    }
    TFBatchEdit* openEdit()
    {
        // The pointer is simply overwritten, so a test that opens the window a second time has to
        // delete the first one before. The empty filter lists all customers.
        edit = new TFBatchEdit(nullptr);
        edit->SetAdoSql(qv::customers::CustomerFilter{}, qv::customers::loadDirectories(db()));
        return edit;
    }
    TFBatchBirth* openBirth()
    {
        birth = new TFBatchBirth(nullptr);
        // This call already runs the opening's fills and may show a box, so a test that expects
        // one must announce it before calling openBirth.
        birth->setBirthSql(qv::customers::CustomerFilter{}, qv::customers::loadDirectories(db()));
        return birth;
    }
    // the cell of a customer and field in a window's edit model
    static QModelIndex cell(qv::grid::EditModel* m, int customId, const QString& field)
    {
        // The row is looked up by customer id, which stays right when a reload moves rows. The
        // index itself is an ordinary one and should be fetched again after a reload.
        return m->index(m->source()->findRow(customId), m->source()->columnOf(field));
    }
    // opens the cell's editor in the view
    template <class Editor>
    static Editor* openEditor(qv::grid::GridView* grid, const QModelIndex& index)
    {
        // The cell is made current before it is edited, as a user would do it. The cast gives null
        // when no editor opened or when it is of another kind, so callers check the result before
        // using it.
        grid->view()->setCurrentIndex(index);
        grid->view()->edit(index);
        return qobject_cast<Editor*>(grid->view()->indexWidget(index));
    }

    // A QPointer turns null once its window is destroyed, which makes the deletes in the tests and
    // in TearDown compatible.
    QPointer<TFBatchEdit> edit;
    QPointer<TFBatchBirth> birth;
};

// ------------------------------------------------------------ TFBatchEdit

TEST_F(BatchWindowsTest, BatchEditPriceKindIsAPickOfTwoAndSavesZeroOrOne)
{
    // One customer starts with price kind 0 and one with 1, so both captions can be read and a
    // change of the first can be told from the second.
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"MyInt1"_s, 0}, {u"curDate"_s, u"2020-05-06 00:00:00"_s},
                       {u"CustomBirth"_s, u"1980-01-02 00:00:00"_s}});
    const int b = add({{u"CustomName"_s, u"李四"_s}, {u"MyInt1"_s, 1}});
    openEdit();
    EXPECT_EQ(edit->windowTitle(), u"批量修改客户资料"_s);
    EXPECT_EQ(edit->editModel()->columnCount(), 45); // the columns as listed, in order
    EXPECT_EQ(qvtest::child<QLabel>(edit, "lblCount")->text(), u"记录数：2"_s);
    qv::grid::EditModel* m = edit->editModel();
    EXPECT_EQ(cell(m, a, u"MyInt1"_s).data().toString(), u"零售价"_s);
    EXPECT_EQ(cell(m, b, u"MyInt1"_s).data().toString(), u"批发价"_s);
    // the read-only dates
    for (const char* f : {"curDate", "AlarmDate", "endDate", "CustomBirth"})
        EXPECT_FALSE(cell(m, a, QLatin1StringView(f)).flags() & Qt::ItemIsEditable) << f;
    // The counterpart to the loop above: the start date is a date too, yet it can be edited.
    EXPECT_TRUE(cell(m, a, u"beginDate"_s).flags() & Qt::ItemIsEditable);

    edit->show();
    auto* pick = openEditor<QComboBox>(edit->grid(), cell(m, a, u"MyInt1"_s));
    ASSERT_TRUE(pick);
    ASSERT_EQ(pick->count(), 2);
    EXPECT_EQ(pick->itemText(0), u"零售价"_s);
    EXPECT_EQ(pick->itemText(1), u"批发价"_s);
    // The pick stays open without Enter or Tab, and the choice must still be in the table after
    // the save.
    pick->setCurrentIndex(1);
    // This edit goes straight to the model, past the editors, so the save has pending cells in two
    // different rows.
    m->setData(cell(m, b, u"CustomMemo"_s), u"改过"_s);
    EXPECT_EQ(m->data(cell(m, b, u"CustomMemo"_s)).toString(), u"改过"_s);
    qvtest::shot(edit, "batch-edit-pending");

    // The box has to be announced before the click, because the click returns only after the box
    // has been answered.
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
    EXPECT_EQ(value(a, u"MyInt1"_s).toInt(), 1);
    EXPECT_EQ(value(b, u"MyInt1"_s).toInt(), 1);
    EXPECT_EQ(value(b, u"CustomMemo"_s).toString(), u"改过"_s);
    // The read-only dates of the edited row come through the save unchanged.
    EXPECT_EQ(date(a, u"curDate"_s), u"2020-05-06"_s);
    EXPECT_EQ(date(a, u"CustomBirth"_s), u"1980-01-02"_s);
}

TEST_F(BatchWindowsTest, BatchEditClosedAfterEditsStoresNothing)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}});
    // The whole table is compared, so a write to any column or customer would be noticed, not just
    // one to the edited cells.
    const QString before = snapshot();
    openEdit();
    qv::grid::EditModel* m = edit->editModel();
    m->setData(cell(m, a, u"CustomName"_s), u"张三丰"_s);
    m->setData(cell(m, a, u"CustomMemo"_s), u"备注"_s);
    // QDialog::Rejected is 0, so the start value of -1 separates a rejected dialog from one that
    // did not finish at all.
    int result = -1;
    QObject::connect(edit, &QDialog::finished, [&](int r) { result = r; });
    qvtest::child<QPushButton>(edit, "BB_close")->click(); // no question
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(BatchWindowsTest, BatchEditKeepsPointsASaleAddedWhileAMemoEditWasPending)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"NowPoint"_s, 10.0}, {u"totalPoint"_s, 10.0}});
    openEdit();
    qv::grid::EditModel* m = edit->editModel();
    // The grid shows points with two decimals, whatever the stored number looks like.
    EXPECT_EQ(cell(m, a, u"NowPoint"_s).data().toString(), u"10.00"_s);
    m->setData(cell(m, a, u"CustomMemo"_s), u"老顾客"_s);
    // a sale on another counter adds points meanwhile
    qv::db::run(db(), u"update S_CustomInfo set NowPoint = NowPoint + 5, totalPoint = totalPoint + 5 "
                      "where CustomId = ?"_s, {a});
    // The save goes through although the row has changed since it was read, because the sale
    // touched only cells that the user did not edit.
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
    EXPECT_EQ(value(a, u"CustomMemo"_s).toString(), u"老顾客"_s);
    // 10 from the start plus the sale's 5. Writing back the points the grid had read would lose
    // the 5.
    EXPECT_DOUBLE_EQ(value(a, u"NowPoint"_s).toDouble(), 15.0);
    EXPECT_DOUBLE_EQ(value(a, u"totalPoint"_s).toDouble(), 15.0);
}

TEST_F(BatchWindowsTest, BatchEditTooLongNameIsRefusedAndTheEditsStay)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"CustomMemo"_s, u"旧"_s}});
    const QString before = snapshot();
    openEdit();
    qv::grid::EditModel* m = edit->editModel();
    m->setData(cell(m, a, u"CustomMemo"_s), u"新"_s);
    // Setting the text on the model goes around the editor, which would cut it at 40 characters.
    // This way the check made by the save is the one under test.
    m->setData(cell(m, a, u"CustomName"_s), QString(41, u'名'));
    edit->show();
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"无法保存。\n\r\n\r"_s));
    EXPECT_TRUE(boxes->calls()[0].text.contains(u"字段 姓名 的内容太长"_s)) << boxes->calls()[0].text.toStdString();
    // The memo was valid but is not stored either: one refused cell holds back the whole save.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(edit->isVisible());
    // The edits stay pending, so the user can shorten the name and save again.
    EXPECT_TRUE(m->hasEdits());
}

// A text cell's editor takes no more than its column holds and no control characters,
// typed or committed by the input method, in both batch grids.
TEST_F(BatchWindowsTest, TextCellsAreHeldToTheirColumns)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"CustomMemo"_s, u"旧"_s}});
    openEdit();
    edit->show();
    qv::grid::EditModel* m = edit->editModel();
    // The limits are those of the two columns. Two different ones show that the editor takes its
    // limit from the column and not from a common value.
    for (const auto& [field, limit] : {std::pair{u"CustomName"_s, 40}, std::pair{u"CustomCompany"_s, 250}}) {
        SCOPED_TRACE(field.toStdString());
        auto* box = openEditor<QLineEdit>(edit->grid(), cell(m, a, field));
        ASSERT_TRUE(box);
        box->setFocus();
        // With everything selected the committed text replaces the old name instead of being added
        // to it.
        box->selectAll();
        QInputMethodEvent commit;
        // For the name this is 43 characters: two characters with a null character between them,
        // then 40 more. Without the null 42 are left, and the cut at 40 leaves the two and 38 of
        // the filler, which is why limit - 2 is expected below.
        commit.setCommitString(u"名\u0000字"_s + QString(limit, u'长'));
        QApplication::sendEvent(box, &commit);
        EXPECT_EQ(box->text(), u"名字"_s + QString(limit - 2, u'长'));
        QTest::keyClick(box, Qt::Key_Return);
    }
    // Boxes of any text are let through for this one click, since the test is about the stored
    // text and not about the messages.
    boxes->expectAny();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    boxes->expectAny(false);
    EXPECT_EQ(value(a, u"CustomName"_s).toString(), u"名字"_s + QString(38, u'长'));
}

TEST_F(BatchWindowsTest, BatchEditACellAnotherCounterChangedRefusesTheSaveAndNamesTheRow)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"mobileNo"_s, u"13900000001"_s}});
    const int b = add({{u"CustomName"_s, u"李四"_s}, {u"mobileNo"_s, u"13900000002"_s}});
    openEdit();
    edit->show();
    qv::grid::EditModel* m = edit->editModel();
    // Three cells in two rows are pending, and only one of them, the number of the second
    // customer, will clash with the other counter.
    m->setData(cell(m, a, u"mobileNo"_s), u"13911111111"_s);
    m->setData(cell(m, b, u"mobileNo"_s), u"13922222222"_s);
    m->setData(cell(m, a, u"CustomMemo"_s), u"老顾客"_s);
    // the other counter changes 李四's number while the edits are pending
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    // The other counter loads the customer here and writes it in the next step. An empty string as
    // the answer means that the step had no error.
    ASSERT_EQ(other.load(u"customer editor mobile"_s, u"%1|13933333333"_s.arg(b)), QString());
    ASSERT_EQ(other.save(), QString());
    // Taken after the other counter's save, so its new number belongs to the state that must
    // survive.
    const QString before = snapshot();
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    // The conflicting customer is named with name and number on a line of its own. The first
    // customer had no conflict and is not mentioned.
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存。\n\r\n\r"_s + qv::customers::kStaleCustomerText +
                                          u"\n李四（编号 %1）"_s.arg(b)});
    EXPECT_EQ(snapshot(), before); // nothing written, 张三's cells neither
    EXPECT_EQ(value(b, u"mobileNo"_s).toString(), u"13933333333"_s);
    EXPECT_TRUE(edit->isVisible());
    // Window and edits are kept, so nothing typed is lost by the refusal.
    EXPECT_TRUE(m->hasEdits());
}

TEST_F(BatchWindowsTest, BatchEditRefusesAFeeNoBoxCanShowAndKeepsTheEdits)
{
    // typed into the cell's editor with Enter, then 保存(&S): the column named, nothing written
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"fee"_s, 5}});
    const QString before = snapshot();
    openEdit();
    edit->show();
    qv::grid::EditModel* m = edit->editModel();
    auto* box = openEditor<QLineEdit>(edit->grid(), cell(m, a, u"fee"_s));
    ASSERT_TRUE(box);
    box->selectAll();
    QTest::keyClicks(box, u"99999999999999999999"_s);
    // Enter takes the number without a box, because it is a valid number as such. The range is
    // checked when saving, so the box is announced only after this key.
    QTest::keyClick(box, Qt::Key_Return);
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    // The 20 nines are about 1e20, far beyond the limit of 1000000000000 that the message quotes.
    EXPECT_EQ(boxes->texts(), QStringList{u"无法保存。\n\r\n\r费用超出范围，不能保存（绝对值最大 1000000000000）！"_s});
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(m->hasEdits());
}

// Walking through cells with Tab while another cell is typed records no edit for the
// cells left as they were: the fee stored with three decimals stays exact, and a fee
// the other counter changed meanwhile does not refuse the save of the memo.
TEST_F(BatchWindowsTest, BatchEditCellsTabbedThroughStayExact)
{
    // Both numbers have three decimals where the grid shows two, so a cell rewritten from its
    // displayed text would lose the last digit and be caught.
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"fee"_s, 12.345}, {u"NowPoint"_s, 7.125},
                       {u"beginDate"_s, u"2020-01-01 00:00:00"_s}});
    openEdit();
    edit->show();
    qv::grid::EditModel* m = edit->editModel();
    QTableView* view = edit->grid()->view();
    // The variable first holds the editor of the points and is reused for the memo's editor
    // further down.
    auto* memo = openEditor<QLineEdit>(edit->grid(), cell(m, a, u"NowPoint"_s));
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->text(), u"7.125"_s); // the number whole
    view->setCurrentIndex(cell(m, a, u"CustomMemo"_s));
    // The editor of the new current cell opens without a call to edit, once the pending events
    // have run.
    QCoreApplication::processEvents();
    memo = qobject_cast<QLineEdit*>(view->indexWidget(cell(m, a, u"CustomMemo"_s)));
    ASSERT_TRUE(memo);
    QTest::keyClicks(memo, u"vip"_s);
    // on through 最后交流日期, 入会开始日期, 入会结束日期, 费用 to 客户生日
    for (int i = 0; i < 5; ++i) {
        // Each Tab closes one editor and moves on, so the key has to go to whatever widget has the
        // focus now. An editor pointer from the turn before may be gone.
        QWidget* at = QApplication::focusWidget();
        ASSERT_TRUE(at);
        QTest::keyClick(at, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    // Five steps end on the solar birthday, so Tab also stops at cells that cannot be edited here.
    EXPECT_EQ(view->currentIndex(), cell(m, a, u"CustomBirth"_s));
    const qv::grid::GridEdits e = m->edits();
    ASSERT_EQ(e.changed.size(), 1);
    // The cells passed through had their editors opened and closed but left no entry. Just the
    // typed memo will be written and compared with the database.
    EXPECT_EQ(e.changed.front().fields.keys(), QStringList{u"CustomMemo"_s});
    qv::db::run(db(), u"update S_CustomInfo set fee = 20 where CustomId = ?"_s, {a}); // the other counter
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(value(a, u"CustomMemo"_s).toString(), u"vip"_s);
    // The other counter's 20 stands. An edit recorded for the fee would have refused the save or
    // overwritten this value.
    EXPECT_DOUBLE_EQ(value(a, u"fee"_s).toDouble(), 20);
    EXPECT_DOUBLE_EQ(value(a, u"NowPoint"_s).toDouble(), 7.125);
}

// A cell that does not take the typed text says so with the column named, however it
// is left, keeps the text in its editor to correct, and a save meanwhile stores nothing.
TEST_F(BatchWindowsTest, BatchEditCellsTellWhatTheyDoNotTake)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"fee"_s, 5}, {u"NowPoint"_s, 3},
                       {u"beginDate"_s, u"2020-01-01 00:00:00"_s}});
    const int b = add({{u"CustomName"_s, u"李四"_s}});
    const QString before = snapshot();
    // One row per way of leaving a cell with a text it does not take: what is typed where, how the
    // cell is left and which box must come.
    struct Refused {
        const char* field;
        QString typed;
        Qt::Key leave; // Key_unknown: a click on another row, Key_S: 保存(&S)
        QString box;
    };
    // The last case differs from the others: 1e20 is a number, so the cell takes it and the
    // refusal comes from the save with the range message.
    const Refused cases[] = {
        {"beginDate", u"2020-02-30"_s, Qt::Key_Tab, u"入会开始日期不是有效的日期，请重新输入。"_s},
        {"beginDate", u"2020-02-30"_s, Qt::Key_unknown, u"入会开始日期不是有效的日期，请重新输入。"_s},
        {"NowPoint", u"-1e999x"_s, Qt::Key_unknown, u"当前积分不是有效的数字！"_s},
        {"fee", u"-1e999x"_s, Qt::Key_Return, u"费用不是有效的数字！"_s},
        {"fee", u"12,5"_s, Qt::Key_S, u"费用不是有效的数字！"_s},
        {"fee", u"1e20"_s, Qt::Key_S, u"无法保存。\n\r\n\r"_s + qv::money::outOfRangeText(u"费用"_s)},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed.toStdString());
        // openEdit replaces the pointer only, so the window of the case before has to be deleted
        // here.
        delete edit.data();
        boxes->clear();
        openEdit();
        edit->show();
        qv::grid::EditModel* m = edit->editModel();
        QTableView* view = edit->grid()->view();
        // A persistent index keeps pointing at this cell while the model changes, so it can still
        // be used after the box.
        const QPersistentModelIndex at = cell(m, a, QLatin1StringView(c.field));
        auto* line = openEditor<QLineEdit>(edit->grid(), at);
        ASSERT_TRUE(line);
        // Selecting all first makes the typed text replace the old value.
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(line, c.typed);
        boxes->expect();
        if (c.leave == Qt::Key_unknown) {
            // The click goes to the other customer's row, so the current cell would change if the
            // refusal did not hold it.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell(m, b, u"CustomName"_s)).center());
        } else if (c.leave == Qt::Key_S) {
            // The save has to take the open cell first, and its refusal must stop the save before
            // anything is stored.
            qvtest::child<QPushButton>(edit, "BB_save")->click(); // the editor still open
        } else {
            QTest::keyClick(line, c.leave);
        }
        // The return to the cell may still be waiting in the event queue, so the queue is worked
        // off before the checks.
        qvtest::pumpEvents();
        EXPECT_EQ(boxes->texts(), QStringList{c.box});
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(edit->isVisible());
        if (c.typed == u"1e20"_s) { // taken as typed, never 120; the save refuses it
            EXPECT_DOUBLE_EQ(m->currentValue(at.row(), u"fee"_s).toDouble(), 1e20);
            // This value is a pending edit in the model, so the checks below, which expect none
            // and a reopened editor, do not apply.
            continue;
        }
        // A refused text does not become an edit. It lives only in the reopened editor, where the
        // user can correct it.
        EXPECT_FALSE(m->hasEdits());
        EXPECT_EQ(view->currentIndex(), QModelIndex(at));
        auto* again = qobject_cast<QLineEdit*>(view->indexWidget(at));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text(), c.typed);
    }
}

TEST_F(BatchWindowsTest, BatchEditL14HidesThePhoneColumnsOverTheLayoutAndL2OnlyLooks)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}, {u"mobileNo"_s, u"13800000001"_s}});
    // The field is marked as not shown but has a caption, so the checks below can tell which of
    // the two settings the batch edit follows.
    qv::db::run(db(), u"update S_MyField set MyFieldShow = ?, IsShow = 0 where MyFieldName = 'MyField3'"_s, {u"车型"_s});
    openEdit();
    // The stored layout is made the opposite of what is expected later: phone columns visible, the
    // name hidden. The second opening can then not pass by merely repeating the layout.
    for (const char* f : {"mobileNo", "ContactTel"})
        edit->grid()->setColumnVisible(edit->editModel()->source()->columnOf(QLatin1StringView(f)), true);
    edit->grid()->setColumnVisible(edit->editModel()->source()->columnOf(u"CustomName"_s), false);
    ASSERT_TRUE(qv::customers::saveCustomerLayout(*edit->grid()));
    // The first window is closed before the switches are set, so the second one reads both the
    // layout and the switches afresh.
    delete edit.data();

    dm->L[14] = true;
    dm->L[2] = true;
    openEdit();
    auto* src = edit->editModel()->source();
    // Columns are looked up by field name, so the checks do not depend on their order.
    const auto visible = [&](const QString& f) { return edit->grid()->isColumnVisible(src->columnOf(f)); };
    EXPECT_FALSE(visible(u"mobileNo"_s));
    EXPECT_FALSE(visible(u"ContactTel"_s));
    EXPECT_TRUE(visible(u"CustomName"_s)); // every other column shown after the layout
    EXPECT_TRUE(visible(u"MyField3"_s));   // the caption of S_MyField, not its visibility
    EXPECT_EQ(src->headerData(src->columnOf(u"MyField3"_s), Qt::Horizontal).toString(), u"车型"_s);
    // L2: nothing editable, no save
    qv::grid::EditModel* m = edit->editModel();
    EXPECT_FALSE(cell(m, a, u"CustomName"_s).flags() & Qt::ItemIsEditable);
    // The model itself refuses the value, so a change cannot get in past the missing edit flag
    // either.
    EXPECT_FALSE(m->setData(cell(m, a, u"CustomName"_s), u"改"_s));
    EXPECT_FALSE(qvtest::child<QPushButton>(edit, "BB_save")->isEnabled());
}

// Customers saved by another window show in the open batch edit without losing what
// the user is typing: once the typed cell is taken, a changed customer shows on its row,
// an added one is listed, and the pending cells stay on their customers.
TEST_F(BatchWindowsTest, BatchEditFollowsCustomersSavedElsewhereKeepingWhatIsTyped)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}});
    const int b = add({{u"CustomName"_s, u"李四"_s}});
    openEdit();
    edit->show();
    qv::grid::EditModel* m = edit->editModel();
    // This cell is already pending while the next one is still being typed. The reload has to keep
    // both kinds of input.
    m->setData(cell(m, b, u"CustomMemo"_s), u"待存"_s);
    auto* typing = openEditor<QLineEdit>(edit->grid(), cell(m, a, u"CustomMemo"_s));
    ASSERT_TRUE(typing);
    QTest::keyClicks(typing, u"vip"_s);

    // One write changes a listed customer and the next adds a new one, so the refresh has to deal
    // with changed and with additional rows.
    qvtest::writeElsewhere(db(), {u"update S_CustomInfo set CustomName = '李四光' where CustomId = ?"_s}, {b});
    qvtest::writeElsewhere(db(), {u"insert into S_CustomInfo (nodeId, CustomName) values (1, '王五')"_s});
    // not while the cell is being typed
    EXPECT_EQ(m->rowCount(), 2);
    // The same editor object must still be open: a reload during typing would have destroyed it
    // together with its text.
    ASSERT_EQ(edit->grid()->view()->indexWidget(cell(m, a, u"CustomMemo"_s)), typing);
    EXPECT_EQ(typing->text(), u"vip"_s);

    // Taking the cell is what releases the postponed refresh, which then runs from the event
    // queue.
    QTest::keyClick(typing, Qt::Key_Return); // the cell taken
    qvtest::pumpEvents();
    EXPECT_EQ(m->rowCount(), 3);
    EXPECT_EQ(qvtest::child<QLabel>(edit, "lblCount")->text(), u"记录数：3"_s);
    // The cursor is checked by customer and not by row number, since a reload may move rows.
    EXPECT_EQ(m->source()->value(edit->grid()->currentRow(), u"CustomId"_s).toInt(), a);
    EXPECT_EQ(cell(m, b, u"CustomName"_s).data().toString(), u"李四光"_s);
    EXPECT_EQ(cell(m, a, u"CustomMemo"_s).data().toString(), u"vip"_s);
    // The pending memo lies over the reloaded row, beside the new name that came from the
    // database.
    EXPECT_EQ(cell(m, b, u"CustomMemo"_s).data().toString(), u"待存"_s);
    qvtest::shot(edit, "batch-edit-followed");
    // a change with no cell typed shows at once, in place
    qvtest::writeElsewhere(db(), {u"update S_CustomInfo set CustomPosition = '经理' where CustomId = ?"_s}, {b});
    // No events are pumped between the write and this check, so the grid must have been refreshed
    // by the time the write returned.
    EXPECT_EQ(cell(m, b, u"CustomPosition"_s).data().toString(), u"经理"_s);
    boxes->expect();
    qvtest::child<QPushButton>(edit, "BB_save")->click();
    EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
    EXPECT_EQ(value(a, u"CustomMemo"_s).toString(), u"vip"_s);
    EXPECT_EQ(value(b, u"CustomMemo"_s).toString(), u"待存"_s);
    // The name changed elsewhere survives the save because only the memo of that row was edited.
    EXPECT_EQ(value(b, u"CustomName"_s).toString(), u"李四光"_s);
}

TEST_F(BatchWindowsTest, MaintenanceWindowOpensTheBatchEditOnItsFilterAndReloadsAfterASave)
{
    const int a = add({{u"CustomName"_s, u"张三"_s}});
    QPointer<TFManPerson> man = new TFManPerson(nullptr);
    // The handler is registered before the action is triggered, because the trigger does not
    // return until the modal window has ended.
    qvtest::whenModal<TFBatchEdit>([&](TFBatchEdit* w) {
        EXPECT_EQ(w->editModel()->rowCount(), 1);
        w->editModel()->setData(cell(w->editModel(), a, u"CustomName"_s), u"张三丰"_s);
        boxes->expect();
        qvtest::child<QPushButton>(w, "BB_save")->click();
    });
    qvtest::child<QAction>(man, "N_batchEdit")->trigger();
    // The maintenance window's own model shows the new name without a reload by the test.
    EXPECT_EQ(man->model()->value(man->model()->findRow(a), u"CustomName"_s).toString(), u"张三丰"_s);
    delete man.data();
}

// ------------------------------------------------------------ TFBatchBirth

TEST_F(BatchWindowsTest, BatchBirthOpeningWritesOnlyTheFillsAndClosingKeepsThem)
{
    // The four customers cover a number that can be filled from, one of a wrong length, one that
    // contradicts the stored birthday, and a customer who already has a reminder and must not be
    // listed.
    const int id15 = add({{u"CustomName"_s, u"甲"_s}, {u"PersonId"_s, u"110105850315001"_s}});
    const int id16 = add({{u"CustomName"_s, u"乙"_s}, {u"PersonId"_s, u"1101051985031500"_s}});
    const int differs = add({{u"CustomName"_s, u"丙"_s}, {u"PersonId"_s, u"11010519850315001X"_s},
                             {u"CustomBirth"_s, u"1990-01-01 00:00:00"_s}});
    const int reminded = add({{u"CustomName"_s, u"丁"_s}, {u"CustomBirth"_s, u"1970-06-01 00:00:00"_s},
                              {u"userDefField5"_s, u"公历提醒"_s}});
    // This event belongs to the customer outside the list. Neither opening nor closing the window
    // may touch it.
    qv::calendar::replaceReminder(db(),
                                  qv::customers::birthdayEvent(reminded, u"丁"_s, u"公历提醒"_s,
                                                               QDateTime(QDate(1970, 6, 1), QTime()), {},
                                                               qv::Clock::today()),
                                  qv::Clock::today());
    const QStringList eventsBefore = events();
    openBirth(); // no box: the 16 characters are passed over silently
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(birth->windowTitle(), u"批量修改生日"_s);
    EXPECT_EQ(qvtest::child<QLabel>(birth, "lblCount")->text(), u"记录数：3"_s);
    EXPECT_EQ(date(id15, u"CustomBirth"_s), u"1985-03-15"_s);
    EXPECT_FALSE(value(id15, u"CnBirthYear"_s).isNull());
    EXPECT_TRUE(value(id16, u"CustomBirth"_s).isNull());
    EXPECT_EQ(date(differs, u"CustomBirth"_s), u"1990-01-01"_s);
    // The comparison starts after the opening, because the fills are meant to stay even when the
    // window is closed without saving.
    const QString afterOpening = snapshot();

    qv::grid::EditModel* m = birth->editModel();
    m->setData(cell(m, id15, u"userDefField5"_s), u"公历提醒"_s);
    int result = -1;
    QObject::connect(birth, &QDialog::finished, [&](int r) { result = r; });
    qvtest::child<QPushButton>(birth, "BB_close")->click();
    // Closing counts as rejected here because nothing was saved in this window, although the
    // opening has written fills.
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(snapshot(), afterOpening);
    EXPECT_EQ(events(), eventsBefore);
}

TEST_F(BatchWindowsTest, BatchBirthTypedNumbersAndLunarDates)
{
    const int a = add({{u"CustomName"_s, u"甲"_s}, {u"CustomBirth"_s, u"1990-01-01 00:00:00"_s}});
    openBirth();
    qv::grid::EditModel* m = birth->editModel();
    // Reads the text as the grid shows it, with the index fetched anew for each call.
    const auto shown = [&](const char* f) { return cell(m, a, QLatin1StringView(f)).data().toString(); };

    // 16 characters: the length message, nothing else changes
    boxes->expect();
    m->setData(cell(m, a, u"PersonId"_s), u"1101051985031500"_s);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"身份证号码必须是15位或者18位数字，请检查！"_s);
    EXPECT_EQ(shown("CustomBirth"), u"1990-01-01"_s);

    // another birthday than the stored one: the box, then the number's birthday and its lunar fields
    boxes->clear();
    boxes->expect();
    // The number holds 1985-03-15 while the row has 1990-01-01. After the box the number wins,
    // unlike at the opening, where the stored birthday is kept.
    m->setData(cell(m, a, u"PersonId"_s), u"11010519850315001X"_s);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"根据身份证号码自动计算的生日是："_s));
    EXPECT_EQ(shown("CustomBirth"), u"1985-03-15"_s);
    const qv::calendar::LunarDay l = qv::customers::lunarFields(QDate(1985, 3, 15));
    EXPECT_EQ(shown("CnBirthYear"), QString::number(l.year));
    EXPECT_EQ(shown("CnBirthMonth"), QString::number(l.month));
    EXPECT_EQ(shown("CnBirthDay"), QString::number(l.day));

    // lunar 2024-1-30 does not exist: the warning, the solar birthday stays
    boxes->clear();
    boxes->expect();
    const int row = m->source()->findRow(a);
    // setValue puts in the year and month without touching the solar birthday. The setData call
    // for the day is what sets off the check of the three fields together.
    m->setValue(row, u"CnBirthYear"_s, 2024);
    m->setValue(row, u"CnBirthMonth"_s, 1);
    m->setData(cell(m, a, u"CnBirthDay"_s), 30);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls().back().text, u"该日期不是个合法的农历日期："_s);
    EXPECT_EQ(shown("CustomBirth"), u"1985-03-15"_s);

    // a valid lunar day sets the solar birthday
    boxes->clear();
    m->setData(cell(m, a, u"CnBirthDay"_s), 1);
    // With day 1 the lunar date exists and no box is announced. It is the Chinese New Year of
    // 2024, which fell on 2024-02-10.
    EXPECT_EQ(shown("CustomBirth"), qv::customers::lunarBirthdayToSolar(2024, 1, 1).toString(u"yyyy-MM-dd"_s));
}

// A cell whose check shows a box, typed into the grid and taken by Enter, Tab or a
// click on another cell: the box comes after the view's commit has returned (the
// editor closed), runs its own event loop, and the window goes on with the row's
// new values.
TEST_F(BatchWindowsTest, BatchBirthCellBoxesComeAfterTheCellIsTaken)
{
    enum class Taken { Enter, Tab, Click };
    // One row describes the cell and the text, how the box begins, the solar birthday expected
    // afterwards, and whether the text is held in the cell.
    struct BoxCase {
        const char* name;
        const char* field;
        QString typed;  // into a text cell; empty: a pick of the lunar day
        QString box;    // the box's text begins so
        QString birth;  // the solar birthday afterwards
        bool refused = false; // the cell did not take the text: it stays there to correct
    };
    // A wrong length is reported but the cell still takes the text, so the cursor moves on. Only
    // the impossible date, month 13, is refused and kept in its editor.
    const QList<BoxCase> cases = {
        {"id card differs", "PersonId", u"11010519850315001X"_s, u"根据身份证号码自动计算的生日是："_s, u"1985-03-15"_s},
        {"id card length", "PersonId", u"1101051985031500"_s, u"身份证号码必须是15位或者18位数字，请检查！"_s,
         u"1990-01-01"_s},
        {"lunar day", "CnBirthDay", QString(), u"该日期不是个合法的农历日期："_s, u"1990-01-01"_s},
        {"no date", "CustomBirth", u"1990-13-45"_s, u"公历生日不是有效的日期，请重新输入。"_s, u"1990-01-01"_s, true},
    };
    for (const BoxCase& c : cases)
        for (Taken taken : {Taken::Enter, Taken::Tab, Taken::Click}) {
            SCOPED_TRACE(std::string(c.name) + " taken by " +
                         (taken == Taken::Enter ? "Enter" : taken == Taken::Tab ? "Tab" : "a click"));
            // Every combination starts from an empty table, so a birthday changed by the run
            // before cannot leak into this one.
            qv::db::run(db(), u"delete from S_CustomInfo"_s);
            const int a = add({{u"CustomName"_s, u"甲"_s}, {u"CustomBirth"_s, u"1990-01-01 00:00:00"_s}});
            const int other = add({{u"CustomName"_s, u"乙"_s}});
            delete birth.data();
            openBirth();
            birth->show();
            qv::grid::EditModel* m = birth->editModel();
            QTableView* view = birth->grid()->view();
            if (c.typed.isEmpty()) { // lunar 2024-1 has no 30th
                // The year and month are prepared on the model so that picking day 30 is the
                // single step that makes the lunar date invalid.
                m->setValue(m->source()->findRow(a), u"CnBirthYear"_s, 2024);
                m->setValue(m->source()->findRow(a), u"CnBirthMonth"_s, 1);
            }
            const QPersistentModelIndex typedCell = cell(m, a, QLatin1StringView(c.field));
            // The cell may lie outside the visible part of the grid, and both the editor and the
            // later click need it on screen.
            view->scrollTo(typedCell);
            QStringList seen;
            QPointer<QTableView> alive = view;
            // This responder stands in for the scripted boxes so that the state of the view can be
            // examined at the very moment a box appears.
            qv::setMessageBoxResponder([&](const qv::MessageBoxCall& call) {
                seen << call.text;
                // At this point the cell's editor must be closed already. A box shown inside the
                // commit would run its event loop while the view is still working on that editor.
                EXPECT_TRUE(alive && !alive->indexWidget(typedCell)) << "the box came inside the cell's commit";
                // A real message box processes events while it is open, so the answer does the
                // same before it returns.
                qvtest::runAsAModalLoop();
                return qv::MbResult::Ok;
            });
            if (c.typed.isEmpty()) {
                auto* pick = openEditor<QComboBox>(birth->grid(), typedCell);
                ASSERT_NE(pick, nullptr);
                // The entry is found by its data, not by its position in the list.
                pick->setCurrentIndex(pick->findData(30));
            } else {
                auto* line = openEditor<QLineEdit>(birth->grid(), typedCell);
                ASSERT_NE(line, nullptr);
                QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(line, c.typed);
            }
            // The editor is fetched again by its cell, so the same code serves the pick and the
            // line edit.
            QWidget* editor = view->indexWidget(typedCell);
            ASSERT_NE(editor, nullptr);
            switch (taken) {
            case Taken::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
            case Taken::Tab: QTest::keyClick(editor, Qt::Key_Tab); break;
            case Taken::Click: {
                // The click lands in the same column of the other customer's row. An invalid
                // rectangle would send it nowhere and make the test wait for a box in vain.
                const QRect r = view->visualRect(cell(m, other, QLatin1StringView(c.field)));
                ASSERT_TRUE(r.isValid());
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
                break;
            }
            }
            // The box comes later from the event queue. The wait ends as soon as it is seen, so
            // the minute is only an upper limit.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 60000));
            // A second box would have to appear during this step, which gives the check for
            // exactly one its meaning.
            qvtest::pumpEvents();
            ASSERT_TRUE(alive);
            ASSERT_EQ(seen.size(), 1) << seen.join(u" / "_s).toStdString();
            EXPECT_TRUE(seen[0].startsWith(c.box)) << seen[0].toStdString();
            EXPECT_EQ(cell(m, a, u"CustomBirth"_s).data().toString(), c.birth);
            if (c.refused) { // back on the cell, the text as typed in its editor
                EXPECT_EQ(view->currentIndex(), QModelIndex(typedCell));
                auto* again = qobject_cast<QLineEdit*>(view->indexWidget(typedCell));
                ASSERT_NE(again, nullptr);
                EXPECT_EQ(again->text(), c.typed);
                // Escape drops the refused text, so the reopened editor has nothing left to commit
                // when the window is deleted.
                QTest::keyClick(again, Qt::Key_Escape);
            } else {
                EXPECT_NE(view->currentIndex(), QModelIndex(typedCell)); // the cursor moved on
            }
            // The responder refers to variables of this loop turn, so it has to go before they do.
            qv::clearMessageBoxResponder();
        }
}

TEST_F(BatchWindowsTest, BatchBirthAheadDaysAllSolarAndSave)
{
    const int leap = add({{u"CustomName"_s, u"闰"_s}, {u"CustomBirth"_s, u"2000-02-29 00:00:00"_s}});
    // This customer has no birthday and shows that the buttons for all rows pass such a row over.
    const int none = add({{u"CustomName"_s, u"无"_s}});
    openBirth();
    birth->show();
    qv::grid::EditModel* m = birth->editModel();
    QString answer;
    bool cancel = false;
    // The two variables are captured by reference, so changing them between the clicks decides how
    // the next box is answered. Returning no value plays the cancel button.
    qv::setInputBoxResponder([&](const qv::InputBoxCall& c) -> std::optional<QString> {
        EXPECT_EQ(c.caption, u"批量赋值"_s);
        EXPECT_EQ(c.prompt, u"请输入提前提醒的天数(0-18)"_s);
        if (cancel)
            return std::nullopt;
        return answer;
    });
    auto* ahead = qvtest::child<QPushButton>(birth, "BB_ahead");
    answer = u"19"_s;
    boxes->expect();
    ahead->click();
    EXPECT_TRUE(boxes->saw(u"请输入0-18之间的数字！"_s));
    cancel = true;
    ahead->click();
    // Covers both clicks so far: neither the 19, which is out of range, nor the cancelled box has
    // left an edit.
    EXPECT_FALSE(m->hasEdits());
    cancel = false;
    answer = u"7"_s;
    ahead->click();
    EXPECT_EQ(cell(m, leap, u"userDefField4"_s).data().toString(), u"7"_s);
    EXPECT_TRUE(cell(m, none, u"userDefField4"_s).data().toString().isEmpty()); // no birthday

    qvtest::child<QPushButton>(birth, "BB_allSolar")->click();
    EXPECT_EQ(cell(m, leap, u"userDefField5"_s).data().toString(), u"公历提醒"_s);
    EXPECT_TRUE(cell(m, none, u"userDefField5"_s).data().toString().isEmpty());
    // the pick lists shown
    auto* kind = openEditor<QComboBox>(birth->grid(), cell(m, none, u"userDefField5"_s));
    ASSERT_TRUE(kind);
    // The choices are the two kinds of reminder and none.
    EXPECT_EQ(kind->count(), 3);
    auto* year = openEditor<QComboBox>(birth->grid(), cell(m, none, u"CnBirthYear"_s));
    ASSERT_TRUE(year);
    // The list runs backwards, beginning with the year of the fixed clock and ending with 1901.
    EXPECT_EQ(year->itemText(0), u"2025"_s);
    EXPECT_EQ(year->itemText(year->count() - 1), u"1901"_s);
    year->showPopup();
    // The popup is a window of its own, so it is handed over separately to get into the picture.
    qvtest::shot(birth, "batch-birth-picklists", {year->view()->window()});
    year->hidePopup();
    // The year's editor is closed without a pick, so the customer without a birthday stays free of
    // edits.
    birth->grid()->view()->closePersistentEditor(birth->grid()->view()->currentIndex());

    int result = -1;
    QObject::connect(birth, &QDialog::finished, [&](int r) { result = r; });
    boxes->expect();
    qvtest::child<QPushButton>(birth, "BB_save")->click();
    EXPECT_TRUE(boxes->saw(u"保存完成！"_s));
    // The window stays open after the save, with the button disabled since nothing is pending any
    // more.
    EXPECT_FALSE(qvtest::child<QPushButton>(birth, "BB_save")->isEnabled());
    EXPECT_EQ(value(leap, u"userDefField5"_s).toString(), u"公历提醒"_s);
    EXPECT_EQ(value(leap, u"userDefField4"_s).toString(), u"7"_s);
    // The birthday of 29 February falls on the 28th in 2025. The 7 days of advance notice are
    // stored with the customer and do not move the start of the event.
    EXPECT_EQ(events(), QStringList{u"%1 2025-02-28 00:01:00"_s.arg(leap)});
    qvtest::child<QPushButton>(birth, "BB_close")->click();
    // The same close button that rejects an unsaved window accepts here, because a save took
    // place.
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(BatchWindowsTest, BatchBirthFailedWriteBackIsReportedAndWritesNothing)
{
    add({{u"CustomName"_s, u"甲"_s}, {u"PersonId"_s, u"110105850315001"_s}});
    add({{u"CustomName"_s, u"乙"_s}, {u"PersonId"_s, u"110105850316001"_s}});
    // Only updates of the second customer fail. The trigger is temporary and exists on this
    // connection alone, which is also the one the window writes through.
    qv::db::run(db(), u"create temp trigger batch_full before update on S_CustomInfo when old.CustomName = '乙' "
                      "begin select raise(abort, '磁盘已满'); end"_s);
    const QString before = snapshot();
    // Announced before the opening, because the fills and their error box happen inside openBirth.
    boxes->expect();
    openBirth();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"保存出错。\r\n"_s));
    EXPECT_TRUE(boxes->calls()[0].text.contains(u"磁盘已满"_s));
    // The first customer's fill could have been written before the error, so an unchanged table
    // shows that the fills were rolled back together.
    EXPECT_EQ(snapshot(), before);
    // The failed fill does not keep the window from listing its customers.
    EXPECT_EQ(qvtest::child<QLabel>(birth, "lblCount")->text(), u"记录数：2"_s); // listed all the same
    qv::db::run(db(), u"drop trigger batch_full"_s);
}

TEST_F(BatchWindowsTest, BatchBirthUnderL2ChangesNothing)
{
    const int a = add({{u"CustomName"_s, u"甲"_s}, {u"PersonId"_s, u"110105850315001"_s}});
    // The switch has to be set before the window opens, because the fills run during the opening.
    dm->L[2] = true;
    const QString before = snapshot();
    openBirth();
    // The number of this customer is valid and would be filled in otherwise, so an unchanged table
    // is the effect of the switch.
    EXPECT_EQ(snapshot(), before); // no write-back
    for (const char* b : {"BB_allSolar", "BB_allLunar", "BB_ahead", "BB_save"})
        EXPECT_FALSE(qvtest::child<QPushButton>(birth, b)->isEnabled()) << b;
    qv::grid::EditModel* m = birth->editModel();
    // Beside the disabled buttons the cells are locked too, so no edit can be started in the grid.
    EXPECT_FALSE(cell(m, a, u"userDefField5"_s).flags() & Qt::ItemIsEditable);
}

} // namespace
