// Windows of the subsystems opened through the registry by class name.
#include "Clock.h"
#include "CnCal.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "DirTree.h"
#include "EditPerson.h"
#include "InstallCalendar.h"
#include "Openers.h"
#include "SelectBelongTree.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

class Openers : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::registerWindowOpeners();
        qv::sched::installCalendarServices();
    }
    void TearDown() override
    {
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
};

TEST_F(Openers, CustomerEditorOpensAnExistingOrANewCustomer)
{
    ASSERT_TRUE(qv::hasOpener(u"TFEditPerson"_s));
    qv::customers::CustomerRecord r;
    r.nodeId = 1;
    r.customName = u"赵六"_s;
    qv::customers::saveCustomer(dm->ADOConn(), r);

    QPointer<TFEditPerson> w = qobject_cast<TFEditPerson*>(
        qv::openWindow(u"TFEditPerson"_s, nullptr, {{u"customId"_s, r.customId}}));
    ASSERT_TRUE(w);
    EXPECT_EQ(FEditPerson, w.data());
    EXPECT_EQ(w->customId(), r.customId);
    EXPECT_EQ(w->editMode(), u"EDIT"_s);
    EXPECT_TRUE(w->isVisible());

    QPointer<TFEditPerson> added = qobject_cast<TFEditPerson*>(qv::openWindow(u"TFEditPerson"_s));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->editMode(), u"ADD"_s);
    EXPECT_EQ(added->customId(), -1);
    EXPECT_FALSE(added->BB_append->isVisible());

    delete added.data();
    EXPECT_EQ(FEditPerson, nullptr); // the global follows the last opened one, cleared with it
    delete w.data();
}

TEST_F(Openers, TheEditorsOtherDirectoriesArePickedInTheDirectoryPicker)
{
    ASSERT_TRUE(qv::hasOpener(u"TFSelectBelongTree"_s));
    const int dir = qv::db::scalar(dm->ADOConn(), u"select min(ClassId) from S_ClassType"_s).toInt();
    const QString dirName =
        qv::db::scalar(dm->ADOConn(), u"select nodeName from S_ClassType where ClassId = ?"_s, {dir}).toString();
    qv::customers::CustomerRecord r;
    r.nodeId = dir;
    r.customName = u"赵六"_s;
    qv::customers::saveCustomer(dm->ADOConn(), r);
    QPointer<TFEditPerson> w = qobject_cast<TFEditPerson*>(
        qv::openWindow(u"TFEditPerson"_s, nullptr, {{u"customId"_s, r.customId}}));
    ASSERT_TRUE(w);
    auto* button = qvtest::child<QPushButton>(w, "BB_otherDir");
    EXPECT_TRUE(button->isEnabled());
    bool picked = false;
    QTimer::singleShot(0, [&] {
        auto* p = qobject_cast<TFSelectBelongTree*>(QApplication::activeModalWidget());
        ASSERT_TRUE(p);
        auto* tree = qvtest::child<TDirTree>(p, "DBTreeView1");
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->itemOf(dir)).center());
        tree->itemOf(dir)->setCheckState(0, Qt::Checked);
        picked = true;
        qvtest::child<QPushButton>(p, "BB_ok")->click();
    });
    button->click();
    ASSERT_TRUE(picked);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_otherDir")->text(), dirName);
    EXPECT_TRUE(w->isModified());
    EXPECT_EQ(w->currentRecord().myDbField3, u"\"%1\","_s.arg(dir));
    delete w.data();
}

TEST_F(Openers, PerpetualCalendarFreeStandingAndAsTheEditorsPicker)
{
    qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    // free-standing: modeless, owned by nobody, on today, no "返回日期"
    QPointer<TFCnCal> cal = qobject_cast<TFCnCal*>(qv::openWindow(u"TFCnCal"_s, nullptr));
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_FALSE(cal->isModal());
    EXPECT_EQ(cal->parentWidget(), nullptr);
    EXPECT_FALSE(cal->btnReturn->isVisible());
    EXPECT_EQ(cal->boxDate(), QDate(2026, 3, 4));
    cal->btnClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cal.isNull());

    // the editor's "万年历": modal, on the birthday, the date handed back
    qv::customers::CustomerRecord r;
    r.nodeId = 1;
    r.customName = u"赵六"_s;
    r.customBirth = QDateTime(QDate(1990, 3, 10), QTime(0, 0));
    qv::customers::saveCustomer(dm->ADOConn(), r);
    QPointer<TFEditPerson> w = qobject_cast<TFEditPerson*>(
        qv::openWindow(u"TFEditPerson"_s, nullptr, {{u"customId"_s, r.customId}}));
    ASSERT_TRUE(w);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* picker = qobject_cast<TFCnCal*>(QApplication::activeModalWidget());
        ASSERT_TRUE(picker);
        seen = true;
        EXPECT_EQ(picker->parentWidget(), w.data());
        EXPECT_TRUE(picker->btnReturn->isVisible());
        EXPECT_EQ(picker->boxDate(), QDate(1990, 3, 10));
        picker->cxDE_Birth->setDate(QDate(1991, 4, 5));
        picker->btnReturn->click();
    });
    qvtest::child<QPushButton>(w, "BB_cnCal")->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "DBDE_birth")->date(), QDate(1991, 4, 5));
    EXPECT_TRUE(w->isModified());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w->findChildren<TFCnCal*>().isEmpty());
    delete w.data();
}

} // namespace
