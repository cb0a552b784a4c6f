// Another window's save reaches the customer list, its directory counts and the
// dashboard through the change notices: after the commit, once the event loop
// turns, and never for typed input that was not saved.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DirTree.h"
#include "EditPerson.h"
#include "MainUnit.h"
#include "SearchPerson.h"
#include "SmsCompose.h"
#include "SmsOutbox.h"
#include "Tray.h"
#include "WinMessages.h"
#include "WindowSeats.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

class ChangeNoticeWindows : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 7, 1), QTime(9, 30)));
        // the version reminder has nothing to say
        qv::db::run(db(), u"update s_DBInfo set UserDefField1 = '2025-7-1'"_s);
        qv::tray::setAvailableForTests(true);
        qv::tray::setBalloonsForTests(false);
        qv::db::run(db(), u"insert into S_CustomInfo (CustomName, nodeId, curDate) values ('甲', 1, '2025-06-01 00:00:00')"_s);
        TFSearchPerson::resetSelectedNode();
        TFSearchPerson::setRecValue({}, {}, {});
    }
    void TearDown() override
    {
        delete editor.data();
        delete list.data();
        main.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::tray::setAvailableForTests(std::nullopt);
        qv::tray::setBalloonsForTests(std::nullopt);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    QString label(const char* name) const { return qvtest::child<QLabel>(main.get(), name)->text(); }
    QString count() const { return qvtest::child<QLabel>(list, "LB_count")->text(); }
    QString directory1() const
    {
        for (QTreeWidgetItemIterator it(qvtest::child<QTreeWidget>(list, "DBTreeView1")); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == 1)
                return (*it)->text(0);
        return {};
    }
    QString currentName() const
    {
        const int row = list->grid()->currentRow();
        return row < 0 ? QString() : list->model()->value(row, u"CustomName"_s).toString();
    }
    void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = qvtest::child<QLineEdit>(w, name);
        e->setFocus();
        e->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &key);
    }

    // A customer editor of its own with a new customer typed in directory 1.
    void newCustomer(const QString& name)
    {
        editor = new TFEditPerson;
        editor->BB_appendClick();
        editor->show();
        auto* box = qvtest::child<TDirTreeBox>(editor, "E_className");
        ASSERT_TRUE(box->selectId(1));
        emit box->activated(box->currentIndex()); // chosen as the user chooses it
        type(editor, "DBE_name", name);
    }

    std::unique_ptr<TFMainFrm> main;
    QPointer<TFSearchPerson> list;
    QPointer<TFEditPerson> editor;
};

TEST_F(ChangeNoticeWindows, ListTreeAndDashboardRefreshAfterAnotherWindowsSaveAndNotBefore)
{
    main = std::make_unique<TFMainFrm>();
    main->show();
    list = new TFSearchPerson(nullptr);
    list->show();
    QCoreApplication::processEvents();
    const QString tree1 = directory1();
    ASSERT_TRUE(tree1.endsWith(u"(1)"_s)) << tree1.toStdString();
    const auto unchanged = [&] {
        EXPECT_EQ(count(), u"1"_s);
        EXPECT_EQ(directory1(), tree1);
        EXPECT_EQ(label("lblTodayCustom"), u"今天新增客户（0）"_s);
        EXPECT_EQ(label("lblTotalCustom"), u"客户：1 人"_s);
    };

    // an editor of its own, not opened by the list
    newCustomer(u"乙"_s);
    QCoreApplication::processEvents();
    {
        SCOPED_TRACE("typed, not saved");
        unchanged();
    }

    boxes->expect();                 // 保存完成！
    boxes->answer(qv::MbResult::No); // 继续录入新记录吗？
    qvtest::child<QPushButton>(editor, "BB_save")->click();
    ASSERT_GT(editor->customId(), 0);
    {
        SCOPED_TRACE("saved, the event loop has not turned");
        unchanged();
    }

    QCoreApplication::processEvents();
    EXPECT_EQ(count(), u"2"_s);
    EXPECT_EQ(currentName(), u"乙"_s); // the saved row is shown
    EXPECT_TRUE(directory1().endsWith(u"(2)"_s)) << directory1().toStdString();
    EXPECT_EQ(label("lblTodayCustom"), u"今天新增客户（1）"_s);
    EXPECT_EQ(label("lblTotalCustom"), u"客户：2 人"_s);
    // the list after the save, to look at when QUORVIA_GRAB_DIR names a folder
    if (const QString dir = qEnvironmentVariable("QUORVIA_GRAB_DIR"); !dir.isEmpty()) {
        list->grab().save(dir + u"/list_after_save.png"_s);
        main->grab().save(dir + u"/dashboard_after_save.png"_s);
    }
}

TEST_F(ChangeNoticeWindows, ASaveThatFailsRefreshesNothing)
{
    main = std::make_unique<TFMainFrm>();
    list = new TFSearchPerson(nullptr);
    QCoreApplication::processEvents();
    // the earlier calls of the number cannot be given to the customer: the whole save fails
    qv::db::run(db(), u"insert into s_telRecord (customId, userDefField5) values (-1, '13700000000')"_s);
    qv::db::run(db(), u"create trigger no_refile before update on s_telRecord begin select raise(abort, 'locked'); end"_s);
    newCustomer(u"乙"_s);
    type(editor, "DBE_mobilenum", u"13700000000"_s);
    editor->setMobileChanged();
    boxes->expect(); // the error
    qvtest::child<QPushButton>(editor, "BB_save")->click();
    ASSERT_EQ(boxes->texts().size(), 1);
    EXPECT_TRUE(boxes->texts()[0].startsWith(u"无法保存人员信息。"_s)) << boxes->texts()[0].toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt(), 1);
    EXPECT_EQ(count(), u"1"_s);
    EXPECT_EQ(label("lblTotalCustom"), u"客户：1 人"_s);
    EXPECT_TRUE(editor->isModified()); // what was typed is still there to save again
}

} // namespace

// The main window counts the outbox itself: a message queued, one sent and one
// deleted show in 待发短信 once the event loop turns, with no device window open.
TEST_F(ChangeNoticeWindows, TheWaitingSmsCounterFollowsTheOutboxWithoutTheDeviceWindow)
{
    qv::db::run(db(), u"insert into Ready_sms (SmsInfo, MobileNo, MobileType) values ('早', '13900000001', '移动')"_s);
    main = std::make_unique<TFMainFrm>();
    main->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(qv::seats::deviceWindow().window(), nullptr);
    EXPECT_EQ(label("lblWaitSms"), u"待发短信(1)"_s);

    qv::sms::queueMessages(db(), {{.text = u"一"_s, .number = u"13900000002"_s}, {.text = u"二"_s, .number = u"13900000003"_s}},
                           u"默认"_s);
    EXPECT_EQ(label("lblWaitSms"), u"待发短信(1)"_s); // the event loop has not turned
    QCoreApplication::processEvents();
    EXPECT_EQ(label("lblWaitSms"), u"待发短信(3)"_s);

    // one sent as a run records it, one deleted from the list
    const auto claimed = qv::sms::claimNext(db(), u"全部"_s, u"run"_s);
    ASSERT_TRUE(claimed);
    qv::sms::recordHandled(db(), *claimed, true, 2, u"默认"_s, QDate(2025, 7, 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(label("lblWaitSms"), u"待发短信(2)"_s);
    const int last = qv::db::scalar(db(), u"select max(readySmsId) from Ready_sms"_s).toInt();
    qv::sms::deleteRows(db(), {last});
    QCoreApplication::processEvents();
    EXPECT_EQ(label("lblWaitSms"), u"待发短信(1)"_s);

    // a queue that rolled back changes nothing
    {
        qv::db::Transaction t(db());
        qv::sms::queueNumberList(db(), u"三"_s, {u"13900000004"_s});
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(label("lblWaitSms"), u"待发短信(1)"_s);
}
