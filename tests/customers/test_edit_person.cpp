// The customer editor driven offscreen: a new customer, an existing one, the
// checks and messages of the save, the close question, rights and the payment
// password.
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "ListFile.h"
#include "LoadedRow.h"
#include "PasswordHash.h"
#include "SecondCounter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include "WinMessages.h"
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QSpinBox>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QKeyEvent>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

namespace {

// The other counter: its customer editor sets the fee ("id|fee").
const qvtest::CounterEditAdder kOtherFee{"customer editor fee", [](const QSqlDatabase& db, const QString& arg) {
    // For example "7|20" loads customer 7 and later stores a fee of 20.
    const QStringList a = arg.split(u'|');
    // The record is read now, but written only when the returned function runs, so a test can
    // place another editor's work in between. The shared pointer lets the copyable function alter
    // the record it holds.
    auto r = std::make_shared<CustomerRecord>(qv::customers::loadCustomer(db, a.value(0).toInt()));
    return std::function<void()>([db, r, a] {
        r->fee = a.value(1).toDouble();
        qv::customers::saveCustomer(db, *r);
    });
}};

// Fixture for driving the editor as a user would. It opens editors, types and clicks by object
// name, and reads the outcome back from the table. Message boxes are scripted through boxes: a
// test queues its expectations before the action, because the box comes up while the click is
// still running.
class EditPersonTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // A new customer takes its salesman from this login and its registration day from the
        // clock fixed below, so the tests can compare both with constants.
        dm->SetLogUserName(u"小李"_s);
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    }
    // Editors that a test left open are deleted while the database still exists, and the base
    // fixture is taken down last.
    void TearDown() override
    {
        // The editors are collected first and deleted afterwards. Deleting one could take another
        // with it; a QPointer then turns null, and deleting null does nothing.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* e = qobject_cast<TFEditPerson*>(w))
                m_left << e;
        for (const auto& e : m_left)
            delete e.data();
        // Objects waiting on deleteLater() go now, not during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QVariant column(int id, const QString& col) const
    {
        return qv::db::scalar(db(), u"select %1 from S_CustomInfo where CustomId = ?"_s.arg(col), {id});
    }
    int customers() const { return qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt(); }

    // An editor shown as openers show it; result() is set when it closes.
    QPointer<TFEditPerson> open()
    {
        // The pointer turns null when the editor deletes itself, which the tests use to tell that
        // it has really gone.
        QPointer<TFEditPerson> w = new TFEditPerson;
        FEditPerson = w;
        // The connection has no context object and lasts as long as the editor. Its lambda writes
        // into this fixture, so the editor must go first, as TearDown sees to.
        QObject::connect(w, &QDialog::finished, [this](int r) { m_result = r; });
        return w;
    }
    // Replaces the text of a line edit, since everything is selected before the key arrives. A
    // missing box leaves only this helper: ASSERT_TRUE does not stop the calling test.
    void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = qvtest::pagedChild<QLineEdit>(w, name);
        ASSERT_TRUE(e);
        e->setFocus();
        e->selectAll();
        // typed as an input method commits it, Chinese included
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        // One key press carries the whole text, so the box receives it in a single step rather
        // than character by character.
        QApplication::sendEvent(e, &key);
    }
    void chooseDirectory(TFEditPerson* w, int id)
    {
        auto* box = qvtest::pagedChild<TDirTreeBox>(w, "E_className");
        ASSERT_TRUE(box->selectId(id));
        // A combo box emits activated only for a user's choice, not for a selection made from
        // code, so the signal is sent by hand.
        emit box->activated(box->currentIndex()); // chosen as the user chooses it
    }
    void click(QWidget* w, const char* name) { qvtest::pagedChild<QPushButton>(w, name)->click(); }
    // Writes a customer into directory 1 without the editor and returns the id that saveCustomer()
    // put into the record. The last contact equals the registration date and the balance is 12.5;
    // later tests rely on both the name and the balance.
    int existing(const QString& name = u"王五"_s)
    {
        CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.customCompany = u"老公司"_s;
        r.mobileNo = u"13911112222"_s;
        r.curDate = QDateTime(QDate(2020, 1, 2), QTime(0, 0));
        r.alarmDate = r.curDate;
        r.remainMoney = 12.5;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }
    // close() only schedules the deletion. Delivering the deferred deletes here lets a test check
    // at once whether the pointer has turned null.
    void closeAndFlush(TFEditPerson* w)
    {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Stays at -1 until an editor finishes; that is neither Accepted (1) nor Rejected (0), so a
    // refused close can be told apart.
    int m_result = -1;
    QList<QPointer<TFEditPerson>> m_left;
};

namespace {

// A stand-in for the recording pane: keeps the call states it is given.
class CallStatePane : public QWidget {
public:
    QList<int> states;
    QList<qintptr> lParams;

protected:
    // Takes each window message as handled and notes its number and lParam in order of arrival;
    // other events go on to QWidget.
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<qv::WinMessageEvent*>(e)) {
            states << m->message();
            lParams << m->lParam;
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

TEST_F(EditPersonTest, NewCustomerIsSavedAndReadBack)
{
    auto w = open();
    // Starts a new customer: mode ADD and id -1 until the first save.
    w->BB_appendClick();
    w->show();
    EXPECT_EQ(w->editMode(), u"ADD"_s);
    EXPECT_EQ(w->customId(), -1);
    EXPECT_EQ(qvtest::pagedChild<QComboBox>(w, "DBCB_saleMan")->currentText(), u"小李"_s);
    chooseDirectory(w, 1);
    type(w, "DBE_name", u"张三"_s);
    type(w, "DBE_mobilenum", u"13800001111"_s);
    type(w, "DBE_company", u"四方公司"_s);
    type(w, "DB_MyField3", u"第三"_s);
    // The two boxes are stored differently: the sex as its text (index 1 gives 男), the price type
    // as the index itself (2 in myInt1).
    qvtest::pagedChild<QComboBox>(w, "DBCB_sex")->setCurrentIndex(1);
    qvtest::pagedChild<QComboBox>(w, "DBCB_priceType")->setCurrentIndex(2);
    EXPECT_TRUE(w->isModified());

    // The first box only informs, the second asks. Both are queued before the click, in the order
    // in which the save brings them up.
    boxes->expect();                       // 保存完成！
    boxes->answer(qv::MbResult::No);       // 继续录入新记录吗？
    click(w, "BB_save");
    EXPECT_EQ(boxes->texts(), (QStringList{u"保存完成！"_s, u"继续录入新记录吗？"_s}));
    const int id = w->customId();
    ASSERT_GT(id, 0);
    // Declining another record leaves the editor on the customer just saved, so the next save
    // updates that row instead of adding one.
    EXPECT_EQ(w->editMode(), u"EDIT"_s);
    EXPECT_FALSE(w->isModified());
    EXPECT_EQ(customers(), 1);

    const CustomerRecord r = qv::customers::loadCustomer(db(), id);
    EXPECT_EQ(r.nodeId, 1);
    EXPECT_EQ(r.customName, u"张三"_s);
    EXPECT_EQ(r.mobileNo, u"13800001111"_s);
    EXPECT_EQ(r.customCompany, u"四方公司"_s);
    EXPECT_EQ(r.myField[2], u"第三"_s);
    EXPECT_EQ(r.customSex, u"男"_s);
    EXPECT_EQ(r.myInt1, 2);
    EXPECT_EQ(r.customWork, u"小李"_s);
    // The clock stands at 9:30 but midnight is stored: only the day of registration counts.
    EXPECT_EQ(r.curDate, QDateTime(QDate(2026, 3, 4), QTime(0, 0)));
    EXPECT_EQ(r.alarmDate, r.curDate);      // an empty last contact takes the registration day
    EXPECT_EQ(r.userDefField3, u" "_s);     // empty area code and post code are one blank
    EXPECT_EQ(r.postCode, u" "_s);

    // a second save changes the same row
    type(w, "DBE_age", u"30"_s);
    boxes->expect();
    boxes->answer(qv::MbResult::No);
    click(w, "BB_save");
    EXPECT_EQ(customers(), 1);
    EXPECT_EQ(column(id, u"CustomAge"_s).toString(), u"30"_s);

    closeAndFlush(w);
    // Nothing changed after the second save, so closing asks nothing. The result is Accepted
    // because something was saved; an editor closed without a save gives Rejected.
    EXPECT_EQ(m_result, QDialog::Accepted);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(FEditPerson, nullptr);
}

// The captions with counts come with the first save: the column of buttons keeps
// its place and width.
TEST_F(EditPersonTest, TheButtonColumnKeepsItsPlaceAfterTheFirstSave)
{
    auto w = open();
    w->BB_appendClick();
    w->resize(860, 640);
    w->show();
    // Pending layout work must be done before measuring, or the first rectangle would not be the
    // one a user sees.
    QCoreApplication::processEvents();
    auto* save = qvtest::pagedChild<QPushButton>(w, "BB_save");
    // The position is taken in window coordinates, so a shift of a containing panel shows up as
    // well as one of the button.
    const QRect before(save->mapTo(w, QPoint(0, 0)), save->size());
    const int tabsWidth = qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->width();
    chooseDirectory(w, 1);
    type(w, "DBE_name", u"张三"_s);
    boxes->expect();
    boxes->answer(qv::MbResult::No);
    click(w, "BB_save");
    QCoreApplication::processEvents();
    // The caption must have changed; otherwise an unmoved column would prove nothing.
    EXPECT_NE(qvtest::pagedChild<QPushButton>(w, "BB_saleList")->text(), u"销售记录"_s);
    EXPECT_EQ(QRect(save->mapTo(w, QPoint(0, 0)), save->size()), before);
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->width(), tabsWidth);
    delete w.data();
}

// The record's pick lists: each drops down the lines of its file and stores what is
// typed into it; a new position or department joins its file with the save, and the
// next editor offers it.
TEST_F(EditPersonTest, PickListsOfferTheirLinesAndStoreWhatIsTyped)
{
    struct Case {
        const char* box;
        QString file; // in the program folder; none for the trades, which come with the program
        QStringList lines;
        QString typed;
        QString column;
        bool joinsFile;
    };
    // Only position and department add a typed value to their file. A typed salesman is stored
    // with the customer while saleName.ini stays as it was, and the trade has no file here.
    const Case cases[] = {
        {"DBCB_position", u"CustomPosition.ini"_s, {u"经理"_s, u"会计"_s}, u"总监"_s, u"CustomPosition"_s, true},
        {"DBCB_part", u"CustomPart.ini"_s, {u"销售部"_s}, u"财务部"_s, u"CustomPart"_s, true},
        {"DBCB_saleMan", u"saleName.ini"_s, {u"小王"_s, u"小张"_s}, u"小赵"_s, u"CustomWork"_s, false},
        {"DBCB_trade", QString(), {}, u"餐饮"_s, u"CustomNation"_s, false},
    };
    // The files are written before an editor exists, so it finds them whenever it reads its lists.
    for (const Case& c : cases) {
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(qv::saveListFile(path(c.file), c.lines));
        }
    }
    const int id = existing();
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = qvtest::pagedChild<QComboBox>(w, c.box);
        ASSERT_TRUE(box && box->isEditable() && box->lineEdit());
        EXPECT_EQ(box->currentText(), QString()); // the record has none
        if (!c.file.isEmpty()) {
            box->showPopup();
            EXPECT_TRUE(box->view()->isVisible());
            QStringList shown;
            // The lines are read from the model of the opened list, so what is checked is what the
            // drop-down offers, in order.
            for (int r = 0; r < box->view()->model()->rowCount(); ++r)
                shown << box->view()->model()->index(r, 0).data().toString();
            EXPECT_EQ(shown, c.lines);
            box->hidePopup();
        }
        box->setFocus();
        box->lineEdit()->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c.typed); // as an input method commits it
        QApplication::sendEvent(box->lineEdit(), &key);
        EXPECT_EQ(box->currentText(), c.typed);
    }
    EXPECT_TRUE(w->isModified());
    // Saving an existing customer brings one box; the question about another record belongs to a
    // new one.
    boxes->expect(); // 保存完成！
    click(w, "BB_save");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        EXPECT_EQ(column(id, c.column).toString(), c.typed);
        if (!c.file.isEmpty()) {
            // For the position, 经理 and 会计 become 经理, 会计, 总监, the new line last. For the salesman
            // the file still has its two lines.
            EXPECT_EQ(qv::loadListFile(path(c.file)), c.joinsFile ? c.lines + QStringList{c.typed} : c.lines);
        }
    }
    closeAndFlush(w);

    auto again = open();
    again->EditState(QString::number(id));
    again->show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        auto* box = qvtest::pagedChild<QComboBox>(again, c.box);
        EXPECT_EQ(box->currentText(), c.typed);
        // The new line must also be on offer, not just shown as this customer's value.
        if (c.joinsFile) {
            EXPECT_GE(box->findText(c.typed), 0);
        }
    }
    EXPECT_FALSE(again->isModified());
}

// The directory drop-down: the whole tree opened out, any directory taken with a
// click, one two levels down too; the save stores it and the next editor shows it.
TEST_F(EditPersonTest, TheDirectoryDropDownShowsTheTreeAndTakesAnyDirectory)
{
    // Directory 20 lies under 1 (我的朋友), 21 under 20, and 30 at the top beside 1, which gives a
    // branch two levels deep.
    qv::db::run(db(), u"insert into S_ClassType (ClassId, prentId, nodeName) values "
                      u"(20, 1, '朋友的朋友'), (21, 20, '远亲'), (30, 0, '供应商')"_s);
    const int id = existing(); // in 我的朋友
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    auto* box = qvtest::pagedChild<TDirTreeBox>(w, "E_className");
    EXPECT_EQ(box->text(), u"我的朋友"_s);

    box->showPopup();
    auto* tree = qobject_cast<QTreeView*>(box->view());
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->isVisible());
    QStringList shown; // the rows a user sees, top to bottom
    // indexBelow() passes over the children of a closed node, so a directory appears in this list
    // only if the tree is opened out down to it.
    for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i))
        shown << i.data().toString();
    for (const QString& name : {u"我的朋友"_s, u"朋友的朋友"_s, u"远亲"_s, u"供应商"_s})
        EXPECT_TRUE(shown.contains(name)) << name.toStdString() << " in " << shown.join(u',').toStdString();
    EXPECT_EQ(shown.indexOf(u"朋友的朋友"_s), shown.indexOf(u"我的朋友"_s) + 1); // under its parent
    EXPECT_EQ(shown.indexOf(u"远亲"_s), shown.indexOf(u"朋友的朋友"_s) + 1);

    // The search must be recursive, since 远亲 is two levels below the top.
    const QModelIndexList far =
        tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, u"远亲"_s, 1, Qt::MatchRecursive);
    ASSERT_EQ(far.size(), 1);
    // visualRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // tree itself.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(far.first()).center());
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(box->text(), u"远亲"_s);
    // The id is checked beside the text because the id is what the save writes to nodeId.
    EXPECT_EQ(box->selectedId(), 21);
    EXPECT_TRUE(w->isModified());

    boxes->expect(); // 保存完成！
    click(w, "BB_save");
    EXPECT_EQ(column(id, u"nodeId"_s).toInt(), 21);
    closeAndFlush(w);
    auto again = open();
    again->EditState(QString::number(id));
    again->show();
    EXPECT_EQ(qvtest::pagedChild<TDirTreeBox>(again, "E_className")->text(), u"远亲"_s);
    EXPECT_FALSE(again->isModified());
}

TEST_F(EditPersonTest, NewCustomerWithoutDirectoryIsNotSaved)
{
    auto w = open();
    w->BB_appendClick();
    w->show();
    EXPECT_EQ(qvtest::pagedChild<TDirTreeBox>(w, "E_className")->text(), u"请选择目录"_s);
    qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->setCurrentIndex(2);
    type(w, "DBE_name", u"张三"_s);
    boxes->expect();
    click(w, "BB_save");
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择目录！"_s});
    EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Warning);
    // The refused save turns back to the first page, after the page was changed to 2 above.
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->currentIndex(), 0);
    EXPECT_EQ(customers(), 0);
    // The id stays -1, so a later save would still add a customer.
    EXPECT_EQ(w->customId(), -1);
}

TEST_F(EditPersonTest, ExistingCustomerIsEdited)
{
    const int id = existing();
    // Two call records are the source of the count in the caption 来来电次数(2次) checked below.
    qv::db::run(db(), u"insert into s_telRecord (customId) values (?), (?)"_s, {id, id});
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    EXPECT_FALSE(qvtest::pagedChild<QPushButton>(w, "BB_append")->isVisible());
    EXPECT_EQ(w->editMode(), u"EDIT"_s);
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_name")->text(), u"王五"_s);
    EXPECT_EQ(qvtest::pagedChild<TDirTreeBox>(w, "E_className")->text(), u"我的朋友"_s);
    // The box shows two decimals while the table keeps 12.5, so the text differs from the stored
    // number without any change having been made.
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_remainMoney")->text(), u"12.50"_s);
    EXPECT_EQ(qvtest::pagedChild<QPushButton>(w, "BB_telCount")->text(), u"来去电次数(2次)"_s);
    EXPECT_FALSE(w->isModified()); // loading is no change

    type(w, "DBE_company", u"新公司"_s);
    boxes->expect();
    click(w, "BB_save");
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(column(id, u"CustomCompany"_s).toString(), u"新公司"_s);
    EXPECT_EQ(column(id, u"CustomName"_s).toString(), u"王五"_s);
    EXPECT_DOUBLE_EQ(column(id, u"RemainMoney"_s).toDouble(), 12.5);
    EXPECT_EQ(customers(), 1);

    // nothing changed since: saving again only says so
    boxes->clear();
    // The two messages differ only in their last character: 保存完成！ follows a real save, 保存完成。 one
    // with nothing to write.
    boxes->expect();
    click(w, "BB_save");
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成。"_s});
}

TEST_F(EditPersonTest, AFeeLeftAsShownIsNeitherRoundedNorChecked)
{
    // the fee is stored with a third decimal and the box shows two; the other counter
    // changes it while this editor is open: the company saved here keeps their fee,
    // a fee typed here over theirs is refused with the customer's text
    const int id = existing();
    qv::db::run(db(), u"update S_CustomInfo set fee = 12.345 where CustomId = ?"_s, {id});
    // Works on the same database file, as a second workplace would.
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    const struct {
        const char* what;
        QString company; // typed, or empty: the fee typed instead
        QString fee;
        QString theirs;
        QString shown;
    } cases[] = {
        {"the company only", u"新公司"_s, {}, u"20"_s, u"保存完成！"_s},
        {"a fee over theirs", {}, u"30"_s, u"25"_s, u"无法保存人员信息。\n\r\n\r"_s + qv::customers::kStaleCustomerText},
    };
    // The first round opens on 12.345, the other counter stores 20, and saving the company must
    // leave 20. The second opens on 20, the other stores 25, and the 30 typed here is refused,
    // leaving 25.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = open();
        w->EditState(QString::number(id));
        w->show();
        // The editor must have loaded the customer before the other counter writes; only then does
        // it hold an outdated fee. An empty string means the step succeeded.
        ASSERT_EQ(other.load(u"customer editor fee"_s, u"%1|%2"_s.arg(id).arg(c.theirs)), QString());
        ASSERT_EQ(other.save(), QString());
        if (!c.company.isEmpty()) {
            type(w, "DBE_company", c.company);
        } else {
            auto* fee = qvtest::pagedChild<QDoubleSpinBox>(w, "DBE_fee");
            fee->setFocus();
            fee->selectAll();
            // The fee box is a spin box, which type() does not handle, so its digits are sent key
            // by key.
            QTest::keyClicks(fee, c.fee);
            ASSERT_DOUBLE_EQ(fee->value(), c.fee.toDouble());
        }
        // Taken after the other counter's save, so any difference later on is the doing of this
        // editor.
        const QString before = qvtest::dumpOf(db());
        boxes->clear();
        boxes->expect();
        click(w, "BB_save");
        EXPECT_EQ(boxes->texts(), QStringList{c.shown});
        EXPECT_EQ(column(id, u"fee"_s).toDouble(), c.theirs.toDouble());
        if (!c.company.isEmpty()) {
            EXPECT_EQ(column(id, u"CustomCompany"_s).toString(), c.company);
        } else {
            // A refused save must leave the whole database alone, not only the fee.
            EXPECT_EQ(qvtest::dumpOf(db()), before);
        }
        // Deleted rather than closed: after the refusal the typed fee is still unsaved, and
        // closing would ask about it.
        delete w.data();
    }
    // one counter: a save of the company alone leaves 12.345 to the last digit
    qv::db::run(db(), u"update S_CustomInfo set fee = 12.345 where CustomId = ?"_s, {id});
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    type(w, "DBE_company", u"第三家"_s);
    boxes->clear();
    boxes->expect();
    click(w, "BB_save");
    // Compared exactly on purpose. A fee taken from the two-decimal box would come back as 12.34
    // or 12.35.
    EXPECT_EQ(column(id, u"fee"_s).toDouble(), 12.345);
    EXPECT_EQ(column(id, u"CustomCompany"_s).toString(), u"第三家"_s);
    delete w.data();
}

// A customer with a value in every field of the upper pages past the first, in the
// forms a save must not touch: times of day on the dates, a third decimal, the days
// ahead stored as "03", a memo of two lines, a payment password.
class EditPersonPagesTest : public EditPersonTest {
protected:
    int fullCustomer()
    {
        const int id = existing();
        // Written by SQL so that the forms stay as given: "03" as text, times of day on the dates,
        // and an existing password hash. existing() first supplies the row and its name.
        qv::db::run(db(),
                    u"update S_CustomInfo set postCode = '518000', userDefField3 = '0755', StrDef3 = 'ww_wang', CUSTOMNATION = '五金', ContactEmail = 'wang@example.com', "
                    u"contactFax = '0755-88776655', PersonId = '440301198808080011', "
                    u"CustomBirth = '1988-08-08 07:15:00', userDefField5 = '农历提醒', userDefField4 = '03', "
                    u"StrDef1 = '南山区一号', AlarmDate = '2025-05-06 10:11:12', LastSaleDate = '2025-06-07 13:14:15', "
                    u"LastSmsDate = '2025-07-08 16:17:18', LastTraceDate = '2025-08-09 19:20:21', CustomWork = '老张', "
                    u"curDate = '2020-01-02 08:30:00', customMemo = ?, StrDef2 = '/tmp/no-such-photo.jpg', "
                    u"MyField1 = '一', MyField2 = '二', MyField3 = '三', MyField4 = '四', MyField5 = '五', "
                    u"MyField6 = '六', MyField7 = '七', MyField8 = '八', MyField9 = '九', "
                    u"beginDate = '2025-01-01 09:00:00', endDate = '2027-01-01 18:00:00', fee = 12.345, "
                    u"CustomNo = 'VIP-007', NowPoint = 3.125, totalPoint = 99.875, RemainMoney = 7.125, MyInt1 = 2, "
                    u"AlarmContent = '充值扣款', cardPass = ? where CustomId = ?"_s,
                    {u"第一行\n第二行"_s, qv::hashPassword(u"8888"_s), id});
        return id;
    }
    // Maps each column name to its value. A missing row gives an empty map, which
    // expectRowAsBefore() refuses as a starting point.
    QVariantMap row(int id) const
    {
        QSqlQuery q = qv::db::run(db(), u"select * from S_CustomInfo where CustomId = ?"_s, {id});
        QVariantMap out;
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                out.insert(q.record().fieldName(i), q.value(i));
        return out;
    }
    // The row as it was but for the columns named.
    static void expectRowAsBefore(QVariantMap before, QVariantMap after, const QStringList& changed)
    {
        // With an empty map the loop below would compare nothing and pass.
        ASSERT_FALSE(before.isEmpty());
        // The named columns are left out on both sides, so a caller has to check their new values
        // itself.
        for (const QString& c : changed) {
            before.remove(c);
            after.remove(c);
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(after.value(it.key()), it.value())
                << it.key().toStdString() << ": " << it.value().toString().toStdString() << " -> "
                << after.value(it.key()).toString().toStdString();
        // The loop covers only the columns known before; the sizes reveal one that appears only
        // afterwards.
        EXPECT_EQ(after.size(), before.size());
    }
    // Expects exactly one box, the message of a real save. It therefore needs a change in the
    // editor, and does not fit a save that also asks about another record.
    void save(TFEditPerson* w)
    {
        boxes->clear();
        boxes->expect();
        click(w, "BB_save");
        EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    }
};

TEST_F(EditPersonPagesTest, ASaveWithoutThePagesShownWritesEveryFieldAsLoaded)
{
    const int id = fullCustomer();
    const QVariantMap before = row(id);
    auto w = open();
    ASSERT_TRUE(w->EditState(QString::number(id)));
    w->show();
    // the pages past the first are not made until shown
    for (const char* name : {"DBE_email", "DBM_memo", "DB_MyField1", "DBE_fee"})
        EXPECT_EQ(w->findChild<QWidget*>(QLatin1StringView(name)), nullptr) << name;
    // what the record holds is the customer as loaded
    const CustomerRecord shown = w->currentRecord();
    EXPECT_EQ(shown.contactEmail, u"wang@example.com"_s);
    EXPECT_EQ(shown.myField[8], u"九"_s);
    EXPECT_EQ(shown.fee, 12.345);
    EXPECT_EQ(shown.userDefField4, u"03"_s);

    type(w, "DBE_name", u"王五六"_s);
    save(w);
    expectRowAsBefore(before, row(id), {u"CustomName"_s});
    EXPECT_EQ(column(id, u"CustomName"_s).toString(), u"王五六"_s);
    // The save must not make the pages either; the values of their fields came from the loaded
    // record.
    EXPECT_EQ(w->findChild<QWidget*>(u"DBE_email"_s), nullptr);

    // the pages made afterwards show the stored values
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_email")->text(), u"wang@example.com"_s);
    // The spin box shows 3 for the stored "03". The comparison above has shown that the text
    // itself survived the save.
    EXPECT_EQ(qvtest::pagedChild<QSpinBox>(w, "DBSE_aheadDays")->value(), 3);
    EXPECT_EQ(qvtest::pagedChild<QPlainTextEdit>(w, "DBM_memo")->toPlainText(), u"第一行\n第二行"_s);
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DB_MyField9")->text(), u"九"_s);
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_customNo")->text(), u"VIP-007"_s);
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblCardPassState")->text(), u"(已设置)"_s);
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblEndPrompt")->text(), u"系统将于2027-01-01到期提醒"_s);
    // Making the pages and filling their boxes must not count as a change.
    EXPECT_FALSE(w->isModified());
}

TEST_F(EditPersonPagesTest, APageShownWritesWhatItShowsAndWhatIsTypedOnIt)
{
    // The first four rounds only look at a page, the next four also type into one of its boxes.
    // Looking alone must not round, trim or rewrite a value.
    const struct {
        int page;
        const char* box; // typed into, or nullptr: the page only looked at
        QString typed;
        QString column;
    } cases[] = {
        {1, nullptr, {}, {}},
        {2, nullptr, {}, {}},
        {3, nullptr, {}, {}},
        {4, nullptr, {}, {}},
        {1, "DBE_fax", u"020-1234"_s, u"contactFax"_s},
        {2, "DBE_photo", u"/tmp/other.png"_s, u"StrDef2"_s},
        {3, "DB_MyField5", u"第五"_s, u"MyField5"_s},
        {4, "DBE_customNo", u"VIP-008"_s, u"CustomNo"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " " << (c.box ? c.box : "looked at"));
        // Each round has its own fresh customer, deleted at the end, so no round sees values
        // written by an earlier one.
        const int id = fullCustomer();
        const QVariantMap before = row(id);
        auto w = open();
        ASSERT_TRUE(w->EditState(QString::number(id)));
        w->show();
        qvtest::child<QTabWidget>(w, "PC_editPerson")->setCurrentIndex(c.page);
        // made on the page shown: its controls are shown with it, at once
        static const char* const seen[] = {"", "DBE_email", "DBM_memo", "BB_myDefSetup", "DBE_customNo"};
        // The array is indexed by page number; its first entry is a filler, as page 0 is not among
        // the cases.
        EXPECT_TRUE(qvtest::child<QWidget>(w, seen[c.page])->isVisible());
        EXPECT_FALSE(w->isModified()) << "a page shown is no change";
        QStringList changed{u"CustomName"_s};
        if (c.box) {
            type(w, c.box, c.typed);
            changed << c.column;
        }
        // The name changes in each round, even when the page is only looked at. Without a change
        // the save would write nothing and show the other message, which save() does not accept.
        type(w, "DBE_name", u"王五六"_s);
        save(w);
        expectRowAsBefore(before, row(id), changed);
        if (c.box) {
            EXPECT_EQ(column(id, c.column).toString(), c.typed);
        }
        delete w.data();
        qv::db::run(db(), u"delete from S_CustomInfo where CustomId = ?"_s, {id});
    }
}

TEST_F(EditPersonPagesTest, PresetsOfAPageNotShownAreSavedAndShownWhenItIsMade)
{
    // a web-shop buyer's e-mail and chat account, a member-card number preset
    auto w = open();
    // The name comes first and the e-mail and chat account last; the seven values between are left
    // empty.
    w->AppendTaobaoData(u"赵六"_s, {}, {}, {}, {}, {}, {}, {}, u"zl@example.com"_s, u"zl_ww"_s);
    w->hideAppend();
    EXPECT_TRUE(w->setFieldValue(u"CustomNo"_s, u"M-7"_s));
    w->show();
    chooseDirectory(w, 1);
    // Choosing the directory is the user's own change. Presets alone leave the editor unmodified,
    // as the test with the number from a call shows.
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(w->findChild<QWidget*>(u"DBE_customNo"_s), nullptr);
    // With the append button hidden, saving a new customer brings only the one message: save()
    // would fail on a further question about the next record.
    save(w);
    const int id = w->customId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(column(id, u"CustomNo"_s).toString(), u"M-7"_s);
    EXPECT_EQ(column(id, u"ContactEmail"_s).toString(), u"zl@example.com"_s);
    EXPECT_EQ(column(id, u"StrDef3"_s).toString(), u"zl_ww"_s);
    EXPECT_EQ(column(id, u"CustomWork"_s).toString(), u"小李"_s);
    EXPECT_EQ(column(id, u"curDate"_s).toDateTime().date(), QDate(2026, 3, 4));
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_customNo")->text(), u"M-7"_s);
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_wangwang")->text(), u"zl_ww"_s);
    EXPECT_EQ(qvtest::pagedChild<QComboBox>(w, "DBCB_saleMan")->currentText(), u"小李"_s);
}

// What the user types or pastes into a box of the editor is held to its column's
// declared length and loses its control characters, so the save stores it as the box
// shows it; a text the program put in a box beyond its column is refused by the save,
// which names the box by its caption.
TEST_F(EditPersonTest, BoxesTakeNoMoreThanTheirColumnAndNoControlCharacters)
{
    struct Case {
        const char* box;
        const char* column;
        int limit;
        bool paste; // by the paste key, else typed as an input method commits it
    };
    // The limits are the declared column lengths. The address is tried both ways, because pasted
    // and typed text reach the box by different routes.
    const Case cases[] = {
        {"DBE_name", "CustomName", 40, false},
        {"DBE_address", "CompanyAddress", 250, true},
        {"DBE_address", "CompanyAddress", 250, false},
        {"DBE_homeAddress", "StrDef1", 255, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.paste ? " pasted" : " typed"));
        const int id = existing();
        auto w = open();
        w->EditState(QString::number(id));
        w->show();
        auto* e = qvtest::pagedChild<QLineEdit>(w, c.box);
        ASSERT_TRUE(e);
        // a NUL and a bell in the text, and more than the column holds
        const QString offered = u"N\u0000U\u0007L"_s + QString(c.limit, u'址');
        if (c.paste) {
            QGuiApplication::clipboard()->setText(offered);
            e->setFocus();
            e->selectAll();
            QKeyEvent key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QApplication::sendEvent(e, &key);
        } else {
            type(w, c.box, offered);
        }
        // Control characters are dropped before the length is cut. At a limit of 40, NUL takes
        // three places and 37 characters follow; cutting first would have spent two places on the
        // dropped characters and left only 38 in all.
        const QString held = u"NUL"_s + QString(c.limit - 3, u'址');
        EXPECT_EQ(e->text(), held);
        boxes->clear();
        boxes->expect();
        click(w, "BB_save");
        EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
        // The stored text must equal the shown one, so nothing is shortened on the way to the
        // table.
        EXPECT_EQ(column(id, QString::fromLatin1(c.column)).toString(), held);
        delete w.data();
    }
}

TEST_F(EditPersonTest, TooLongTextIsRefusedNamingTheBoxAsShown)
{
    const int id = existing();
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    // a text the program puts in the box is not cut
    EXPECT_TRUE(w->setFieldValue(u"CompanyAddress"_s, QString(251, u'址')));
    type(w, "DBE_name", u"赵六"_s);
    boxes->expect();
    // The save is asked to close the editor too, so an editor still open afterwards shows that the
    // refusal stopped both.
    click(w, "BB_saveClose");
    ASSERT_EQ(boxes->calls().size(), 1u);
    // The message gives the caption 单位地址 rather than the column name, with the limit of 250 and
    // the 251 characters found.
    EXPECT_EQ(boxes->calls()[0].text,
              u"无法保存人员信息。\n\r\n\r字段 单位地址 的内容太长：最多 250 个字符，输入了 251 个字符。"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Error);
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible()); // stays open with the user's text
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_address")->text(), QString(251, u'址'));
    // The name was within its limit, yet it is not stored either: one text that is too long
    // refuses the whole save.
    EXPECT_EQ(column(id, u"CustomName"_s).toString(), u"王五"_s);
}

TEST_F(EditPersonTest, CloseWithUnsavedChangesAsks)
{
    struct Case {
        qv::MbResult answer;
        bool closed;
        bool saved;
        int result;
    };
    // Yes saves and closes as Accepted, No closes as Rejected without saving, and Cancel leaves
    // the editor open with no result at all.
    const Case cases[] = {
        {qv::MbResult::Yes, true, true, QDialog::Accepted},
        {qv::MbResult::No, true, false, QDialog::Rejected},
        {qv::MbResult::Cancel, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        const int id = existing();
        m_result = -1;
        boxes->clear();
        auto w = open();
        w->EditState(QString::number(id));
        w->show();
        type(w, "DBE_age", u"41"_s);
        // The answer to the question is queued first, then the message of the save, in the order
        // in which they appear.
        boxes->answer(c.answer);
        if (c.saved)
            boxes->expect(); // 保存完成！
        closeAndFlush(w);
        ASSERT_GE(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, u"客户资料已经被修改，是否保存？"_s);
        EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
        EXPECT_EQ(boxes->calls()[0].buttons, qv::MbButtons::YesNoCancel);
        EXPECT_EQ(w.isNull(), c.closed);
        // Compares two truth values: the age is 41 in the table exactly when the case says it was
        // saved.
        EXPECT_EQ(column(id, u"CustomAge"_s).toString() == u"41"_s, c.saved);
        EXPECT_EQ(m_result, c.result);
        // Only the cancelled round still has an editor to delete.
        if (w)
            delete w.data();
    }
}

TEST_F(EditPersonTest, CloseWithoutChangesAsksNothingAndRemembersTheLowerTab)
{
    auto w = open();
    w->EditState(QString::number(existing()));
    w->show();
    qvtest::pagedChild<QTabWidget>(w, "pgcOther")->setCurrentIndex(2);
    closeAndFlush(w);
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_EQ(m_result, QDialog::Rejected);
    // Closing stores the tab number in two places, in dm for this run and in S_ComSetup; both must
    // agree.
    EXPECT_EQ(dm->getFacenum(), 2);
    EXPECT_EQ(qv::db::scalar(db(), u"select faceNum from S_ComSetup"_s).toInt(), 2);
    auto next = open();
    // The tab is already chosen before a customer is loaded into the next editor.
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(next, "pgcOther")->currentIndex(), 2);
    // and opens on it with its list and buttons
    next->EditState(QString::number(existing(u"赵六"_s)));
    next->show();
    EXPECT_TRUE(qvtest::pagedChild<QWidget>(next, "DBG_remark")->isVisible());
    EXPECT_TRUE(qvtest::pagedChild<QPushButton>(next, "BB_addRemark")->isVisible());
    EXPECT_TRUE(qvtest::pagedChild<QPushButton>(next, "BB_addRemark")->isEnabled());
}

TEST_F(EditPersonTest, RightsOfTheUser)
{
    // True means forbidden. The flags are set before the editor is opened, so it finds them
    // however early it reads them.
    dm->L[2] = true;  // 禁止修改客户资料
    dm->L[14] = true; // 禁止查看联系电话
    dm->L[18] = true; // 禁止管理会员卡
    auto w = open();
    w->EditState(QString::number(existing()));
    w->show();
    EXPECT_FALSE(qvtest::pagedChild<QPushButton>(w, "BB_save")->isEnabled());
    EXPECT_FALSE(qvtest::pagedChild<QPushButton>(w, "BB_saveClose")->isEnabled());
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_mobilenum")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(qvtest::pagedChild<QLineEdit>(w, "DBE_tel")->echoMode(), QLineEdit::Password);
    // The number is masked but may still be typed over: the flag forbids seeing it, not entering
    // one.
    EXPECT_FALSE(qvtest::pagedChild<QLineEdit>(w, "DBE_tel")->isReadOnly());
    EXPECT_FALSE(qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->isTabEnabled(4));
    type(w, "DBE_age", u"41"_s);
    // With saving forbidden, a question whether to save would lead nowhere, so the editor closes
    // and the change is dropped.
    closeAndFlush(w); // no question although changed
    EXPECT_TRUE(boxes->calls().empty());
    EXPECT_TRUE(w.isNull());
}

TEST_F(EditPersonTest, DoubtfulEmailIsQuestioned)
{
    const int id = existing();
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    type(w, "DBE_email", u"a@b"_s);
    // Yes means going back to check: the save stops, the page with the e-mail box comes up, and
    // the column stays null.
    boxes->answer(qv::MbResult::Yes); // check it now
    click(w, "BB_save");
    EXPECT_EQ(boxes->texts(), QStringList{u"您输入的Email地址可能有误，现在核对吗？"_s});
    EXPECT_EQ(qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->currentIndex(), 1);
    EXPECT_TRUE(column(id, u"ContactEmail"_s).isNull());

    boxes->clear();
    // The same address is kept when the user insists; the check questions it but does not forbid
    // it.
    boxes->answer(qv::MbResult::No); // keep it as typed
    boxes->expect();
    click(w, "BB_save");
    EXPECT_EQ(column(id, u"ContactEmail"_s).toString(), u"a@b"_s);

    boxes->clear();
    // Several addresses may stand in one box, separated by a semicolon. Each of these has a dot
    // after the @, unlike a@b, and no question comes.
    type(w, "DBE_email", u"a@b.cn; x.y@z-1.com.cn"_s);
    boxes->expect();
    click(w, "BB_save");
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
}

TEST_F(EditPersonTest, PaymentPasswordIsSetAsHashAndCleared)
{
    const int id = existing();
    auto w = open();
    w->EditState(QString::number(id));
    w->show();
    type(w, "DBE_cardPass", u"8888"_s);
    boxes->expect();
    click(w, "BB_save");
    const QString stored = column(id, u"cardPass"_s).toString();
    // The stored text is checked through verifyPassword() and not against 8888, because the column
    // holds a hash.
    EXPECT_TRUE(qv::verifyPassword(u"8888"_s, stored));
    EXPECT_TRUE(qvtest::pagedChild<QLineEdit>(w, "DBE_cardPass")->text().isEmpty()); // never shown
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblCardPassState")->text(), u"(已设置)"_s);

    // an unrelated edit keeps the password
    type(w, "DBE_age", u"50"_s);
    boxes->expect();
    click(w, "BB_save");
    // The box is empty after a save, so an empty box has to mean "unchanged". Were it taken as a
    // new value, this save of the age would wipe the password.
    EXPECT_EQ(column(id, u"cardPass"_s).toString(), stored);

    // Since an empty box keeps the password, removing it needs this separate tick, which counts as
    // a change by itself.
    qvtest::pagedChild<QCheckBox>(w, "chkClearCardPass")->setChecked(true);
    EXPECT_TRUE(w->isModified());
    boxes->expect();
    click(w, "BB_save");
    EXPECT_TRUE(column(id, u"cardPass"_s).toString().isEmpty());
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblCardPassState")->text(), u"(未设置)"_s);
}

TEST_F(EditPersonTest, NumbersFromACallReFileEarlierRecords)
{
    // A call from an unknown number is filed under customer -1, and the message below under the
    // name 未知. Both carry the number that the new customer is about to get.
    qv::db::run(db(), u"insert into s_telRecord (customId, userDefField5) values (-1, '13700000000')"_s);
    qv::db::run(db(), u"insert into receive_Sms (MobileNo, CustomName) values ('13700000000', '未知')"_s);
    auto w = open();
    w->BB_appendClick();
    // Presets of the kind a call supplies: the directory, the number, and the mark that the mobile
    // number has changed.
    w->setDirectory(1);
    w->setFieldValue(u"MobileNo"_s, u"13700000000"_s);
    w->setMobileChanged();
    w->show();
    EXPECT_FALSE(w->isModified()); // presets are no change of the user
    type(w, "DBE_name", u"来电客户"_s);
    boxes->expect();
    boxes->answer(qv::MbResult::No);
    click(w, "BB_save");
    const int id = w->customId();
    // The table has a single row, so the query needs no condition: the call filed under -1 now
    // belongs to the new customer.
    EXPECT_EQ(qv::db::scalar(db(), u"select customId from s_telRecord"_s).toInt(), id);
    // The message takes over both the customer's name and the name of the directory.
    EXPECT_EQ(qv::db::scalar(db(), u"select CustomName || '/' || nodeName from receive_Sms"_s).toString(),
              u"来电客户/我的朋友"_s);
}

TEST_F(EditPersonTest, AppendAfterChangesAsksToSaveFirst)
{
    auto w = open();
    w->EditState(QString::number(existing()));
    w->show();
    type(w, "DBE_age", u"22"_s);
    // Cancel gives up the new record: the call returns false and the editor stays on the old
    // customer with the change still in it.
    boxes->answer(qv::MbResult::Cancel);
    EXPECT_FALSE(w->BB_appendClick());
    EXPECT_EQ(boxes->texts(), QStringList{u"客户资料已经被修改，保存后继续？"_s});
    EXPECT_EQ(w->editMode(), u"EDIT"_s);
    boxes->clear();
    boxes->answer(qv::MbResult::Ok);
    boxes->expect(); // 保存完成！
    // Ok saves the old customer first and only then empties the boxes, so the typed age is not
    // lost.
    EXPECT_TRUE(w->BB_appendClick());
    EXPECT_EQ(w->editMode(), u"ADD"_s);
    EXPECT_TRUE(qvtest::pagedChild<QLineEdit>(w, "DBE_name")->text().isEmpty());
    EXPECT_EQ(qvtest::pagedChild<TDirTreeBox>(w, "E_className")->text(), u"我的朋友"_s); // stays for the next one
}

TEST_F(EditPersonTest, CallStatesGoOnToTheDockedRecordingPane)
{
    auto w = open();
    w->BB_appendClick();
    w->show();
    // without a pane the call states are taken and dropped
    for (int m : {qv::WM_TEL_OFFHOOK, qv::WM_DIAL_HANGUP})
        qv::postMessage(w, m);
    // Posted messages wait in the queue; this delivers those meant for the editor at once, without
    // running the rest of the event loop.
    QCoreApplication::sendPostedEvents(w);
    // a stand-in for the recording pane, docked as a call's pane is: the recording
    // area shows and the pane gets every call state, in order
    EXPECT_FALSE(qvtest::child<QWidget>(w, "PRecord")->isVisible());
    auto* pane = new CallStatePane;
    // Docking makes the pane a child of tbwinRec, so it is deleted together with the editor and
    // the test does not delete it.
    w->dockRecordingPane(pane);
    EXPECT_EQ(pane->parentWidget(), qvtest::child<QWidget>(w, "tbwinRec"));
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(qvtest::child<QWidget>(w, "PRecord")->isVisible());
    const QList<int> states{qv::WM_TEL_OFFHOOK, qv::WM_FWT_CONNECTED, qv::WM_TEL_ONHOOK, qv::WM_DIAL_HANGUP};
    for (int m : states)
        qv::postMessage(w, m, 0, 7);
    // Dialing must be held back: the list below still has four entries although five messages were
    // posted.
    qv::postMessage(w, qv::WM_DIAL_DIALING); // no call state of the pane
    QCoreApplication::sendPostedEvents(w);
    EXPECT_EQ(pane->states, states);
    // The 7 sent with each message has to arrive too, not only the message number.
    EXPECT_EQ(pane->lParams, (QList<qintptr>{7, 7, 7, 7}));
}

TEST_F(EditPersonTest, EnterMovesToTheNextControlExceptInTheMemo)
{
    auto w = open();
    w->BB_appendClick();
    w->show();
    w->activateWindow();
    auto* name = qvtest::pagedChild<QLineEdit>(w, "DBE_name");
    name->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(name, &enter);
    EXPECT_NE(w->focusWidget(), name);
    // Enter in a dialog can also press its default button; the editor still being open shows that
    // it only moved the focus.
    EXPECT_TRUE(w->isVisible());

    qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->setCurrentIndex(2);
    auto* memo = qvtest::pagedChild<QPlainTextEdit>(w, "DBM_memo");
    memo->setFocus();
    // The key carries a carriage return as its text, which the memo takes as a line break, so the
    // focus stays and the text is one newline.
    QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, u"\r"_s);
    QApplication::sendEvent(memo, &enter2);
    EXPECT_EQ(w->focusWidget(), memo);
    EXPECT_EQ(memo->toPlainText(), u"\n"_s);
}

TEST_F(EditPersonTest, APageMadeWhenShownKeepsItsPlaceInTheFocusOrder)
{
    auto w = open();
    w->BB_appendClick();
    w->show();
    w->activateWindow();
    auto* tabs = qvtest::child<QTabWidget>(w, "PC_editPerson");
    // each page made in turn: Tab passes through its controls, then on to the lower
    // lists, as on the first page
    for (const auto& [page, first] : {std::pair{0, "DBE_name"}, std::pair{1, "DBE_wangwang"},
                                      std::pair{3, "DB_MyField1"}, std::pair{4, "DBE_customNo"}}) {
        SCOPED_TRACE(first);
        tabs->setCurrentIndex(page);
        auto* box = qvtest::child<QWidget>(w, first);
        box->setFocus();
        ASSERT_EQ(w->focusWidget(), box);
        QWidget* at = box;
        // Follows Tab from the first box until the focus leaves the page. The limit of 80 steps
        // ends the loop if the focus goes round in circles inside the page.
        for (int i = 0; i < 80 && at && tabs->widget(page)->isAncestorOf(at); ++i) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(at, &tab);
            at = w->focusWidget();
        }
        ASSERT_TRUE(at);
        // The first control reached outside the page must lie in the lower lists. If the limit
        // ended the loop, the focus is still on the page and this fails as well, naming the
        // control.
        EXPECT_TRUE(qvtest::child<QTabWidget>(w, "pgcOther")->isAncestorOf(at)) << at->objectName().toStdString();
    }
}

} // namespace
