// The directory window, the move dialog and the other-directory picker, driven
// offscreen by control name with scripted boxes and input boxes.
#include "DatabaseTest.h"
#include "Db.h"
#include "DirTree.h"
#include "InputBox.h"
#include "ManContact.h"
#include "SaveAsNode.h"
#include "SelectBelongTree.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QInputMethodEvent>

#include <deque>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The fixture holds two small branches and one customer in 金牌会员. Message boxes are answered
// through boxes, input boxes through the answers queue, and open() records how a window finished,
// so a test can press buttons by control name and check the table, the tree and the dialog result.
class DirectoryWindows : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        db = dm->ADOConn();
        // The ids are given explicitly so that tests can select nodes by number. With the
        // template's 我的朋友 there are five directories.
        qv::db::run(db, u"insert into S_ClassType (ClassId, prentId, nodeName) values "
                        u"(2, NULL, '意向客户'), (3, 2, '远期客户'), (4, NULL, '会员'), (5, 4, '金牌会员')"_s);
        qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName) values (5, '张伟')"_s);
        // The responder holds this fixture's this pointer, so TearDown has to remove it before the
        // fixture is gone.
        qv::setInputBoxResponder([this](const qv::InputBoxCall& c) -> std::optional<QString> {
            prompts << c.prompt;
            EXPECT_EQ(c.caption, u"根据销售额自动分类客户设置"_s);
            // An empty queue means that the window asked when the test expected no question. The
            // test fails and the box is answered as cancelled, since front() on an empty deque is
            // undefined.
            EXPECT_FALSE(answers.empty()) << "unexpected input box: " << c.prompt.toStdString();
            if (answers.empty())
                return std::nullopt;
            auto a = answers.front();
            answers.pop_front();
            return a;
        });
    }
    // The order matters: windows waiting for deletion are freed while the database is open, and
    // this copy of the connection is dropped before the base class closes it.
    void TearDown() override
    {
        qv::clearInputBoxResponder();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // windows closed by the test
        db = QSqlDatabase();
        qvtest::DatabaseTest::TearDown();
    }
    // Opens the window and records its result when it finishes.
    template <class W>
    QPointer<W> open(W* w)
    {
        // -1 stands for a window that has not finished; QDialog itself uses 0 for Rejected and 1
        // for Accepted.
        result = -1;
        QObject::connect(w, &QDialog::finished, [this](int r) { result = r; });
        w->show();
        return QPointer<W>(w);
    }
    void select(TDirTree* tree, int id) { ASSERT_TRUE(tree->selectId(id)); }
    // Returns the QVariant unconverted, so that a NULL parent, which marks the top level, can be
    // told from a number.
    QVariant parentOf(int id) { return qv::db::scalar(db, u"select prentId from S_ClassType where ClassId = ?"_s, {id}); }
    void grab(QWidget* w, const QString& name)
    {
        // pictures to look at when QUORVIA_GRAB_DIR names a folder
        if (const QString folder = qEnvironmentVariable("QUORVIA_GRAB_DIR"); !folder.isEmpty())
            w->grab().save(folder + u'/' + name);
    }

    QSqlDatabase db;
    int result = -1;
    // One entry for each input box expected, taken from the front; nullopt is a cancelled box.
    std::deque<std::optional<QString>> answers;
    QStringList prompts;
};

TEST_F(DirectoryWindows, AddingDirectoriesBesideAndBelow)
{
    auto w = open(new TFManContact);
    EXPECT_EQ(w->windowTitle(), u"管理目录"_s);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    ASSERT_TRUE(tree);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_curNode")->text(), u"我的朋友"_s); // the first node
    EXPECT_FALSE(qvtest::child<QTableWidget>(w, "DBG_rule")->isVisibleTo(w)); // no rules yet
    grab(w, u"mancontact.png"_s);

    // nothing selected: a sub-directory is not added, a sibling goes to the top level
    tree->setCurrentItem(nullptr);
    qvtest::child<QPushButton>(w, "BB_addChild")->click();
    // Still the template's row and the four of the fixture: without a selected node there is no
    // parent to add below.
    EXPECT_EQ(qv::db::scalar(db, u"select count(*) from S_ClassType"_s).toInt(), 5);
    qvtest::child<QPushButton>(w, "BB_addSame")->click();
    // The fixture's ids end at 5, so the largest id is the new row. The next two additions are
    // expected at top + 1 and top + 2.
    const int top = qv::db::scalar(db, u"select max(ClassId) from S_ClassType"_s).toInt();
    EXPECT_EQ(qv::db::scalar(db, u"select nodeName from S_ClassType where ClassId = ?"_s, {top}).toString(), u"新目录"_s);
    EXPECT_TRUE(parentOf(top).isNull());
    EXPECT_EQ(tree->currentId(), top);

    // beside 金牌会员: below 会员; below 金牌会员: its name and "的子目录"
    select(tree, 5);
    qvtest::child<QPushButton>(w, "BB_addSame")->click();
    EXPECT_EQ(parentOf(top + 1).toInt(), 4);
    // Adding moves the selection to the new node, so 金牌会员 has to be selected again before adding
    // below it.
    select(tree, 5);
    qvtest::child<QPushButton>(w, "BB_addChild")->click();
    EXPECT_EQ(parentOf(top + 2).toInt(), 5);
    EXPECT_EQ(tree->currentItem()->text(0), u"金牌会员的子目录"_s);
    EXPECT_EQ(tree->currentItem()->parent(), tree->itemOf(5));

    qvtest::child<QPushButton>(w, "BB_exit")->click();
    // Accepted reports a changed tree to the caller; closing after changes to settings or rules
    // alone gives Rejected, as tests further down check.
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(DirectoryWindows, TreesOpenWithEveryNodeShownInOrder)
{
    // a third level, so that a node below a node below the top shows too
    qv::db::run(db, u"insert into S_ClassType (ClassId, prentId, nodeName) values (6, 3, '三个月内')"_s);
    // The three windows have a tree of the same control name, so one loop can check them through
    // factories.
    const std::function<QDialog*()> windows[] = {
        [] { return new TFManContact; },
        [] { return new TFSaveAsNode; },
        [] { return new TFSelectBelongTree; },
    };
    for (const auto& make : windows) {
        auto w = open(make());
        auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
        ASSERT_TRUE(tree);
        // Lets the shown window process its pending layout before positions are read from the
        // tree.
        QCoreApplication::processEvents();
        QStringList shown;
        int lastTop = -1;
        for (QTreeWidgetItem* item : tree->itemsInOrder()) {
            const QRect r = tree->visualItemRect(item);
            // The rectangle of an item under a collapsed parent is empty, so this proves that the
            // branches are open.
            EXPECT_FALSE(r.isEmpty()) << item->text(0).toStdString() << " is not shown";
            // Each row must start lower than the one before. lastTop begins at -1 so that a first
            // row at 0 passes.
            EXPECT_GT(r.top(), lastTop) << item->text(0).toStdString() << " is out of order";
            lastTop = r.top();
            shown << item->text(0);
        }
        // Depth first: 三个月内 follows its parent 远期客户 and comes before 会员, the next directory of the
        // top level.
        EXPECT_EQ(shown, (QStringList{u"我的朋友"_s, u"意向客户"_s, u"远期客户"_s, u"三个月内"_s, u"会员"_s, u"金牌会员"_s}))
            << w->objectName().toStdString();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // For a window that has already freed itself the pointer is null and this does nothing.
        delete w.data(); // the picker stays until its owner frees it
    }
}

TEST_F(DirectoryWindows, DeletingAsksAndRefusesDirectoriesInUse)
{
    auto w = open(new TFManContact);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    auto* del = qvtest::child<QPushButton>(w, "BB_delete");
    struct Case {
        int id;
        const char16_t* warning; // nullptr: deleted
    };
    // 2 has a sub-directory, 5 has 张伟, and 3 has neither. 3 comes last because deleting it first
    // would take away the reason for refusing 2.
    const Case cases[] = {
        {2, u"该目录下有子目录，请先删除该目录下的所有子目录。"},
        {5, u"该目录下有人员数据，请先删除该目录下的人员数据。"},
        {3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        boxes->clear();
        select(tree, c.id);
        // The name is read before the click, since a successful deletion removes the node.
        const QString name = tree->currentItem()->text(0);
        boxes->answer(qv::MbResult::Yes);
        // The confirmation comes in every case; the second box is scripted just where a refusal is
        // due.
        if (c.warning)
            boxes->expect();
        del->click();
        ASSERT_GE(boxes->calls().size(), 1u);
        EXPECT_EQ(boxes->calls()[0].text, u"确定要删除目录:"_s + name + u"？"_s);
        EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
        if (c.warning) {
            ASSERT_EQ(boxes->calls().size(), 2u);
            EXPECT_EQ(boxes->calls()[1].text, QString::fromUtf16(c.warning));
        }
        // The node must still be there exactly when a warning was given.
        EXPECT_EQ(tree->itemOf(c.id) != nullptr, c.warning != nullptr);
    }
    // answering no deletes nothing
    select(tree, 2);
    // By now 3 is gone and 2 has nothing below it, so the answer No is what keeps it, not the
    // check for sub-directories.
    boxes->answer(qv::MbResult::No);
    del->click();
    EXPECT_TRUE(tree->itemOf(2));
    w->close();
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(DirectoryWindows, RenameCountsAsAChangeOnceStarted)
{
    auto w = open(new TFManContact);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    select(tree, 4);
    qvtest::child<QPushButton>(w, "BB_modify")->click();
    // The flag is already set when editing starts, before any text has changed.
    EXPECT_TRUE(w->treeChanged());
    // Setting the text of the node is enough to update the table and the name box; the editor
    // widget is not needed for this path.
    tree->currentItem()->setText(0, u"VIP'会员"_s); // what the editor writes back
    EXPECT_EQ(qv::db::scalar(db, u"select nodeName from S_ClassType where ClassId = 4"_s).toString(), u"VIP'会员"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_curNode")->text(), u"VIP'会员"_s);
    w->close();
    EXPECT_EQ(result, QDialog::Accepted); // even with the name left as it was
}

TEST_F(DirectoryWindows, TreeNodesAnswerTheirNameAndIdAndReportRealChanges)
{
    // A tree without its window: renaming here exercises the nodes and their signals, with no
    // directory window to store the name.
    TDirTree tree;
    tree.load(qv::customers::loadDirectories(db));
    QTreeWidgetItem* item = tree.itemOf(5);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(0), u"金牌会员"_s);
    EXPECT_EQ(item->data(0, Qt::EditRole).toString(), u"金牌会员"_s);
    EXPECT_EQ(TDirTree::idOf(item), 5);
    EXPECT_EQ(item->parent(), tree.itemOf(4));

    QList<int> changed;
    // Every signal adds two numbers, the directory id and the column, so {5, 0} below means one
    // single change in column 0.
    QObject::connect(&tree, &QTreeWidget::itemChanged,
                     [&changed](QTreeWidgetItem* i, int column) { changed << TDirTree::idOf(i) << column; });
    item->setText(0, u"金牌会员"_s); // the same name: no change to report
    EXPECT_TRUE(changed.isEmpty());
    item->setText(0, u"银牌会员"_s);
    EXPECT_EQ(changed, (QList<int>{5, 0}));
    EXPECT_EQ(tree.itemOf(5)->text(0), u"银牌会员"_s);

    // a copy keeps the name, the id and the nodes below
    const std::unique_ptr<QTreeWidgetItem> copy(tree.itemOf(4)->clone());
    EXPECT_EQ(copy->text(0), u"会员"_s);
    EXPECT_EQ(TDirTree::idOf(copy.get()), 4);
    // Asserted before child(0) is used, which would be null without a child.
    ASSERT_EQ(copy->childCount(), 1);
    EXPECT_EQ(TDirTree::idOf(copy->child(0)), 5);
    EXPECT_EQ(copy->child(0)->text(0), u"银牌会员"_s);
}

TEST_F(DirectoryWindows, RenamingThroughTheEditorWritesTheTypedName)
{
    auto w = open(new TFManContact);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    QCoreApplication::processEvents();
    select(tree, 5);
    qvtest::child<QPushButton>(w, "BB_modify")->click();
    // The line edit exists under the viewport only while a name is being edited, so finding it
    // also shows that the button opened the editor.
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), u"金牌会员"_s); // the editor starts from the shown name
    // With everything selected, insert() replaces the old name instead of adding to it.
    editor->selectAll();
    editor->insert(u"钻石会员"_s); // what typing it gives: QTest types Latin letters only
    QTest::keyClick(editor, Qt::Key_Return);
    // Committing after Return may be queued, so events are processed before the table is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(qv::db::scalar(db, u"select nodeName from S_ClassType where ClassId = 5"_s).toString(), u"钻石会员"_s);
    EXPECT_EQ(tree->itemOf(5)->text(0), u"钻石会员"_s);
    EXPECT_EQ(TDirTree::idOf(tree->itemOf(5)), 5);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_curNode")->text(), u"钻石会员"_s);
    w->close();
}

TEST_F(DirectoryWindows, ARenameTakesNoMoreThanTheDirectoryColumnHolds)
{
    auto w = open(new TFManContact);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    QCoreApplication::processEvents();
    select(tree, 5);
    qvtest::child<QPushButton>(w, "BB_modify")->click();
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QInputMethodEvent commit;
    // An input method hands over text in one piece, without key presses. The literal keeps its
    // zero character, because its length is taken from the literal and not from a terminator; the
    // whole commit is 3 + 60 = 63 characters.
    commit.setCommitString(u"钻\u0000石"_s + QString(60, u'级'));
    QApplication::sendEvent(editor, &commit);
    // The zero character is dropped and the rest cut to 50: two characters and 48 of the 60.
    const QString held = u"钻石"_s + QString(48, u'级');
    EXPECT_EQ(editor->text(), held);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The table must hold the same text as the editor, so nothing is cut a second time on the way.
    EXPECT_EQ(qv::db::scalar(db, u"select nodeName from S_ClassType where ClassId = 5"_s).toString(), held);
    w->close();
}

TEST_F(DirectoryWindows, DefaultDirectoryShownAtOpening)
{
    qv::db::run(db, u"update S_ClassType set nodeName = '钻石会员' where ClassId = 5"_s); // renamed before opening
    const struct {
        QByteArray file;
        QString shown;
    } cases[] = {
        {"4\r\n", u"会员"_s},
        {"5\r\n", u"钻石会员"_s}, // below another, with the name the table holds now
        {"42\r\n", QString()},   // no such directory
    };
    for (const auto& c : cases) {
        // The file is written before the window is created, because the box is checked as it
        // stands at opening.
        writeFile(u"nodeid.ini"_s, c.file);
        auto w = open(new TFManContact);
        EXPECT_EQ(qvtest::child<QLineEdit>(w, "E_defaultNode")->text(), c.shown) << c.file.constData();
        w->close();
        // The closed window is freed before the next case writes its own file and opens another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DirectoryWindows, DefaultDirectoryAndSortSettingAloneLeaveTheTreeUnchanged)
{
    auto w = open(new TFManContact);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    auto* box = qvtest::child<QLineEdit>(w, "E_defaultNode");
    select(tree, 4);
    qvtest::child<QAction>(w, "N_setDefault")->trigger();
    EXPECT_EQ(box->text(), u"会员"_s);
    QFile f(path(u"nodeid.ini"_s));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file holds the id, not the name, followed by CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("4\r\n"));

    // sorted by name, siblings change order: 会员 (hui) before 意向客户 (yi)
    auto* sort = qvtest::child<QCheckBox>(w, "CB_sortByName");
    // One click has two effects checked below: the siblings change places at once and the setting
    // is stored in the folder. By id, 意向客户 (2) would stand before 会员 (4).
    sort->click();
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tops << tree->topLevelItem(i)->text(0);
    EXPECT_LT(tops.indexOf(u"会员"_s), tops.indexOf(u"意向客户"_s));
    EXPECT_TRUE(qv::customers::treeSortedByName(folder()));

    qvtest::child<QAction>(w, "N_cancelDefault")->trigger();
    EXPECT_TRUE(box->text().isEmpty());
    EXPECT_FALSE(QFile::exists(path(u"nodeid.ini"_s)));
    w->close();
    // Both settings live in files and leave the directories as they were, so the caller is not
    // told of a change.
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(DirectoryWindows, StaleDefaultDirectoryShowsNothing)
{
    writeFile(u"nodeid.ini"_s, "42\r\n");
    auto w = open(new TFManContact);
    EXPECT_TRUE(qvtest::child<QLineEdit>(w, "E_defaultNode")->text().isEmpty());
    // Opening the window does not remove a stale setting; the box just stays empty.
    EXPECT_TRUE(QFile::exists(path(u"nodeid.ini"_s)));
    w->close();
}

TEST_F(DirectoryWindows, RulesAreAddedCheckedAndWarnedAboutOnClose)
{
    auto w = open(new TFManContact);
    auto* tree = qvtest::child<TDirTree>(w, "DBTreeView1");
    auto* grid = qvtest::child<QTableWidget>(w, "DBG_rule");
    auto* setAuto = qvtest::child<QAction>(w, "N_setAuto");

    tree->setCurrentItem(nullptr);
    // Without a selected node a message is expected and no input box: answers is empty, so a
    // question would fail the test.
    boxes->expect();
    setAuto->trigger();
    EXPECT_EQ(boxes->calls().back().text, u"请选择目录。"_s);

    select(tree, 5);
    answers = {u"10000"_s};
    setAuto->trigger();
    EXPECT_EQ(prompts.back(), u"请输入目录 金牌会员 最低销售金额：             "_s);
    EXPECT_TRUE(grid->isVisibleTo(w));
    // The flag of the data module follows the rules at once, without waiting for the window to
    // close.
    EXPECT_TRUE(dm->GetDirAutoOrNot());

    // a second rule for the same directory, a cancelled box, a text that is no number
    boxes->expect();
    setAuto->trigger();
    EXPECT_EQ(boxes->calls().back().text,
              u"金牌会员 目录已经设置。\r\n\r\n请在右下区域列表中右键修改或者删除。"_s);
    select(tree, 4);
    // One entry for each of the three triggers: the cancelled box adds nothing and needs no
    // message, 八千 brings the warning, and 8000 becomes the second rule.
    answers = {std::nullopt, u"八千"_s, u"8000"_s};
    setAuto->trigger();
    boxes->expect();
    setAuto->trigger();
    EXPECT_EQ(boxes->calls().back().text, u"输入的最低销售金额必须是数值：八千"_s);
    setAuto->trigger();
    // Two rows, the higher amount first: 10000 for 金牌会员 in row 0 and 8000 for 会员 in row 1. The
    // change further down relies on this order when it picks row 1.
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->item(0, 1)->text(), u"10000.00"_s);
    EXPECT_EQ(grid->item(1, 0)->text(), u"会员"_s);
    grab(w, u"mancontact_rules.png"_s);

    // no rule of 0: the close warns; yes stays, no closes
    boxes->answer(qv::MbResult::Yes);
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(boxes->calls().back().caption, u"提示"_s);
    EXPECT_TRUE(boxes->calls().back().text.startsWith(u"您设置的根据收款总额自动分类客户没有包含金额为0的设置"_s));

    // a rule of 0 (by changing 会员's amount) lets the window close without a word
    grid->setCurrentCell(1, 0);
    answers = {u"0"_s};
    qvtest::child<QAction>(w, "N_ruleModify")->trigger();
    EXPECT_EQ(prompts.back(), u"会员 最低销售金额：           "_s);
    // The number of boxes is compared because calls() still holds the earlier ones; an equal count
    // after the exit means that no warning came.
    const size_t before = boxes->calls().size();
    qvtest::child<QPushButton>(w, "BB_exit")->click();
    EXPECT_EQ(boxes->calls().size(), before);
    EXPECT_EQ(result, QDialog::Rejected); // rules alone leave the tree unchanged
}

TEST_F(DirectoryWindows, DeletingTheLastRuleHidesTheGrid)
{
    // The rule goes directly into the table, past the window, so the data module has to be told to
    // read its flag again.
    qv::db::run(db, u"insert into S_AUTOCLASSSETUP (CLASSID, SALEMONEY_LOW) values (4, 5000)"_s);
    ASSERT_TRUE(dm->SetDirAutoOrNot());
    auto w = open(new TFManContact);
    auto* grid = qvtest::child<QTableWidget>(w, "DBG_rule");
    EXPECT_TRUE(grid->isVisibleTo(w));
    grid->setCurrentCell(0, 0);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QAction>(w, "N_ruleDelete")->trigger();
    EXPECT_EQ(boxes->calls().back().text, u"确定要删除该目录：会员 的设置？"_s);
    EXPECT_FALSE(grid->isVisibleTo(w));
    // With the last rule gone, the grid and the flag are switched off together.
    EXPECT_FALSE(dm->GetDirAutoOrNot());
    w->close(); // rules changed, but no grid left: no warning
    EXPECT_EQ(result, QDialog::Rejected);
}

TEST_F(DirectoryWindows, MoveDialogAnswersTheConfirmedDirectory)
{
    auto d = open(new TFSaveAsNode);
    EXPECT_EQ(d->windowTitle(), u"请选择要移入的目录"_s);
    auto* tree = qvtest::child<TDirTree>(d, "DBTreeView1");
    EXPECT_EQ(qvtest::child<QLineEdit>(d, "E_nodeName")->text(), u"我的朋友"_s);
    select(tree, 4);
    grab(d, u"saveasnode.png"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(d, "E_nodeName")->text(), u"会员"_s);
    boxes->answer(qv::MbResult::No); // stays open, nothing chosen
    qvtest::child<QPushButton>(d, "BB_move")->click();
    // Still -1: No to the question neither finishes the dialog nor fills chosen().
    EXPECT_EQ(result, -1);
    EXPECT_EQ(d->chosen(), std::nullopt);
    EXPECT_EQ(boxes->calls().back().text, u"确定要将所选记录移动到 会员 吗？"_s);
    boxes->answer(qv::MbResult::Yes);
    qvtest::child<QPushButton>(d, "BB_move")->click();
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(d->chosen(), 4);
    // The dialog's own deletion is deferred, so it must be delivered before the pointer can turn
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull()); // frees itself
}

TEST_F(DirectoryWindows, MoveDialogWantsADirectory)
{
    auto d = open(new TFSaveAsNode);
    qvtest::child<TDirTree>(d, "DBTreeView1")->setCurrentItem(nullptr);
    boxes->expect();
    qvtest::child<QPushButton>(d, "BB_move")->click();
    EXPECT_EQ(boxes->calls().back().text, u"请选择要移入的目录。"_s);
    // The message does not close the dialog, so the user can still choose a directory.
    EXPECT_EQ(result, -1);
    d->close();
}

TEST_F(DirectoryWindows, PickerTicksAndWritesTheOtherDirectories)
{
    // The picker may live on the stack because it does not free itself when closed; its owner
    // does.
    TFSelectBelongTree p;
    EXPECT_EQ(p.windowTitle(), u"选择隶属目录"_s);
    p.SetBelongStr(u"\"5\",\"99\",\"2\","_s); // 99 has no node
    // The text is built from the ticked nodes and not kept as given: 5, 99, 2 comes back as 2, 5,
    // since 99 has no node to tick.
    EXPECT_EQ(p.GetBelongStr(), u"\"2\",\"5\","_s); // tree order
    auto* tree = qvtest::child<TDirTree>(&p, "DBTreeView1");
    EXPECT_EQ(tree->itemOf(3)->checkState(0), Qt::Unchecked);
    grab(&p, u"selectbelongtree.png"_s);

    // without a click in the tree the answer is cancel
    open(&p);
    qvtest::child<QPushButton>(&p, "BB_ok")->click();
    // The OK button answers cancel as long as the tree was not clicked, so unchanged ticks are not
    // reported as a choice.
    EXPECT_EQ(result, QDialog::Rejected);

    // The same picker is opened a second time. open() connects its handler again, and both
    // connections then write the same result.
    open(&p);
    tree->itemOf(5)->setCheckState(0, Qt::Unchecked);
    // Changing ticks by code is no click, so a real mouse event is sent to the row of 远期客户. The
    // tick is set explicitly afterwards, so the result does not depend on whether the click
    // toggled it.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->itemOf(3)).center());
    tree->itemOf(3)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(p.clicked());
    qvtest::child<QPushButton>(&p, "BB_ok")->click();
    EXPECT_EQ(result, QDialog::Accepted);
    // 2 keeps its tick from SetBelongStr, 5 was unticked and 3 ticked, which leaves 2 and 3 in
    // tree order.
    EXPECT_EQ(p.GetBelongStr(), u"\"2\",\"3\","_s);

    TFSelectBelongTree empty;
    EXPECT_EQ(empty.GetBelongStr(), QString());
}

} // namespace

