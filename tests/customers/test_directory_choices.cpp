// The directory drop-downs of the customer windows, chosen every way a clerk chooses
// (a click, the keys in the open list after Alt+Down or F4, the arrow keys, typing a
// name, the wheel): what is stored is the directory the box shows, and "保存完成！" is
// said only over it.
#include "AppendSimpleUser.h"
#include "ChoosingWays.h"
#include "Clock.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// The fixture adds one top-level directory and one below it, so that a choice is tested on both
// levels. The tests compare what the drop-down shows with the nodeId in the table.
class DirectoryChoiceTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
        // 我的朋友 (1) of the template, 大客户 with 金牌客户 below it
        big = qv::db::run(db(), u"insert into S_ClassType (prentId, nodeName) values (0, '大客户')"_s)
                  .lastInsertId()
                  .toInt();
        // The parent id is bound from the first insert, so the order of the two statements
        // matters.
        gold = qv::db::run(db(), u"insert into S_ClassType (prentId, nodeName) values (?, '金牌客户')"_s, {big})
                   .lastInsertId()
                   .toInt();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test before its own delete. Windows left over are freed here,
        // while the database is still open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFEditPerson*>(w) || qobject_cast<TFAppendSimpleUser*>(w))
                delete w;
        // Objects given to deleteLater() are freed by an event loop, which the test does not
        // return to, so the pending deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Reads the table itself, so a window that shows one directory and stores another is found
    // out.
    int storedNode(int customId) const
    {
        return qv::db::scalar(db(), u"select nodeId from S_CustomInfo where CustomId = ?"_s, {customId}).toInt();
    }
    // Any other name answers 1, the template's directory.
    int idOf(const QString& name) const { return name == u"大客户"_s ? big : name == u"金牌客户"_s ? gold : 1; }
    int big = 0;
    int gold = 0;
};

TEST_F(DirectoryChoiceTest, TheDirectoryStoredIsTheOneShownHoweverItWasChosen)
{
    for (const qvtest::ChooseWay way : qvtest::allChooseWays())
        for (const QString& target : {u"大客户"_s, u"金牌客户"_s}) {
            // the customer editor (添加客户)
            {
                SCOPED_TRACE(std::string("customer editor, ") + qvtest::wayName(way) + ", " + target.toStdString());
                // The pointer turns null if the window is freed earlier, and deleting null does
                // nothing.
                QPointer<TFEditPerson> w = new TFEditPerson;
                w->BB_appendClick();
                w->show();
                auto* box = qvtest::pagedChild<TDirTreeBox>(w, "E_className");
                ASSERT_TRUE(qvtest::chooseBy(box, way, target)) << box->text().toStdString();
                auto* name = qvtest::pagedChild<QLineEdit>(w, "DBE_name");
                name->setFocus();
                qvtest::typeKeys(name, u"王"_s + target);
                // Both answers are set before the click, because the boxes come up while click()
                // is still running. No to the second question keeps the saved record in the
                // editor, so its id and its box can be compared afterwards.
                boxes->expect();                 // 保存完成！
                boxes->answer(qv::MbResult::No); // 继续录入新记录吗？
                qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
                ASSERT_EQ(boxes->texts(), (QStringList{u"保存完成！"_s, u"继续录入新记录吗？"_s}));
                // Otherwise the next round would find these two texts in front of its own.
                boxes->clear();
                ASSERT_GT(w->customId(), 0);
                // Three things must agree: the text shown, the id stored and the id the box
                // reports. A choice that changes just the text would fail here.
                EXPECT_EQ(box->text(), target);
                EXPECT_EQ(storedNode(w->customId()), idOf(target));
                EXPECT_EQ(storedNode(w->customId()), box->selectedId());
                delete w.data();
            }
            // the short new-customer dialog (录入新客户)
            {
                SCOPED_TRACE(std::string("new-customer dialog, ") + qvtest::wayName(way) + ", " + target.toStdString());
                QPointer<TFAppendSimpleUser> w = new TFAppendSimpleUser;
                w->AppendUser();
                w->show();
                auto* box = qvtest::child<TDirTreeBox>(w, "E_className");
                ASSERT_TRUE(qvtest::chooseBy(box, way, target)) << box->text().toStdString();
                qvtest::child<QLineEdit>(w, "DBE_name")->setText(u"李"_s + target);
                qvtest::child<QPushButton>(w, "BB_save")->click();
                // An id above 0 shows that a customer was stored, so storedNode() below reads a
                // real row.
                ASSERT_GT(w->customId(), 0);
                EXPECT_EQ(box->text(), target);
                EXPECT_EQ(storedNode(w->customId()), idOf(target));
                delete w.data();
            }
        }
}

} // namespace
