// The directories a customer is filed into after a call: the setup file and the three dialogs.
#include "DatabaseTest.h"
#include "Db.h"
#include "FilingDialogs.h"
#include "IniFile.h"
#include "WindowKit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;
using namespace qv::tel;
using qvtest::child;

namespace {

// Fixture for the filing tests: it adds directories to the test database, whose ids the setup file
// refers to.
class Filing : public qvtest::DatabaseTest {
protected:
    // Parent 0 is the top level. The new key is read back as the highest ClassId, which relies on
    // keys growing with each insert.
    int addDirectory(const QString& name, int parent = 0)
    {
        auto db = dm->ADOConn();
        qv::db::run(db, u"insert into S_ClassType (prentId, nodeName) values (?, ?)"_s, {parent, name});
        return qv::db::scalar(db, u"select max(ClassId) from S_ClassType"_s).toInt();
    }
    QString iniText() const
    {
        QFile f(path(u"AUTODIALSETUP1.ini"_s));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

// Writes a setup, deletes one directory and reads the setup back. NODE holds only ids, each with a
// comma in front, so reading has to match them against S_ClassType. Order and repeats survive; an
// id without a directory is dropped.
TEST_F(Filing, SetupFileKeepsOrderAndDropsDirectoriesThatAreGone)
{
    auto db = dm->ADOConn();
    const int a = addDirectory(u"意向客户"_s);
    const int b = addDirectory(u"成交客户"_s);
    const int gone = addDirectory(u"已删除"_s);
    ASSERT_TRUE(writeFilingSetup(filingSetupFile(), {{b, u"成交客户"_s}, {a, u"意向客户"_s}, {b, u"成交客户"_s},
                                                     {gone, u"已删除"_s}},
                                 9));
    EXPECT_EQ(qv::IniFile(filingSetupFile()).readString(u"DIAL"_s, u"NODE"_s),
              u",%1,%2,%1,%3"_s.arg(b).arg(a).arg(gone));
    qv::db::run(db, u"delete from S_ClassType where ClassId = ?"_s, {gone});
    // Written by hand to add a blank-padded word, spaces and a trailing comma. Of the entries b,
    // x, a, b and the deleted id, reading keeps b, a, b.
    qv::IniFile(filingSetupFile()).writeString(u"DIAL"_s, u"NODE"_s, u",%1, x ,%2,%1,%3,"_s.arg(b).arg(a).arg(gone));
    const FilingSetup s = readFilingSetup(db, filingSetupFile());
    EXPECT_EQ(s.delay, 9);
    EXPECT_EQ(s.nodes, (QList<FilingNode>{{b, u"成交客户"_s}, {a, u"意向客户"_s}, {b, u"成交客户"_s}}));

    // A file that does not exist is no error: the list is empty and the delay falls back to 6.
    const FilingSetup none = readFilingSetup(db, path(u"missing.ini"_s));
    EXPECT_TRUE(none.nodes.isEmpty());
    EXPECT_EQ(none.delay, 6);
}

// returnCode starts at 2 and becomes 1 only when OK is pressed with a directory chosen; a refused
// OK leaves it at 2.
TEST_F(Filing, ChangeNodeAcceptsOnlyAValidChoice)
{
    const int top = addDirectory(u"全部客户"_s);
    const int child1 = addDirectory(u"北京"_s, top);
    // two directories that name each other as parent still show
    const int loopA = addDirectory(u"环A"_s);
    const int loopB = addDirectory(u"环B"_s, loopA);
    // Now each of the two is the other's parent and neither hangs below the top level, so a tree
    // filled only from parent 0 downwards would miss both. Hence the comparison with the count of
    // the whole table.
    qv::db::run(dm->ADOConn(), u"update S_ClassType set prentId = ? where ClassId = ?"_s, {loopB, loopA});

    qv::ui::Modal<TFDialChangeNode> d(dm->ADOConn());
    auto* tree = child<QTreeWidget>(d.get(), "DBTreeView1");
    int shown = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++shown;
    EXPECT_EQ(shown, qv::db::scalar(dm->ADOConn(), u"select count(*) from S_ClassType"_s).toInt());
    EXPECT_EQ(d->returnCode(), 2);

    // nothing chosen: the warning, the window stays
    tree->setCurrentItem(nullptr);
    // Comes before the click that raises the message box; saw then checks which text was shown.
    boxes->expect();
    d->BB_okClick();
    EXPECT_TRUE(boxes->saw(u"请选择目标目录。"_s));
    EXPECT_EQ(d->returnCode(), 2);

    d->setNodeID(QString::number(child1));
    EXPECT_EQ(child<QLineEdit>(d.get(), "E_nodeName")->text(), u"北京"_s);
    d->show();
    d->BB_okClick();
    EXPECT_EQ(d->returnCode(), 1);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->nodeId(), QString::number(child1));
}

// A valid directory is selected first, so the rejected result comes from the exit button and not
// from a missing choice.
TEST_F(Filing, ChangeNodeClosedWithExitIsCancelled)
{
    const int top = addDirectory(u"全部客户"_s);
    qv::ui::Modal<TFDialChangeNode> d(dm->ADOConn());
    d->setNodeID(QString::number(top));
    d->show();
    child<QPushButton>(d.get(), "BB_exit")->click();
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

// Follows one setup from empty to saved: no rows and one row are refused, six rows are the limit,
// and after a deletion the rest is saved and loaded again by a second dialog.
TEST_F(Filing, SetupDialogAddsDeletesAndSaves)
{
    const int a = addDirectory(u"意向客户"_s);
    const int b = addDirectory(u"成交客户"_s);
    qv::ui::Modal<TFDialNodeSetup> d(dm->ADOConn());
    std::optional<FilingNode> next{FilingNode{a, u"意向客户"_s}};
    // Supplies the directory that BB_addClick adds. The lambda captures next by reference, so
    // assigning next changes what the following clicks add.
    d->setPicker([&] { return next; });
    auto* list = child<QTableWidget>(d.get(), "DBG_node");
    d->show();

    // nothing, then one directory: not saved
    boxes->expect();
    d->BB_saveClick();
    EXPECT_TRUE(boxes->saw(u"请选择自动转入目录。"_s));
    d->BB_addClick();
    boxes->expect();
    d->BB_saveClick();
    EXPECT_TRUE(boxes->saw(u"至少需要添加两个自动转入目录，请点添加按钮操作。"_s));
    EXPECT_FALSE(QFile::exists(filingSetupFile()));

    // the same directory twice, then another; the seventh is refused
    d->BB_addClick();
    next = FilingNode{b, u"成交客户"_s};
    // Two rows of the first directory are already there, so four more reach the limit of six.
    for (int i = 0; i < 4; ++i)
        d->BB_addClick();
    EXPECT_EQ(list->rowCount(), 6);
    boxes->expect();
    d->BB_addClick();
    EXPECT_TRUE(boxes->saw(u"可选目录最多只能添加6个。"_s));
    EXPECT_EQ(list->item(0, 0)->text(), u"1(默认)"_s);
    EXPECT_EQ(list->item(5, 0)->text(), u"6"_s);

    // deleting a row keeps the others' numbers
    list->selectRow(1);
    // Removes the second of the two equal rows, leaving a, b, b, b, b, which is the order expected
    // in NODE below. The old third row moves to index 1 and still shows 3.
    d->N_deleteClick();
    EXPECT_EQ(list->rowCount(), 5);
    EXPECT_EQ(list->item(1, 0)->text(), u"3"_s);

    // closing with changes asks; No stays
    boxes->answer(qv::MbResult::No);
    d->BB_closeClick();
    EXPECT_TRUE(d->isVisible());

    child<QSpinBox>(d.get(), "SE_delay")->setValue(12);
    boxes->expect();
    d->BB_saveClick();
    EXPECT_TRUE(boxes->saw(u"保存完成。"_s));
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const qv::IniFile ini(filingSetupFile());
    EXPECT_EQ(ini.readString(u"DIAL"_s, u"NODE"_s), u",%1,%2,%2,%2,%2"_s.arg(a).arg(b));
    EXPECT_EQ(ini.readInteger(u"DIAL"_s, u"DELAY"_s), 12);

    // opened again: the saved rows, the first one current, no question at close
    qv::ui::Modal<TFDialNodeSetup> again(dm->ADOConn());
    again->show();
    EXPECT_EQ(child<QTableWidget>(again.get(), "DBG_node")->rowCount(), 5);
    EXPECT_EQ(child<QTableWidget>(again.get(), "DBG_node")->currentRow(), 0);
    again->BB_closeClick();
    EXPECT_FALSE(again->isVisible());
}

// Calls the timer handler directly instead of waiting. The first tick shows 5, so the count starts
// at 6; six ticks lead to 0 with the window still open, and the next one closes it. Running out
// also ends as Accepted, so a caller must look at chosenIndex, where -1 means that nobody chose.
TEST(SelectMoveNode, CountsDownAndClosesOnTheSeventhTick)
{
    qv::ui::Modal<TFSelectMoveNode> d;
    d->setEntries({u"意向客户"_s, u"成交客户"_s});
    d->show();
    EXPECT_TRUE(d->timer()->isActive());
    auto* text = child<QLabel>(d.get(), "L_seconds");
    for (int expected = 5; expected >= 0; --expected) {
        d->TimerTimer();
        EXPECT_EQ(text->text(), QString::number(expected));
        EXPECT_TRUE(d->isVisible());
    }
    d->TimerTimer();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(d->chosenIndex(), -1);
}

// SetDelay updates the label at once. Entries count from zero, so RB_node1 is the second
// directory, and choosing it also stops the countdown.
TEST(SelectMoveNode, AClickChoosesAndCloses)
{
    qv::ui::Modal<TFSelectMoveNode> d;
    d->SetDelay(3);
    EXPECT_EQ(child<QLabel>(d.get(), "L_seconds")->text(), u"3"_s);
    d->setEntries({u"意向客户"_s, u"成交客户"_s});
    child<QRadioButton>(d.get(), "RB_node1")->click(); // not yet shown: nothing happens
    EXPECT_EQ(d->chosenIndex(), -1);
    d->show();
    // The button may still be checked from the click before show. Qt then emits clicked but not
    // toggled, so a handler tied to toggled could miss this choice.
    child<QRadioButton>(d.get(), "RB_node1")->click();
    EXPECT_EQ(d->chosenIndex(), 1);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_FALSE(d->timer()->isActive());
}
