// The customer editor's other directories: "…" runs the directory picker and takes
// the ticked directories into the record.
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DirTree.h"
#include "EditPerson.h"
#include "SelectBelongTree.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// Plays the user's part in choosing further directories for a stored customer. The editor is
// opened on a saved record, its button starts the picker, and a callback ticks one directory and
// presses OK there. The result is then read from the editor's line, its modified flag and its
// current record.
class OtherDirectories : public qvtest::DatabaseTest {};

TEST_F(OtherDirectories, ThePickersTickedDirectoriesAreTakenIntoTheRecord)
{
    const QSqlDatabase db = dm->ADOConn();
    const int dir = qv::db::scalar(db, u"select min(ClassId) from S_ClassType"_s).toInt();
    const QString dirName = qv::db::scalar(db, u"select nodeName from S_ClassType where ClassId = ?"_s, {dir}).toString();
    qv::customers::CustomerRecord r;
    r.nodeId = dir;
    r.customName = u"赵六"_s;
    qv::customers::saveCustomer(db, r);
    QPointer<TFEditPerson> w = new TFEditPerson(nullptr);
    w->EditState(QString::number(r.customId));
    w->show();
    auto* button = qvtest::child<QPushButton>(w, "BB_otherDir");
    EXPECT_TRUE(button->isEnabled());
    bool picked = false;
    // Queued before the click, because click() returns only when the modal picker closes; the
    // timer fires inside the picker's event loop.
    QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<TFSelectBelongTree*>(QApplication::activeModalWidget());
        ASSERT_TRUE(p);
        auto* tree = qvtest::child<TDirTree>(p, "DBTreeView1");
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->itemOf(dir)).center());
        tree->itemOf(dir)->setCheckState(0, Qt::Checked);
        // An ASSERT in this lambda leaves only the lambda, so the flag tells the test whether the
        // picker was really reached.
        picked = true;
        qvtest::child<QPushButton>(p, "BB_ok")->click();
    });
    button->click();
    ASSERT_TRUE(picked);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_otherDir")->text(), dirName);
    EXPECT_TRUE(w->isModified());
    // The id is kept quoted with a trailing comma: directory 3 is stored as "3", with that comma.
    EXPECT_EQ(w->currentRecord().myDbField3, u"\"%1\","_s.arg(dir));
    delete w.data();
}

} // namespace
