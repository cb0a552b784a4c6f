// The duplicate list and the self-closing notice, driven offscreen.
#include "BangShow.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "RepeatList.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Drives two windows offscreen and checks their texts, contents and how they are freed. Both cases
// hold the window in a QPointer, trigger the close, deliver the deferred deletes by hand because
// no event loop runs here, and then expect a null pointer.
class RepeatWindows : public qvtest::DatabaseTest {};

TEST_F(RepeatWindows, ListShowsTheFoundCustomersAndWarnsOnce)
{
    auto db = dm->ADOConn();
    qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, mobileNo, CustomCity, CustomProvince) values (0, '张伟', '13800138000', '广州', '广东'), (0, '李娜', '13800138000', '深圳', '广东'), (0, '王芳', '1', '', '')"_s);
    QPointer<TFRepeatList> l = new TFRepeatList(db);
    // The ids are those of the first two inserted rows, which share a number; the third customer
    // must not be listed.
    l->setCustomIds({1, 2});
    EXPECT_EQ(l->windowTitle(), u"重复客户列表"_s);
    EXPECT_EQ(l->rowCount(), 2);
    auto* grid = qvtest::child<QTableView>(l, "DBGE_list");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->model()->headerData(3, Qt::Horizontal).toString(), u"姓名"_s);
    // Announced before show(), since the message box comes up while the list is being shown.
    boxes->expect();
    l->show();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, u"该记录已经存在。"_s);
    if (qEnvironmentVariableIsSet("QUORVIA_GRAB"))
        l->grab().save(u"/tmp/i18/repeatlist.png"_s);
    qvtest::child<QPushButton>(l, "BB_close")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(l.isNull());
}

TEST(BangShow, SizedToTheLabelAndClosesOnItsTimer)
{
    QPointer<TFBangShow> b = new TFBangShow;
    b->SetTitle(u"正在呼叫 13800138000"_s, 3000);
    b->show();
    auto* title = qvtest::child<QLabel>(b, "lblTitle");
    ASSERT_TRUE(title);
    // One space is put on each side of the title, and the window takes the padded label's width.
    EXPECT_EQ(title->text(), u" 正在呼叫 13800138000 "_s);
    EXPECT_EQ(b->width(), title->sizeHint().width());
    EXPECT_EQ(b->timer()->interval(), 3000);
    EXPECT_TRUE(b->timer()->isActive());
    if (qEnvironmentVariableIsSet("QUORVIA_GRAB"))
        b->grab().save(u"/tmp/i18/bangshow.png"_s);
    // Called directly, so the test need not wait the 3000 ms.
    b->TimerTimer(); // the timer's time-out
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull());
}

} // namespace
