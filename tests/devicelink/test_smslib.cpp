// The SMS template library: its classes and templates, the tree and the list, the
// picker and maintenance modes, the import from workbooks of two writers and the
// export, offscreen with scripted boxes.
#include "SmsOpenings.h"
#include "AppPaths.h"
#include "BigSheets.h"
#include "SheetProgress.h"
#include "Browser.h"
#include "CodePage.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DeviceLinkOpeners.h"
#include "EditSMSType.h"
#include "EditSmsLib.h"
#include "GridExport.h"
#include "GridKit.h"
#include "GroupSend.h"
#include "LoadedRow.h"
#include "ManSMSType.h"
#include "ManSmsLib.h"
#include "SecondCounter.h"
#include "SendOneSms.h"
#include "SmsImport.h"
#include "FileChooser.h"
#include "SmsLibRules.h"
#include "TxtSms.h"
#include "WindowKit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <freexl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// SMS_FIXTURES has to expand to a quoted string, because it is joined to the file name by literal
// concatenation. The tests use three sheets of this workbook by index: 0 holds the ten rows, 1 the
// value that is too long, 2 no data at all.
const QString kFixture = QStringLiteral(SMS_FIXTURES "/templates.xls");

// Base of the window tests here. Controls are found at run time by object name, so renaming a
// widget or an action in a form breaks these tests without a compile error.
class SmsLibTest : public qvtest::DatabaseTest {
protected:
    // The base class is set up first, then the browser hook is replaced by a recorder: it notes
    // the local path in opened and answers browserWorks. That flag is read when the hook is
    // called, so a test may still change it after SetUp.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::setBrowser([this](const QUrl& u) {
            opened.append(u.toLocalFile());
            return browserWorks;
        });
    }
    // The hooks hold lambdas that capture this fixture, and the chooser lambdas of some tests
    // capture it too. They are emptied before the base class tears down, since a hook left in
    // place would point at a destroyed test object.
    void TearDown() override
    {
        qv::setBrowser({});
        qv::setFileChooser({});
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    int count(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(db(), sql, p).toInt(); }
    // The id -1 stands for a row not stored yet. The returned id is what the tests pass on as
    // ClassId, so a test can address the class without reading it back by name.
    int addClass(const QString& name) { return qv::smslib::saveClass(db(), -1, name); }
    int addSms(int classId, const QString& text) { return qv::smslib::saveTemplate(db(), {-1, classId, text}); }
    // Runs fn on the next modal window of that class once it shows (the window the
    // click under test opens with exec), then lets the click go on.
    void onModal(const char* className, std::function<void(QWidget*)> fn)
    {
        // The click under test blocks in the nested event loop of exec, so fn can only be driven
        // from inside that loop, by a timer. Arm it before the click. The timer has no parent and
        // frees itself once the awaited window has been found.
        auto* poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [poll, className, fn] {
            QWidget* t = QApplication::activeModalWidget();
            // inherits compares the Qt meta-object name, base classes included. Another modal
            // window on top does not match, so the timer goes on polling until the right one is
            // active.
            if (t && t->inherits(className)) {
                // Stopped before fn runs: fn may click something that spins another event loop,
                // and a running timer would then find the same window and call fn a second time.
                // deleteLater is used because this code runs inside the timer's own signal.
                poll->stop();
                poll->deleteLater();
                fn(t);
            }
        });
        poll->start();
    }
    static QTreeWidget* tree(QWidget* w) { return qvtest::child<QTreeWidget>(w, "TV_class"); }
    // Searches all levels of the tree for the exact text and gives null when there is none, so
    // tests can also assert that a class has gone.
    static QTreeWidgetItem* node(QWidget* w, const QString& name)
    {
        const auto found = tree(w)->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    static QAction* act(QWidget* w, const char* name)
    {
        auto* a = w->findChild<QAction*>(QLatin1StringView(name));
        if (!a)
            ADD_FAILURE() << "no action " << name;
        return a;
    }
    // The library window and the class list both name their grid DBGE_list_grid, so this helper
    // and listed() find the grid in either.
    static qv::grid::GridView* grid(QWidget* w) { return qvtest::child<qv::grid::GridView>(w, "DBGE_list_grid"); }
    // Reads the grid's model in row order, which shows what the window lists at this moment;
    // stored() below reads the table itself. Comparing the two separates a stale list from a
    // failed write.
    static QStringList listed(QWidget* w)
    {
        QStringList out;
        auto* g = grid(w);
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out.append(g->model()->value(r, u"SmsContent"_s).toString());
        return out;
    }
    // Ordered by SmsID, so that a whole list can be compared and the order of the rows is checked
    // along with their texts.
    QStringList stored()
    {
        QStringList out;
        QSqlQuery q = qv::db::run(db(), u"select SmsContent from S_Sms order by SmsID"_s);
        while (q.next())
            out.append(q.value(0).toString());
        return out;
    }

    QStringList opened;
    // False plays a machine on which the file cannot be opened; the path is still recorded in
    // opened, since the recorder appends before it answers.
    bool browserWorks = true;
};

} // namespace

// ---- classes ----

struct ClassDeleteCase {
    // Becomes part of the test's name through the generator lambda, so it may hold only letters,
    // digits and underscores.
    const char* name;
    bool fromTree;     // the tree's menu, else the class list
    bool holdsTemplate;
    QStringList boxes; // every box, in order
    // Two classes are added at the start, so 2 means the delete was refused and 1 means it went
    // through.
    int classesLeft;
};

class ClassDelete : public SmsLibTest, public ::testing::WithParamInterface<ClassDeleteCase> {};

// Runs the same delete through the tree's menu or the class list's button. A refusal must leave
// the class and its template in place, and a delete must remove just the chosen class, which is
// why a second one is added.
TEST_P(ClassDelete, RefusedWhileTheClassHoldsTemplates)
{
    const ClassDeleteCase& c = GetParam();
    const int id = addClass(u"节日"_s);
    addClass(u"问候"_s);
    if (c.holdsTemplate)
        addSms(id, u"节日快乐"_s);
    boxes->expectAny();
    if (c.fromTree) {
        qv::ui::Modal<TFManSmsLib> w(nullptr);
        tree(w.get())->setCurrentItem(node(w.get(), u"节日"_s));
        act(w.get(), "N_delType")->trigger();
        // Compares two conditions, so it checks both ways: the node has to be gone when one class
        // is left and has to be still there when two are.
        EXPECT_EQ(node(w.get(), u"节日"_s) == nullptr, c.classesLeft == 1);
        // after a delete the root is selected and every template is listed
        if (c.classesLeft == 1) {
            EXPECT_EQ(tree(w.get())->currentItem()->text(0), u"所有短信类别"_s);
        }
    } else {
        qv::ui::Modal<TFManSMSType> w(nullptr);
        auto* g = grid(w.get());
        // The row is looked up by its key, so the test does not depend on how the class list is
        // sorted.
        g->setCurrentRow(g->model()->findRow(id));
        qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
        EXPECT_EQ(g->model()->rowCount(), c.classesLeft);
    }
    EXPECT_EQ(boxes->texts(), c.boxes);
    EXPECT_EQ(count(u"select count(*) from S_SmsClass"_s), c.classesLeft);
    // A refused delete must not take the template along, so its row is counted as well as the
    // classes.
    EXPECT_EQ(count(u"select count(*) from S_Sms"_s), c.holdsTemplate ? 1 : 0);
}

const QString kRefuse = u"该短信类别下已经录入短信，不能删除！"_s;
// The character after the class name is the full-width space U+3000, not an ASCII blank. The box
// texts are compared exactly, so it matters.
const QString kAskTree = u"确定要删除类别：节日　吗？"_s;
const QString kAskList = u"确定要删除所选记录吗？"_s;

// In both windows the question comes first and the refusal after it, so the check for templates
// follows the confirmation. After a successful delete the tree reports completion, while the list
// shows no further box.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClassDelete,
    ::testing::Values(ClassDeleteCase{"treeHolding", true, true, {kAskTree, kRefuse}, 2},
                      ClassDeleteCase{"treeEmpty", true, false, {kAskTree, u"删除完成。"_s}, 1},
                      ClassDeleteCase{"listHolding", false, true, {kAskList, kRefuse}, 2},
                      ClassDeleteCase{"listEmpty", false, false, {kAskList}, 1}),
    [](const auto& p) { return std::string(p.param.name); });

// A name already taken is met twice: leaving the field gives a warning, and pressing save
// afterwards gives an error and stores nothing. The warning alone does not stop the user from
// going on, so the save has to refuse by itself.
TEST_F(SmsLibTest, DuplicateNameWarnedOnLeavingTheFieldThenRefusedAtSave)
{
    addClass(u"节日"_s);
    QWidget owner;
    // Made with new and an owner because the editor deletes itself when closed; an object on the
    // stack would be destroyed twice. The QPointer turns null at that moment, which the last check
    // relies on.
    auto* w = new TFEditSMSType(&owner);
    const QPointer<TFEditSMSType> guard(w);
    w->BB_addClick();
    w->show();
    // Focus events reach the active window only. Without this the Tab key below would not make the
    // field lose focus, and the warning would not come.
    QApplication::setActiveWindow(w);
    auto* name = qvtest::child<QLineEdit>(w, "DBE_className");
    name->setFocus();
    // Two boxes are announced for the whole test: the warning on leaving the field and the error
    // at save.
    boxes->expect(2);
    name->setText(u"节日"_s);
    QTest::keyClick(name, Qt::Key_Tab); // leaves the field for the next control
    EXPECT_EQ(boxes->texts(), QStringList{u"该类别名称已存在。"_s});
    boxes->clear();
    qvtest::child<QPushButton>(w, "BB_save")->click();
    // The list was cleared after the warning, so exactly one call means that save shows its error
    // without repeating the warning.
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls().front().text, u"无法保存。\n\r\n\r保存出错。"_s);
    EXPECT_EQ(boxes->calls().front().icon, qv::MbIcon::Error);
    EXPECT_EQ(count(u"select count(*) from S_SmsClass"_s), 1);
    w->close();
    // No event loop is running here, so the deferred delete queued by close is delivered by hand
    // before the guard is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "the editor frees itself when closed";
}

TEST_F(SmsLibTest, ClassNamesHoldingQuotesAndWildcardsAreTakenAsTheyAre)
{
    // look-alikes that a pasted or LIKE-matched name would hit
    for (const QString& n : {u"50x"_s, u"abc"_s, u"O'Brien的"_s})
        addSms(addClass(n), n + u"的短信"_s);
    // These names go through the editor, unlike the look-alikes above. Each has to be saved as
    // new: a duplicate check that took 50% as a pattern would find 50x, and a_c would find abc.
    for (const QString& n : {u"50%"_s, u"a_c"_s, u"O'Brien"_s}) {
        boxes->expect();
        qv::ui::Modal<TFEditSMSType> e(nullptr);
        e->BB_addClick();
        qvtest::child<QLineEdit>(e.get(), "DBE_className")->setText(n);
        qvtest::child<QPushButton>(e.get(), "BB_save")->click();
        ASSERT_EQ(boxes->texts(), QStringList{u"保存完成！"_s}) << n.toStdString();
        boxes->clear();
        // After the save, classId() gives the id of the new class, so its template is stored under
        // that class without a search by name.
        addSms(e->classId(), n + u"的短信"_s);
    }
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    for (const QString& n : {u"50%"_s, u"a_c"_s, u"O'Brien"_s, u"abc"_s}) {
        ASSERT_TRUE(node(w.get(), n)) << n.toStdString();
        tree(w.get())->setCurrentItem(node(w.get(), n));
        // Exactly one text is expected for each node. A filter matching by pattern would list the
        // template of 50x under 50% too and that of abc under a_c, giving two rows and a count of
        // 2.
        EXPECT_EQ(listed(w.get()), QStringList{n + u"的短信"_s}) << n.toStdString();
        EXPECT_EQ(qvtest::child<QLabel>(w.get(), "L_count")->text(), u"记录数：1"_s);
    }
}

struct RenameCase {
    const char* name;
    QString newName;
    QString selectedAfter;
};

class RenameClass : public SmsLibTest, public ::testing::WithParamInterface<RenameCase> {};

// Renames a class from the tree's menu while its node is selected. Afterwards a renamed class
// leaves the root selected, while a class saved under its old name stays selected, and the list
// has to agree with the node in both cases.
TEST_P(RenameClass, TreeSelectsTheNodeOnlyWhenTheNameStayed)
{
    const int id = addClass(u"节日"_s);
    addSms(id, u"节日快乐"_s);
    addSms(addClass(u"问候"_s), u"您好"_s);
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    tree(w.get())->setCurrentItem(node(w.get(), u"节日"_s));
    EXPECT_EQ(listed(w.get()), QStringList{u"节日快乐"_s});
    boxes->expect();
    // Armed before the trigger, which does not return until the editor is closed. The lambda needs
    // no capture because GetParam is static.
    onModal("TFEditSMSType", [](QWidget* e) {
        qvtest::child<QLineEdit>(e, "DBE_className")->setText(GetParam().newName);
        qvtest::child<QPushButton>(e, "BB_save")->click();
        // The save leaves the editor open, so it has to be closed here for the menu action to
        // return.
        e->close();
    });
    act(w.get(), "N_editType")->trigger();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
    EXPECT_EQ(qv::smslib::className(db(), id), GetParam().newName);
    ASSERT_TRUE(tree(w.get())->currentItem());
    EXPECT_EQ(tree(w.get())->currentItem()->text(0), GetParam().selectedAfter);
    // the list follows the selected node
    EXPECT_EQ(listed(w.get()).size(), GetParam().selectedAfter == u"所有短信类别"_s ? 2 : 1);
}

// The nameKept case saves the name it already has, which must not be taken for a duplicate of
// itself.
INSTANTIATE_TEST_SUITE_P(Cases, RenameClass,
                         ::testing::Values(RenameCase{"renamed", u"节假日"_s, u"所有短信类别"_s},
                                           RenameCase{"nameKept", u"节日"_s, u"节日"_s}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SmsLibTest, TreeMenuEditAndDeleteNeedAClassNode)
{
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    auto* menu = qvtest::child<QMenu>(w.get(), "PM_tree");
    // The menu's actions are enabled and disabled in the handler of this signal. Emitting it does
    // the same work without popping the menu up.
    emit menu->aboutToShow();
    EXPECT_FALSE(act(w.get(), "N_editType")->isEnabled()) << "only the root";
    EXPECT_TRUE(act(w.get(), "N_addType")->isEnabled());

    addClass(u"节日"_s);
    // The first window read its classes before this one was added, so a second window is made
    // whose tree holds the new node.
    qv::ui::Modal<TFManSmsLib> v(nullptr);
    auto* vmenu = qvtest::child<QMenu>(v.get(), "PM_tree");
    emit vmenu->aboutToShow();
    EXPECT_FALSE(act(v.get(), "N_delType")->isEnabled()) << "the root is selected";
    tree(v.get())->setCurrentItem(node(v.get(), u"节日"_s));
    // Emitted again because the selection has changed since the last time; the states belong to
    // the moment the menu is about to show.
    emit vmenu->aboutToShow();
    EXPECT_TRUE(act(v.get(), "N_editType")->isEnabled());
    EXPECT_TRUE(act(v.get(), "N_delType")->isEnabled());

    // the list's menu edits and deletes only while the list has rows
    auto* lmenu = qvtest::child<QMenu>(v.get(), "PM_list");
    // The selected class has no templates, so the list is empty: there is nothing to edit or
    // delete, but adding stays possible.
    emit lmenu->aboutToShow();
    EXPECT_FALSE(act(v.get(), "N_edit")->isEnabled());
    EXPECT_FALSE(act(v.get(), "N_delete")->isEnabled());
    EXPECT_TRUE(act(v.get(), "N_add")->isEnabled());
}

// ---- templates ----

TEST_F(SmsLibTest, NewTemplateNeedsAClass)
{
    // A class does exist, so both refusals below come from none being chosen and not from an empty
    // list of classes.
    addClass(u"节日"_s);
    // the library refuses while the root is selected
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_add")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请先选择短信类别！"_s});
    boxes->clear();

    // the editor refuses a template without a class
    qv::ui::Modal<TFEditSmsLib> e(nullptr);
    // No class is handed over with setTypeid first, so the new template has a text but no class
    // when save is pressed.
    e->BB_addClick();
    qvtest::child<QPlainTextEdit>(e.get(), "DBM_content")->setPlainText(u"您好"_s);
    boxes->expect();
    qvtest::child<QPushButton>(e.get(), "BB_save")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"请选择短信类别！"_s});
    EXPECT_EQ(count(u"select count(*) from S_Sms"_s), 0);
}

// Takes one template through adding, changing and deleting with the library's own buttons, and
// checks after each step that the list was refreshed. The template of the other class has to
// survive to the end.
TEST_F(SmsLibTest, AddEditAndDeleteFromTheLibrary)
{
    const int id = addClass(u"节日"_s);
    addSms(addClass(u"问候"_s), u"您好"_s);
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    tree(w.get())->setCurrentItem(node(w.get(), u"节日"_s));
    // The table already holds one template, in the other class, so 0 shows that the count follows
    // the selected class and not the whole table.
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "L_count")->text(), u"记录数：0"_s);

    boxes->expect();
    onModal("TFEditSmsLib", [](QWidget* e) {
        // The class selected in the tree arrives in the editor already chosen, so the user does
        // not have to pick it again.
        EXPECT_EQ(qvtest::child<QComboBox>(e, "DBLCB_class")->currentText(), u"节日"_s);
        qvtest::child<QPlainTextEdit>(e, "DBM_content")->setPlainText(u"中秋快乐"_s);
        qvtest::child<QPushButton>(e, "BB_save")->click();
        e->close();
    });
    qvtest::child<QPushButton>(w.get(), "BB_add")->click();
    EXPECT_EQ(listed(w.get()), QStringList{u"中秋快乐"_s});
    EXPECT_EQ(qvtest::child<QLabel>(w.get(), "L_count")->text(), u"记录数：1"_s);
    EXPECT_EQ(count(u"select count(*) from S_Sms where ClassId = ? and SmsContent = '中秋快乐'"_s, {id}), 1);

    onModal("TFEditSmsLib", [](QWidget* e) {
        // While an existing template is being changed the editor does not offer to start a new
        // one.
        EXPECT_FALSE(qvtest::child<QPushButton>(e, "BB_add")->isEnabled());
        qvtest::child<QPlainTextEdit>(e, "DBM_content")->setPlainText(u"国庆快乐"_s);
        qvtest::child<QPushButton>(e, "BB_save")->click();
        e->close();
    });
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_edit")->click();
    EXPECT_EQ(listed(w.get()), QStringList{u"国庆快乐"_s});

    // closing the editor without a save leaves the list as it is
    onModal("TFEditSmsLib", [](QWidget* e) { e->close(); });
    qvtest::child<QPushButton>(w.get(), "BB_edit")->click();
    EXPECT_EQ(listed(w.get()), QStringList{u"国庆快乐"_s});

    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(w.get(), "BB_delete")->click();
    // The boxes were not cleared since the two saves, so the question is the last text and not the
    // first.
    EXPECT_EQ(boxes->texts().last(), u"确定要删除所选记录吗？"_s);
    EXPECT_TRUE(listed(w.get()).isEmpty());
    EXPECT_EQ(stored(), QStringList{u"您好"_s});
}

struct CounterCase {
    const char* name;
    QString text;
    QString counter;
};

class TemplateCounter : public SmsLibTest, public ::testing::WithParamInterface<CounterCase> {};

// Setting the text has to refresh the label at once. The wording before any text differs from the
// counted one: full-width brackets and no colon, against ASCII brackets with a colon, and the
// comparison is exact.
TEST_P(TemplateCounter, CountsCharactersByKind)
{
    qv::ui::Modal<TFEditSmsLib> e(nullptr);
    auto* label = qvtest::child<QLabel>(e.get(), "L_num");
    EXPECT_EQ(label->text(), u"（中文0/70）"_s);
    qvtest::child<QPlainTextEdit>(e.get(), "DBM_content")->setPlainText(GetParam().text);
    EXPECT_EQ(label->text(), GetParam().counter);
}

// One character outside ASCII puts the whole text on the limit of 70: the mixed text has 2 letters
// and 2 Chinese characters and counts as 4/70, while five plain letters count as 5/160.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateCounter,
                         ::testing::Values(CounterCase{"english", u"hello"_s, u"(英文：5/160)"_s},
                                           CounterCase{"chinese", u"你好"_s, u"(中文：2/70)"_s},
                                           CounterCase{"mixed", u"hi你好"_s, u"(中文：4/70)"_s}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- another counter holding the file or changing a class ----

// The other counter holds the file while the template editor reads its class list and
// lets go before it reads the template (it held the file longer than one busy
// time-out, less than two): the editor says what it could not read and is not shown,
// never an editor with an empty class list.
TEST_F(SmsLibTest, AnEditorWhoseClassesCannotBeReadIsNotShown)
{
    const int cls = addClass(u"节日"_s);
    const int sms = addSms(cls, u"中秋快乐"_s);
    qvtest::SecondCounter other(dm->databaseFile());
    ASSERT_TRUE(other.started());
    // this counter waits a tenth of a second, not the program's seconds
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 100);
    const QString failed = u"无法读取短信类别。\n\r\n\r"_s + qv::db::busyText();
    const struct {
        const char* what;
        std::function<bool(TFEditSmsLib*)> open; // as its opener does: true when it may be shown
    } cases[] = {
        {"a template to change", [sms](TFEditSmsLib* e) { return e->EditState(QString::number(sms)); }},
        {"a new template",
         [cls](TFEditSmsLib* e) {
             // The class is set before the new template is begun, the order in which the editor
             // takes it over. BB_addClick reports no result, so loadFailed is asked afterwards.
             e->setTypeid(cls);
             e->BB_addClick();
             return !e->loadFailed();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes->clear();
        // The lock covers just the making of the editor and is released before open runs. The
        // template itself could then be read, so a refusal can come only from the editor
        // remembering that its classes were not loaded.
        ASSERT_EQ(other.lockExclusive(), QString());
        boxes->expect();
        qv::ui::Modal<TFEditSmsLib> e(nullptr); // the class list is read as it is made
        ASSERT_EQ(other.release(), QString());
        EXPECT_FALSE(c.open(e.get())) << "the editor would be shown without its classes";
        // One box in all: the failure is reported when the classes are read, and opening
        // afterwards refuses without saying it again.
        EXPECT_EQ(boxes->texts(), QStringList{failed});
    }

    // the library's buttons: no editor shows, and every box says first what failed
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    tree(w.get())->setCurrentItem(node(w.get(), u"节日"_s));
    ASSERT_EQ(listed(w.get()), QStringList{u"中秋快乐"_s});
    bool editorShown = false;
    // Unlike onModal this timer keeps running, as no window is expected. Should one appear, it is
    // noted and closed, so that the click returns and the test fails instead of hanging.
    auto* poll = new QTimer(w.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&editorShown] {
        QWidget* t = QApplication::activeModalWidget();
        if (t && (t->inherits("TFEditSmsLib") || t->inherits("TFSmsImport"))) {
            editorShown = true;
            t->close();
        }
    });
    poll->start();
    ASSERT_EQ(other.lockExclusive(), QString());
    boxes->expectAny();
    for (const char* button : {"BB_edit", "BB_add", "BB_import"}) {
        SCOPED_TRACE(button);
        boxes->clear();
        qvtest::child<QPushButton>(w.get(), button)->click();
        EXPECT_FALSE(editorShown);
        // Checked before the loop, which would pass without checking anything if no box had been
        // shown.
        ASSERT_FALSE(boxes->texts().isEmpty());
        for (const QString& text : boxes->texts())
            EXPECT_TRUE(text.startsWith(u"无法读取"_s) && text.endsWith(qv::db::busyText())) << text.toStdString();
    }
    // the lists opened while the file is held say what they could not read
    for (const char* list : {"TFManSmsLib", "TFManSMSType"}) {
        SCOPED_TRACE(list);
        boxes->clear();
        // list is a plain character pointer, so comparing it directly with a literal would compare
        // addresses; the string_view compares the text.
        if (list == std::string_view("TFManSmsLib")) {
            // Making the window is enough, because its lists are read in the constructor.
            qv::ui::Modal<TFManSmsLib> l(nullptr);
        } else {
            qv::ui::Modal<TFManSMSType> l(nullptr);
        }
        ASSERT_FALSE(boxes->texts().isEmpty());
        for (const QString& text : boxes->texts())
            EXPECT_TRUE(text.startsWith(u"无法读取"_s) && text.endsWith(qv::db::busyText())) << text.toStdString();
    }
    boxes->expectAny(false);
    ASSERT_EQ(other.release(), QString());
    // The longer wait is put back once the lock is gone, before the table is read for the last
    // check.
    sqlite3_busy_timeout(qv::db::rawHandle(db()), 5000);
    EXPECT_EQ(stored(), QStringList{u"中秋快乐"_s});
}

// Text typed into the template editor is never dropped without a question, whether
// the editor is closed by 关闭(&X) or by Esc.
TEST_F(SmsLibTest, ClosingWithTypedTextAsks)
{
    const int cls = addClass(u"节日"_s);
    const int sms = addSms(cls, u"Happy"_s);
    const QString ask = u"短信内容已经被修改，是否保存？"_s;
    // Each case gives the way of closing, the answer to the question and what must be in the table
    // afterwards. A missing answer means that no question may be asked, which holds when nothing
    // was typed.
    const struct {
        const char* what;
        bool existing;   // an existing template, else a new one
        bool typed;      // keys typed into the text
        bool byEsc;      // closed by Esc, else by 关闭(&X)
        std::optional<qv::MbResult> answer; // to the question; none: no question
        bool open;       // the editor still open afterwards
        QStringList stored;
    } cases[] = {
        {"nothing typed", true, false, false, std::nullopt, false, {u"Happy"_s}},
        {"typed, cancel", true, true, false, qv::MbResult::Cancel, true, {u"Happy"_s}},
        {"typed, no", true, true, true, qv::MbResult::No, false, {u"Happy"_s}},
        {"typed, yes", true, true, false, qv::MbResult::Yes, false, {u"Happy day"_s}},
        {"a new one typed, no", false, true, true, qv::MbResult::No, false, {u"Happy"_s}},
        {"a new one typed, yes", false, true, false, qv::MbResult::Yes, false, {u"Happy"_s, u" day"_s}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the table back to the single template with its first text, because the Yes cases
        // change it or add a second row.
        qv::db::run(db(), u"delete from S_Sms where SmsID <> ?"_s, {sms});
        qv::db::run(db(), u"update S_Sms set SmsContent = 'Happy'"_s);
        QWidget owner;
        auto* e = new TFEditSmsLib(&owner);
        const QPointer<TFEditSmsLib> guard(e);
        if (c.existing) {
            ASSERT_TRUE(e->EditState(QString::number(sms)));
        } else {
            e->setTypeid(cls);
            e->BB_addClick();
        }
        e->show();
        QApplication::setActiveWindow(e);
        auto* text = qvtest::child<QPlainTextEdit>(e, "DBM_content");
        text->setFocus();
        // Typing goes in at the cursor. At the end, " day" turns "Happy" into "Happy day"; at the
        // start the stored text would differ.
        text->moveCursor(QTextCursor::End);
        if (c.typed)
            QTest::keyClicks(text, u" day"_s);
        boxes->clear();
        if (c.answer) {
            boxes->answer(*c.answer);
            if (*c.answer == qv::MbResult::Yes)
                boxes->expect(); // 保存完成！
        }
        if (c.byEsc)
            QTest::keyClick(e, Qt::Key_Escape);
        else
            qvtest::child<QPushButton>(e, "BB_close")->click();
        // Delivers the deferred delete of an editor that was closed, so that the guard below tells
        // a closed editor from one still open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // value(0) gives an empty string when no box was shown, so the same line also checks that
        // nothing was asked.
        EXPECT_EQ(boxes->texts().value(0), c.answer ? ask : QString());
        EXPECT_EQ(bool(guard) && guard->isVisible(), c.open);
        if (guard && c.open) {
            EXPECT_EQ(text->toPlainText(), u"Happy day"_s) << "what was typed stays";
        }
        EXPECT_EQ(stored(), c.stored);
        // Removes the editor that Cancel left open. For one already freed the guard is null, and
        // deleting null does nothing.
        delete guard.data();
    }
}

// The other counter (the sqlite3 shell on the same file) renames a class the tree
// still shows: 修改短信类别 on it says why nothing opens, and the tree shows the
// classes as they are now.
TEST_F(SmsLibTest, EditingAClassAnotherCounterRenamedSaysWhy)
{
    // Needs the sqlite3 command on the search path; without it the test fails rather than being
    // skipped.
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_s);
    ASSERT_FALSE(shell.isEmpty()) << "the sqlite3 command is not installed";
    const int cls = addClass(u"节日"_s);
    addSms(cls, u"中秋快乐"_s);
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    tree(w.get())->setCurrentItem(node(w.get(), u"节日"_s));
    // execute waits for the command to end and returns its exit code, so the new name is in the
    // file before the menu is used. The ClassId stays the same and just the name changes, while
    // the tree still shows the old one.
    ASSERT_EQ(QProcess::execute(shell, {dm->databaseFile(),
                                        u"update S_SmsClass set ClassName = '节假日' where ClassId = %1;"_s.arg(cls)}),
              0);
    bool editorShown = false;
    auto* poll = new QTimer(w.get());
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&editorShown] {
        if (QWidget* t = QApplication::activeModalWidget(); t && t->inherits("TFEditSMSType")) {
            editorShown = true;
            t->close();
        }
    });
    poll->start();
    boxes->expect();
    act(w.get(), "N_editType")->trigger();
    EXPECT_FALSE(editorShown);
    // The box names the class as the tree showed it. Afterwards the tree has been read anew: the
    // old name is gone and the new one is there.
    EXPECT_EQ(boxes->texts(), QStringList{u"短信类别“节日”已不存在，可能已被其他用户修改或删除。"_s});
    EXPECT_FALSE(node(w.get(), u"节日"_s));
    EXPECT_TRUE(node(w.get(), u"节假日"_s));
    EXPECT_EQ(qv::smslib::className(db(), cls), u"节假日"_s);
}

// ---- picker and maintenance ----

TEST_F(SmsLibTest, PickerHandsTheDoubleClickedTextToTheComposeWindows)
{
    const int id = addClass(u"问候"_s);
    addSms(id, u"欢迎光临本店"_s);
    addSms(id, u"祝您生日快乐，全场八折"_s);

    // the number list replaces its text; the single SMS puts a short greeting in front
    TFTxtSms txt;
    qvtest::child<QPlainTextEdit>(&txt, "M_sms")->setPlainText(u"旧的内容"_s);
    TFSendOneSms one;
    qvtest::child<QPlainTextEdit>(&one, "M_sms")->setPlainText(u"张先生，"_s);
    struct Caller {
        QWidget* window;
        QString expected;
    };
    // Both windows open the same library from a button of the same name, but take the text
    // differently: one replaces what was there, the other keeps its greeting and puts the chosen
    // text after it.
    for (const Caller& c : {Caller{&txt, u"祝您生日快乐，全场八折"_s}, Caller{&one, u"张先生，祝您生日快乐，全场八折"_s}}) {
        auto* button = qvtest::child<QPushButton>(c.window, "BB_smsLib");
        ASSERT_TRUE(button->isEnabled());
        bool picker = false;
        onModal("TFManSmsLib", [&picker](QWidget* lib) {
            picker = static_cast<TFManSmsLib*>(lib)->isPicker();
            // Row 1 is the second template. The double click itself has to close the picker, since
            // nothing else here does; if it did not, the click below would not return.
            emit qvtest::child<qv::grid::GridView>(lib, "DBGE_list_grid")->rowDoubleClicked(1);
        });
        button->click();
        EXPECT_TRUE(picker);
        EXPECT_EQ(qvtest::child<QPlainTextEdit>(c.window, "M_sms")->toPlainText(), c.expected);
    }

    // closed without a choice, the text stays
    onModal("TFManSmsLib", [](QWidget* lib) { lib->close(); });
    qvtest::child<QPushButton>(&txt, "BB_smsLib")->click();
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(&txt, "M_sms")->toPlainText(), u"祝您生日快乐，全场八折"_s);
}

TEST_F(SmsLibTest, MaintenanceDoubleClickOpensTheEditor)
{
    addSms(addClass(u"问候"_s), u"欢迎光临本店"_s);
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    EXPECT_FALSE(w->isPicker());
    QString editorShowed;
    onModal("TFEditSmsLib", [&editorShowed](QWidget* e) {
        editorShowed = qvtest::child<QPlainTextEdit>(e, "DBM_content")->toPlainText();
        e->close();
    });
    emit grid(w.get())->rowDoubleClicked(0);
    EXPECT_EQ(editorShowed, u"欢迎光临本店"_s);
    ASSERT_TRUE(w);
    // The same double click that accepts the picker opens the editor here, so the window must
    // still be there and must not have been accepted.
    EXPECT_NE(w->result(), QDialog::Accepted) << "maintenance hands nothing back";
}

TEST_F(SmsLibTest, OpenerServesTheMainWindow)
{
    // The openers must be registered before openWindow can find one, and they are cleared at the
    // end so that other tests in this process start without them.
    qv::devicelink::registerDeviceLinkOpeners();
    EXPECT_TRUE(qv::hasOpener<qv::OpenSmsLibrary>());
    bool maintenance = false;
    onModal("TFManSmsLib", [&maintenance](QWidget* lib) {
        // Worked out while the window is open. The library must not be a picker and must have no
        // parent, although a main window is passed to the opener.
        maintenance = !static_cast<TFManSmsLib*>(lib)->isPicker() && lib->parent() == nullptr;
        lib->close();
    });
    QWidget main;
    qv::openWindow(qv::OpenSmsLibrary{}, &main);
    EXPECT_TRUE(maintenance);
    qv::clearOpeners();
}

// ---- import ----

namespace {

// The rows of the import fixture's first sheet: titles, then ten rows of which two
// have no text, one a text of exactly 200 characters and one a text between spaces.
QList<QStringList> tenRows()
{
    // Ten data rows, of which the third and the sixth have no text in the first column but do have
    // a remark, so a row counts as empty by its text column and not by being blank throughout.
    return {{u"短信内容"_s, u"备注"_s},
            {u"您好，欢迎光临本店！"_s, {}},
            {u"新品上市，全场八折优惠。"_s, {}},
            {{}, u"空"_s},
            {QString(200, u'长'), u"二百字"_s},
            {u"Hello, 祝您生日快乐！"_s, {}},
            {{}, u"空"_s},
            {u"  感谢您的支持  "_s, u"前后有空格"_s},
            {u"会员积分已到账。"_s, {}},
            {u"周末特价，欢迎选购。"_s, {}},
            {u"新年快乐！"_s, {}}};
}
// The text of 201 characters is one past the accepted 200. The titles are row 1 of the sheet, so
// it stands in row 4, the number expected in the error file.
const QList<QStringList> kLongRows{
    {u"短信内容"_s}, {u"第一条"_s}, {u"第二条"_s}, {QString(201, u'超')}, {u"第四条"_s}};

// What tenRows() leaves after the check: the two rows without text are gone, the text of 200
// characters is whole, and the blanks around one text have been trimmed. The order is that of the
// sheet.
const QStringList kImported{u"您好，欢迎光临本店！"_s, u"新品上市，全场八折优惠。"_s, QString(200, u'长'),
                            u"Hello, 祝您生日快乐！"_s, u"感谢您的支持"_s, u"会员积分已到账。"_s,
                            u"周末特价，欢迎选购。"_s, u"新年快乐！"_s};

} // namespace

class SmsImportTest : public SmsLibTest {
protected:
    // An .xls file written by the grid kit's own writer from a table of rows (the
    // first row the titles).
    QString gridKitXls(const QString& name, const QList<QStringList>& rows)
    {
        const QStringList titles = rows.first();
        QStringList cols;
        for (int c = 0; c < titles.size(); ++c)
            cols.append(u"c"_s + QString::number(c));
        // The titles become captions and the columns get plain names, so a title may hold any
        // characters. Two titles give the columns n, c0 and c1, with n keeping the order of the
        // rows.
        qv::db::run(db(), u"create temp table sheet_rows (n integer, "_s + cols.join(u" text, "_s) + u" text)"_s);
        for (int r = 1; r < rows.size(); ++r) {
            QVariantList p{r};
            // Runs over the titles and not over the row's own cells: value(c) gives a null string
            // past the end, so a short row still binds as many values as the statement has places.
            for (int c = 0; c < titles.size(); ++c)
                p.append(rows[r].value(c));
            // One place for n and one for each title: two titles give "values (?, ?, ?)".
            qv::db::run(db(), u"insert into sheet_rows values (?"_s + u", ?"_s.repeated(titles.size()) + u")"_s, p);
        }
        qv::grid::SqlPageModel model;
        QList<qv::grid::Column> columns;
        for (int c = 0; c < titles.size(); ++c)
            columns.append({cols[c], titles[c]});
        model.setColumns(columns);
        model.setKeyField(u"n"_s);
        model.setQuery(db(), u"select * from sheet_rows"_s);
        // Sorted by n, so the rows come out in the order of the table handed in; the sheet row
        // numbers checked later depend on it.
        model.setSortKeys({{u"n"_s, false}});
        const QString file = path(name);
        EXPECT_TRUE(qv::grid::exportRows(model, columns, file));
        // The table lasts as long as the connection, so without the drop a second workbook made in
        // the same test would fail at its create.
        qv::db::run(db(), u"drop table sheet_rows"_s);
        return file;
    }
    // Opens the import on a file and sheet, chooses the class and runs the import with
    // every question answered yes.
    void runImport(TFSmsImport* d, const QString& file, int sheet, const QString& className)
    {
        d->openWorkbook(file);
        auto* sheets = qvtest::child<QComboBox>(d, "cbbSheet");
        // Opening the workbook already loads the first sheet. For another one activated is emitted
        // by hand, because Qt sends it for a user's choice and not for setCurrentIndex.
        if (sheet != 0) {
            sheets->setCurrentIndex(sheet);
            emit sheets->activated(sheet);
        }
        auto* classes = qvtest::child<QComboBox>(d, "cbbClass");
        // findText gives -1 for a name that is not in the list, which leaves the box without a
        // choice, so a misspelt class ends in the message asking for one.
        classes->setCurrentIndex(classes->findText(className));
        qvtest::child<QPushButton>(d, "BB_import")->click();
    }
    QString errorInfoPath() const { return QDir(qv::programFolder()).filePath(u"ErrorInfo.txt"_s); }
};

struct OriginCase {
    const char* name;
    bool fixture; // the committed workbook, else one the grid kit writes
};

class ImportOrigin : public SmsImportTest, public ::testing::WithParamInterface<OriginCase> {
protected:
    // the committed workbook is imported from a copy in the test's folder: the list of
    // faulty rows goes beside the workbook, never into the source tree
    QString fixtureCopy()
    {
        const QString copy = path(u"templates.xls"_s);
        // QFile::copy does not overwrite, so an existing copy is used again.
        if (!QFile::exists(copy))
            QFile::copy(kFixture, copy);
        return copy;
    }
    QString tenRowFile() { return GetParam().fixture ? fixtureCopy() : gridKitXls(u"ten.xls"_s, tenRows()); }
    QString longFile() { return GetParam().fixture ? fixtureCopy() : gridKitXls(u"long.xls"_s, kLongRows); }
    // The committed workbook has the long value on its second sheet, while the one written by the
    // grid kit has a single sheet.
    int longSheet() const { return GetParam().fixture ? 1 : 0; }
};

// A big workbook: "取消" in the read's progress box, pressed while the window paints,
// loads nothing and says nothing, and "开始导入" imports nothing.
// So does one pressed while the table is built after the read (a sheet of wide MULRK
// rows among them).
TEST_F(SmsImportTest, ACancelledReadOfABigWorkbookLoadsNothing)
{
    ASSERT_TRUE(qvtest::writeExportedSheet(path(u"big.xls"_s), 30000, 5));
    // 256 columns is the full width of an .xls sheet.
    ASSERT_TRUE(qvtest::writeXlwtNumberSheet(path(u"wide.xls"_s), 2000, 256));
    addClass(u"节日"_s);
    struct Case {
        const char16_t* file;
        // With -1 any value of the bar is past it, so the press comes at the first chance, during
        // the read. With kReadPart it waits until the reading share is over and falls into the
        // building of the table.
        int pressPast; // the bar's value after which "取消" is pressed
    };
    for (const Case& c : {Case{u"big.xls", -1}, Case{u"big.xls", qv::sheet::ReadProgressBox::kReadPart},
                          Case{u"wide.xls", -1}, Case{u"wide.xls", qv::sheet::ReadProgressBox::kReadPart}}) {
        const QString file = path(QString::fromUtf16(c.file));
        SCOPED_TRACE(file.toStdString() + " " + std::to_string(c.pressPast));
        boxes->clear();
        qv::ui::Modal<TFSmsImport> d(nullptr);
        d->show();
        qvtest::openAndCancelTheRead(d.get(), [&] { d->openWorkbook(file); }, c.pressPast);
        EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
        EXPECT_EQ(d->table().rowCount(), 0);
        boxes->expect();
        qvtest::child<QPushButton>(d.get(), "BB_import")->click();
        // After a cancel the window behaves as if no workbook had been chosen, so the import asks
        // for one and does not go on with an empty or partly read table.
        EXPECT_EQ(boxes->texts(), QStringList{u"请选择要导入的Excel文件！"_s});
        EXPECT_EQ(count(u"select count(*) from S_Sms"_s), 0);
    }
}

// The sheet has two columns, so the question about them comes first, then the one naming the
// class, then the totals: 10 rows read, 8 stored, 2 dropped as empty.
TEST_P(ImportOrigin, TenRowsWithTwoEmptyImportEight)
{
    const int festival = addClass(u"节日"_s);
    addClass(u"问候"_s);
    qv::ui::Modal<TFSmsImport> d(nullptr);
    boxes->expectAny();
    runImport(d.get(), tenRowFile(), 0, u"节日"_s);
    EXPECT_EQ(boxes->texts(),
              (QStringList{qv::smslib::columnsQuestion(2), u"确实要将Excel文件中的1列导入到目录\"节日\"中去吗？"_s,
                           u"Excel文件共有记录10条。\r\n\r\n导入的有效记录8条。\r\n\r\n删除的空记录2条。"_s}));
    EXPECT_EQ(boxes->calls().back().caption, u"保存完成"_s);
    EXPECT_EQ(stored(), kImported);
    EXPECT_EQ(count(u"select count(*) from S_Sms where ClassId = ?"_s, {festival}), 8);
    // SQLite's length counts characters for text, so this shows that a value of exactly 200 is
    // accepted and stored uncut.
    EXPECT_EQ(count(u"select max(length(SmsContent)) from S_Sms"_s), 200);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->result(), QDialog::Accepted) << "the import closes with OK";
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(QFile::exists(errorInfoPath()));
}

// One value that is too long stops the whole import: the valid rows of the sheet are not stored
// either, and just the template from before remains.
TEST_P(ImportOrigin, ALongValueBlocksTheImportAndNamesItsSheetRow)
{
    addClass(u"节日"_s);
    addSms(addClass(u"问候"_s), u"已有的短信"_s);
    qv::ui::Modal<TFSmsImport> d(nullptr);
    boxes->expectAny();
    runImport(d.get(), longFile(), longSheet(), u"节日"_s);
    EXPECT_EQ(boxes->texts().last(),
              u"EXCEL数据有错误！请检查。\r\n\r\n错误信息保存在："_s + QDir::toNativeSeparators(errorInfoPath()));
    EXPECT_EQ(boxes->calls().back().caption, u"警告"_s);
    EXPECT_EQ(stored(), QStringList{u"已有的短信"_s});
    QFile f(errorInfoPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(qv::fromCodePage(f.readAll()), u"第4行：\r\n短信内容超过长度："_s + QString(201, u'超') + u"\r\n\r\n"_s);
    // The owner's bits are masked out; what is checked is that neither the group nor others can
    // read or write the list.
    EXPECT_EQ(f.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(opened, QStringList{errorInfoPath()});
    EXPECT_TRUE(d) << "the import stays open";
}

// Both workbooks have to give the same boxes and the same rows, so the reader may not depend on
// the habits of one writer.
INSTANTIATE_TEST_SUITE_P(Origins, ImportOrigin,
                         ::testing::Values(OriginCase{"xlwtWorkbook", true}, OriginCase{"gridKitWorkbook", false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SmsImportTest, FixtureSheetsAndTheirColumns)
{
    qv::ui::Modal<TFSmsImport> d(nullptr);
    d->openWorkbook(kFixture);
    auto* sheets = qvtest::child<QComboBox>(d.get(), "cbbSheet");
    ASSERT_EQ(sheets->count(), 3);
    EXPECT_EQ(sheets->itemText(0), u"短信"_s);
    EXPECT_EQ(sheets->itemText(1), u"超长"_s);
    EXPECT_TRUE(sheets->isEnabled());
    auto* column = qvtest::child<QComboBox>(d.get(), "cbbColumn");
    ASSERT_EQ(column->count(), 2);
    EXPECT_EQ(column->itemText(1), u"备注"_s);
    EXPECT_EQ(column->currentText(), u"短信内容"_s);
    EXPECT_EQ(qvtest::child<QLabel>(d.get(), "L_count")->text(), u"共10条记录"_s);
    // Sheet rows are numbered from 1 and the titles take the first, so the first row of data is 2.
    EXPECT_EQ(d->table().sheetRowNumbers.front(), 2);
    EXPECT_EQ(d->table().rows.at(2), (QStringList{QString(), u"空"_s}));
}

struct RefusalCase {
    const char* name;
    QList<QStringList> rows;     // the sheet (first row the titles); empty: no workbook
    QString file;                // a file of these bytes instead
    QString className;           // the class chosen ("" none)
    QList<qv::MbResult> answers; // answers to the questions
    QStringList boxes;
};

class ImportRefusal : public SmsImportTest, public ::testing::WithParamInterface<RefusalCase> {};

// The workbook is made from bytes when file is set, else from rows; with neither, none is opened.
// Whatever stops the import, nothing may be stored and the window has to stay.
TEST_P(ImportRefusal, NothingImported)
{
    const RefusalCase& c = GetParam();
    addClass(u"节日"_s);
    qv::ui::Modal<TFSmsImport> d(nullptr);
    for (qv::MbResult a : c.answers)
        boxes->answer(a);
    boxes->expectAny();
    if (!c.file.isEmpty()) {
        writeFile(u"book.xls"_s, c.file.toUtf8());
        d->openWorkbook(path(u"book.xls"_s));
    } else if (!c.rows.isEmpty()) {
        d->openWorkbook(gridKitXls(u"book.xls"_s, c.rows));
    }
    auto* classes = qvtest::child<QComboBox>(d.get(), "cbbClass");
    classes->setCurrentIndex(classes->findText(c.className));
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    EXPECT_EQ(boxes->texts(), c.boxes);
    EXPECT_EQ(count(u"select count(*) from S_Sms"_s), 0);
    EXPECT_TRUE(d);
}

const QString kAskOne = u"确实要将Excel文件中的1列导入到目录\"节日\"中去吗？"_s;

// The cases show the order of the checks: a missing workbook or text column is reported before any
// question. The question about columns comes before the one about the class, and is left out for a
// sheet with a single column. A No to either ends the import without a further box.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRefusal,
    ::testing::Values(
        RefusalCase{"noWorkbook", {}, {}, u"节日"_s, {}, {u"请选择要导入的Excel文件！"_s}},
        RefusalCase{"notAWorkbook",
                    {},
                    u"短信内容\r\n您好\r\n"_s,
                    u"节日"_s,
                    {},
                    {u"Error code:009"_s, u"该文件不是Excel文件！"_s, u"请选择要导入的Excel文件！"_s}},
        RefusalCase{"noClass", {{u"短信内容"_s}, {u"您好"_s}}, {}, {}, {}, {u"请选择要导入的目录！"_s}},
        RefusalCase{"noTextColumn",
                    {{u"内容"_s, u"备注"_s}, {u"您好"_s, u"x"_s}},
                    {},
                    u"节日"_s,
                    {},
                    {u"Excel文件必须有短信内容列。"_s}},
        RefusalCase{"noToTheColumns",
                    {{u"短信内容"_s, u"备注"_s}, {u"您好"_s, u"x"_s}},
                    {},
                    u"节日"_s,
                    {qv::MbResult::No},
                    {qv::smslib::columnsQuestion(2)}},
        RefusalCase{"noToTheClass",
                    {{u"短信内容"_s}, {u"您好"_s}},
                    {},
                    u"节日"_s,
                    {qv::MbResult::No},
                    {kAskOne}}),
    [](const auto& p) { return std::string(p.param.name); });

// Turning to the empty sheet says so at once, and pressing import afterwards says it again instead
// of using the rows of the sheet loaded before.
TEST_F(SmsImportTest, ASheetWithoutRowsHasNoData)
{
    addClass(u"节日"_s);
    qv::ui::Modal<TFSmsImport> d(nullptr);
    boxes->expectAny();
    d->openWorkbook(kFixture);
    boxes->clear();
    auto* sheets = qvtest::child<QComboBox>(d.get(), "cbbSheet");
    sheets->setCurrentIndex(2);
    emit sheets->activated(2);
    EXPECT_EQ(boxes->texts(), QStringList{u"该Excel文件没有数据。"_s});
    auto* classes = qvtest::child<QComboBox>(d.get(), "cbbClass");
    classes->setCurrentIndex(classes->findText(u"节日"_s));
    qvtest::child<QPushButton>(d.get(), "BB_import")->click();
    EXPECT_EQ(boxes->texts().last(), u"该Excel文件没有数据。"_s);
    EXPECT_EQ(count(u"select count(*) from S_Sms"_s), 0);
}

TEST_F(SmsImportTest, AWriteFailureHalfWayImportsNothing)
{
    const int festival = addClass(u"节日"_s);
    addSms(festival, u"已有的短信"_s);
    // the fifth row written fails
    qv::db::run(db(), u"create trigger refuse before insert on S_Sms when new.SmsContent = 'Hello, 祝您生日快乐！' "
                      u"begin select raise(abort, 'refused'); end"_s);
    qv::ui::Modal<TFSmsImport> d(nullptr);
    boxes->expectAny();
    runImport(d.get(), kFixture, 0, u"节日"_s);
    ASSERT_FALSE(boxes->calls().empty());
    EXPECT_TRUE(boxes->texts().last().startsWith(u"保存出错！\r\n"_s));
    EXPECT_TRUE(boxes->texts().last().contains(u"refused"_s));
    EXPECT_EQ(boxes->calls().back().caption, u"警告"_s);
    // The refused text follows others in the sheet, so some inserts have already run when the
    // trigger aborts. Finding just the old template shows that they were rolled back with it.
    EXPECT_EQ(stored(), QStringList{u"已有的短信"_s});
    EXPECT_TRUE(d);
}

TEST(SmsImportRules, CheckPassDropsEmptyRowsAndNamesSheetRows)
{
    qv::sheet::Sheet s;
    // Each row carries its index in the sheet, counted from 0, and rows 2 and 5 are absent. With
    // lastRow at 6 the table still gets six rows below the titles, 1 to 6.
    s.rows = {{0, {u"标题"_s, u"短信内容"_s}},
              {1, {u"a"_s, u"  "_s}},
              {3, {u"b"_s, QString(201, u'x')}},
              {4, {u"c"_s, u"好"_s}},
              {6, {u"d"_s, QString(202, u'y')}}};
    s.lastRow = 6;
    s.lastColumn = 1;
    qv::sheet::SheetTable t = qv::smslib::importTable(s);
    EXPECT_EQ(t.titles, (QStringList{u"标题"_s, u"短信内容"_s}));
    ASSERT_EQ(t.rowCount(), 6) << "the blank rows between are rows of the sheet";
    EXPECT_EQ(qv::smslib::presetColumn(t.titles), 1);
    // checkImport changes the table it is given: rows without text are taken out, and their sheet
    // numbers with them.
    const qv::smslib::ImportCheck c = qv::smslib::checkImport(t, 1);
    // The rows are reported from the bottom up, so index 6 comes first as row 7 and index 3 second
    // as row 4.
    EXPECT_EQ(c.errors, (QStringList{u"第7行："_s, u"短信内容超过长度："_s + QString(202, u'y') + u"\r\n"_s, u"第4行："_s,
                                     u"短信内容超过长度："_s + QString(201, u'x') + u"\r\n"_s}));
    // Three rows go: index 1, which holds just blanks, and the absent 2 and 5. Left are 3, 4 and
    // 6, which are sheet rows 4, 5 and 7.
    EXPECT_EQ(c.removed, 3);
    EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{4, 5, 7}));
    EXPECT_EQ(t.rows.at(1).value(1), u"好"_s);
}

// A sheet with one cell far to the right of each row: the columns without any cell are
// left out (those kept keep their names), so each row is a few cells, not thousands.
TEST(SmsImportRules, ColumnsWithoutAnyCellAreLeftOut)
{
    qv::sheet::Sheet s;
    // The third member gives the column of each cell, counted from 0. The second row thus has its
    // cells in columns 2 and 16383, and column 1 has none in any row.
    s.rows = {{0, {u"标题"_s}, {0}}, {1, {u"甲"_s, u"节日快乐"_s}, {2, 16383}}, {3, {u"生日快乐"_s}, {16383}}};
    s.lastRow = 3;
    s.lastColumn = 16383;
    const qv::sheet::SheetTable t = qv::smslib::importTable(s);
    // A column without a title is named after its place in the sheet, counted from 1 and not from
    // what is left: column 2 becomes F3 and column 16383 becomes F16384.
    EXPECT_EQ(t.titles, (QStringList{u"标题"_s, u"F3"_s, u"F16384"_s}));
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.rows.at(0), (QStringList{QString(), u"甲"_s, u"节日快乐"_s}));
    // A row absent from the sheet stays an empty list instead of a row of empty cells, so code
    // reading it has to allow for missing columns.
    EXPECT_TRUE(t.rows.at(1).isEmpty());
    EXPECT_EQ(t.rows.at(2), (QStringList{QString(), QString(), u"生日快乐"_s}));
    EXPECT_EQ(t.sheetRowNumbers, (std::vector<int>{2, 3, 4}));
}

// ---- export ----

namespace {

// The cells of an .xls file's first sheet, read by freexl.
QList<QStringList> readXls(const QString& file)
{
    QList<QStringList> rows;
    const void* h = nullptr;
    if (freexl_open(QFile::encodeName(file).constData(), &h) != FREEXL_OK) {
        // Closed after a failed open too, because freexl may already have allocated the handle.
        freexl_close(h);
        ADD_FAILURE() << "freexl cannot open the file";
        return rows;
    }
    freexl_select_active_worksheet(h, 0);
    unsigned int count = 0;
    unsigned short cols = 0;
    freexl_worksheet_dimensions(h, &count, &cols);
    for (unsigned int r = 0; r < count; ++r) {
        QStringList line;
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            // Cells that are not text, or cannot be read, come back as empty strings. A text
            // written as a number or a formula would therefore show up as a difference in the
            // comparison.
            const bool text = freexl_get_cell_value(h, r, c, &v) == FREEXL_OK
                              && (v.type == FREEXL_CELL_TEXT || v.type == FREEXL_CELL_SST_TEXT);
            line.append(text ? QString::fromUtf8(v.value.text_value) : QString());
        }
        rows.append(line);
    }
    freexl_close(h);
    return rows;
}

} // namespace

TEST_F(SmsLibTest, ExportReadsBackWithEveryRow)
{
    const int id = addClass(u"节日"_s);
    // Chosen for what a writer may spoil: a text starting with an equals sign that must stay text,
    // one of 200 characters, and Chinese mixed with Latin letters.
    const QStringList texts{u"中秋快乐，月圆人团圆"_s, u"=1+1 不是公式"_s, QString(200, u'长'), u"Hello 你好"_s};
    for (const QString& t : texts)
        addSms(id, t);
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    qv::setFileChooser([this](QWidget*, const qv::FileQuestion& ask) {
        EXPECT_EQ(ask.caption, u"导出文件"_s);
        EXPECT_EQ(ask.filters, u"Excel文件(*.xls);;文本文件(*.txt)"_s);
        // The chosen name has no extension; the .xls expected below has to be added from the
        // chosen filter.
        return qv::FileChoice{path(u"短信库"_s), u"Excel文件(*.xls)"_s};
    });
    boxes->expect();
    qvtest::child<QPushButton>(w.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), QStringList{u"导出完成"_s});
    const QString file = path(u"短信库.xls"_s);
    EXPECT_EQ(opened, QStringList{file});
    QList<QStringList> expected{{u"短信内容"_s}};
    for (const QString& t : texts)
        expected.append({t});
    // The whole sheet is compared, so an additional column or row would fail as surely as a
    // missing one.
    EXPECT_EQ(readXls(file), expected);
}

struct ExportCase {
    const char* name;
    // Position of the file type in the chooser's list, whose entries are separated by two
    // semicolons: 0 is the Excel type, 1 the text type.
    int filter;
    bool browserWorks;
    QString file;       // written
    QStringList boxes;
    bool openedFile;
};

class ExportKinds : public SmsLibTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportKinds, OpensOnlyAnExcelSheet)
{
    const ExportCase& c = GetParam();
    addSms(addClass(u"节日"_s), u"新年快乐"_s);
    browserWorks = c.browserWorks;
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    qv::setFileChooser([this, &c](QWidget*, const qv::FileQuestion& q) {
        return qv::FileChoice{path(u"out"_s), q.filters.split(u";;"_s).value(c.filter)};
    });
    boxes->expectAny();
    qvtest::child<QPushButton>(w.get(), "BB_export")->click();
    EXPECT_EQ(boxes->texts(), c.boxes);
    EXPECT_TRUE(QFile::exists(path(c.file)));
    // In the Excel case the path is recorded although opening fails. In the text case the same
    // failing browser is not asked at all, so the export ends with its normal message.
    EXPECT_EQ(opened, c.openedFile ? QStringList{path(c.file)} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportKinds,
    ::testing::Values(ExportCase{"excelWithoutProgram", 0, false, u"out.xls"_s, {u"Excel可能没有安装。"_s}, true},
                      ExportCase{"text", 1, false, u"out.txt"_s, {u"导出完成"_s}, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Pictures of the library and of the import for the eye (saved only with $QUORVIA_SHOT_DIR).
TEST_F(SmsImportTest, Pictures)
{
    const int festival = addClass(u"节日祝福"_s);
    addClass(u"促销活动"_s);
    addClass(u"会员关怀"_s);
    for (const QString& t : {u"中秋快乐，月圆人团圆！"_s, u"新春快乐，万事如意！"_s, u"国庆七天乐，欢迎光临。"_s})
        addSms(festival, t);
    qv::ui::Modal<TFManSmsLib> w(nullptr);
    tree(w.get())->setCurrentItem(node(w.get(), u"节日祝福"_s));
    w->show();
    qvtest::shot(w.get(), "sms_library");
    qv::ui::Modal<TFSmsImport> d(nullptr);
    d->openWorkbook(kFixture);
    d->show();
    qvtest::shot(d.get(), "sms_import");
    // Keeps the test meaningful when no pictures are saved: the selected class must list its three
    // templates.
    EXPECT_EQ(listed(w.get()).size(), 3);
}
