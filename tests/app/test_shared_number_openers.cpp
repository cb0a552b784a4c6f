// Three customers on one mobile number; a row of a list names the second of them (a
// contact record, a received SMS, a logged SMS, the customer in the customer list).
// The clerk picks that row and opens the SMS window, or the customer, from it as she
// does (a right click on the row and the menu item's letter, a double click): the
// window names the row's customer, and a message sent from it through the modem is
// logged under that customer, not under the first holder of the number.
#include "../devicelink/SmsStateFixture.h"
#include "CustomerRecord.h"
#include "EditPerson.h"
#include "GridKit.h"
#include "LogQry.h"
#include "ManPerson.h"
#include "Openers.h"
#include "ParentSms.h"
#include "SearchHistory.h"
#include "SendOneSms.h"
#include "SmsSendLoop.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using qvtest::pumpUntil;

namespace {

const QString kShared = u"13955556666"_s;

class SharedNumberOpeners : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        qv::registerWindowOpeners();
        first = customer(u"三号甲"_s, u"移动"_s);
        second = customer(u"三号乙"_s, u"电信"_s);
        third = customer(u"三号丙"_s, u"联通"_s);
        settings({{u"Comport"_s, u"COM7"_s}, {u"userDefField4"_s, u"否"_s}, {u"IsAutoRecieve"_s, 1}});
        open();
        qvtest::child<QLineEdit>(window.get(), "edtInterval")->setText(u"0"_s);
        qvtest::child<QLineEdit>(window.get(), "edtInterval2")->setText(u"0"_s);
    }
    void TearDown() override
    {
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFEditPerson*>(w))
                left << w;
        for (const auto& w : left)
            delete w.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window.reset();
        qv::clearOpeners();
        SmsStateFixture::TearDown();
    }
    int customer(const QString& name, const QString& carrier)
    {
        qv::customers::CustomerRecord r;
        r.nodeId = 1;
        r.customName = name;
        r.mobileNo = kShared;
        qv::customers::saveCustomer(dm->ADOConn(), r);
        qv::db::run(dm->ADOConn(), u"update S_CustomInfo set MobileType = ? where CustomId = ?"_s, {carrier, r.customId});
        return r.customId;
    }
    // The row of a list whose column names the second holder.
    static int rowOf(qv::grid::GridView* grid, const QString& column, const QVariant& value)
    {
        auto* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->value(r, column) == value)
                return r;
        return -1;
    }
    static QPoint cellAt(qv::grid::GridView* grid, int row)
    {
        QTableView* v = grid->view();
        const QRect cell = v->visualRect(v->model()->index(row, 1));
        return v->viewport()->mapTo(v->window(), cell.center());
    }
    // A click on the row, then a right click on it; the menu that pops up.
    static QMenu* rightClick(qv::grid::GridView* grid, int row)
    {
        QWindow* win = grid->window()->windowHandle();
        const QPoint at = cellAt(grid, row);
        QTest::mouseClick(win, Qt::LeftButton, {}, at);
        QTest::mouseClick(win, Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        pumpUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000);
        return menu;
    }

    int first = 0, second = 0, third = 0;
};

// What the SMS window showed as it came up.
struct SmsShown {
    bool up = false;
    QString number, name, carrier;
};

// The window of one row: made, shown, its rows read; the grid the clerk works in.
struct OpenerRow {
    const char* what;
    std::function<QWidget*(SharedNumberOpeners&)> make;
    const char* grid;
    QString column; // the column that tells the second holder's row
    std::function<QVariant(SharedNumberOpeners&)> value;
    Qt::Key key;    // the menu item's letter; Key_unknown: a double click on the row
    bool sends;     // an SMS window the clerk sends from, else one that only shows
};

TEST_F(SharedNumberOpeners, TheWindowOpenedFromARowNamesAndLogsTheRowsCustomer)
{
    QSqlDatabase db = dm->ADOConn();
    for (int id : {first, second, third}) {
        qv::db::run(db,
                    u"insert into S_CustomHistory (CustomId, recNo, recTime, recSubject, isDone) "
                    u"values (?, '', '2026-12-10 10:00:00', '回访', 1)"_s,
                    {id});
        const QString name = qv::db::scalar(db, u"select CustomName from S_CustomInfo where CustomId = ?"_s, {id}).toString();
        qv::db::run(db,
                    u"insert into receive_Sms (MobileNo, sms_time, sms_content, MobileType, nodeName, CustomName, "
                    u"CustomCompany, isRead) values (?, '2026-12-10 11:00:00', ?, '', '', ?, '', 1)"_s,
                    {kShared, u"来信"_s + name, name});
        qv::db::run(db,
                    u"insert into s_smslog (isOk, SmsInfo, MobileNo, nodeName, CustomName, MobileType, mobileSend, "
                    u"CurTime, SmsText) values ('是', ?, ?, '', ?, '', '', '2026-12-10 12:00:00', ?)"_s,
                    {u"去信"_s + name, kShared, name, u"去信"_s + name});
    }
    const auto byName = [](SharedNumberOpeners&) { return QVariant(u"三号乙"_s); };
    const OpenerRow rows[] = {
        {"查询客户交流记录: 发短信(S)",
         [](SharedNumberOpeners&) -> QWidget* {
             auto* w = new TFSearchHistory;
             w->BB_findClick();
             return w;
         },
         "DBGEh_his_grid", u"CustomName"_s, byName, Qt::Key_S, true},
        {"已收短信: 回复短信(R)", [](SharedNumberOpeners&) -> QWidget* { return new TFRecieveSms; }, "DBGE_list_grid",
         u"CustomName"_s, byName, Qt::Key_R, true},
        {"已收短信: a double click shows the message", [](SharedNumberOpeners&) -> QWidget* { return new TFRecieveSms; },
         "DBGE_list_grid", u"CustomName"_s, byName, Qt::Key_unknown, false},
        {"已发短信: 回复短信(S)", [](SharedNumberOpeners&) -> QWidget* { return new TFLogQry; }, "DBGE_list_grid",
         u"CustomName"_s, byName, Qt::Key_S, true},
        {"已发短信: a double click shows the message", [](SharedNumberOpeners&) -> QWidget* { return new TFLogQry; },
         "DBGE_list_grid", u"CustomName"_s, byName, Qt::Key_unknown, false},
        {"客户资料维护: 发短信(S)", [](SharedNumberOpeners&) -> QWidget* { return new TFManPerson; }, "DBGE_list_grid",
         u"CustomName"_s, byName, Qt::Key_S, true},
    };
    for (const OpenerRow& row : rows) {
        SCOPED_TRACE(row.what);
        const int logged = qv::db::scalar(db, u"select count(*) from s_smslog"_s).toInt();
        std::unique_ptr<QWidget> w(row.make(*this));
        w->resize(1000, 600);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        auto* grid = qvtest::child<qv::grid::GridView>(w.get(), row.grid);
        int r = -1;
        ASSERT_TRUE(pumpUntil([&] { return (r = rowOf(grid, row.column, row.value(*this))) >= 0; }))
            << "the second holder's row is not listed";

        SmsShown shown;
        QTimer inSms;
        inSms.setInterval(10);
        QObject::connect(&inSms, &QTimer::timeout, [&] {
            auto* sms = qobject_cast<TFSendOneSms*>(QApplication::activeModalWidget());
            if (!sms || shown.up)
                return;
            shown.up = true;
            shown.number = qvtest::child<QLineEdit>(sms, "E_num")->text();
            shown.name = qvtest::child<QLineEdit>(sms, "E_name")->text();
            shown.carrier = qvtest::child<QLineEdit>(sms, "E_numType")->text();
            if (row.sends) {
                qvtest::child<QPlainTextEdit>(sms, "M_sms")->setPlainText(u"您好"_s);
                boxes->expect(); // 操作完成，请到待发短信列表或者已发短信窗口中查看发送情况。
                qvtest::child<QPushButton>(sms, "BB_now")->click();
            } else {
                sms->close();
            }
        });
        inSms.start();
        if (row.key == Qt::Key_unknown) {
            QTest::mouseDClick(w->windowHandle(), Qt::LeftButton, {}, cellAt(grid, r));
        } else {
            QMenu* menu = rightClick(grid, r);
            ASSERT_NE(menu, nullptr) << "no menu on a right click";
            QTest::keyClick(menu, row.key);
        }
        ASSERT_TRUE(pumpUntil([&] { return shown.up; })) << "the SMS window did not come up";
        inSms.stop();
        EXPECT_EQ(shown.number, kShared);
        EXPECT_EQ(shown.name, u"三号乙"_s) << "the window names another holder of the number";
        EXPECT_EQ(shown.carrier, u"电信"_s);
        if (!row.sends)
            continue;
        // the run sends it through the modem and logs it
        QElapsedTimer t;
        t.start();
        while (qv::db::scalar(db, u"select count(*) from s_smslog"_s).toInt() == logged ||
               (window->sendLoop() && window->sendLoop()->isRunning()) || window->sendRunActive()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            ASSERT_LT(t.elapsed(), 60000) << "the run does not end";
        }
        QSqlQuery log(db);
        ASSERT_TRUE(log.exec(u"select CustomName, MobileType, MobileNo, isOk from s_smslog where SmsLogID = "
                             u"(select max(SmsLogID) from s_smslog)"_s));
        ASSERT_TRUE(log.next());
        EXPECT_EQ(log.value(0).toString(), u"三号乙"_s) << "the message is logged under another holder";
        EXPECT_EQ(log.value(1).toString(), u"电信"_s);
        EXPECT_EQ(log.value(2).toString(), kShared);
        EXPECT_EQ(log.value(3).toString(), u"是"_s);
    }
}

// 已收短信's 查看客户资料(V) on a message of the second holder opens that holder's
// editor, not the list of every holder of the number.
TEST_F(SharedNumberOpeners, TheReceivedMessagesCustomerIsTheOneItWasFiledUnder)
{
    QSqlDatabase db = dm->ADOConn();
    for (const QString& name : {u"三号甲"_s, u"三号乙"_s})
        qv::db::run(db,
                    u"insert into receive_Sms (MobileNo, sms_time, sms_content, MobileType, nodeName, CustomName, "
                    u"CustomCompany, isRead) values (?, '2026-12-10 11:00:00', '来信', '', '', ?, '', 1)"_s,
                    {kShared, name});
    auto w = std::make_unique<TFRecieveSms>();
    w->resize(1000, 600);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    auto* grid = qvtest::child<qv::grid::GridView>(w.get(), "DBGE_list_grid");
    int r = -1;
    ASSERT_TRUE(pumpUntil([&] { return (r = rowOf(grid, u"CustomName"_s, u"三号乙"_s)) >= 0; }));
    int opened = 0;
    QString caption;
    QTimer inEditor;
    inEditor.setInterval(10);
    QObject::connect(&inEditor, &QTimer::timeout, [&] {
        auto* e = qobject_cast<TFEditPerson*>(QApplication::activeModalWidget());
        if (!e || opened)
            return;
        opened = e->customId();
        caption = e->windowTitle();
        e->close();
    });
    inEditor.start();
    QMenu* menu = rightClick(grid, r);
    ASSERT_NE(menu, nullptr);
    QTest::keyClick(menu, Qt::Key_V);
    ASSERT_TRUE(pumpUntil([&] { return opened != 0; })) << "no customer editor came up";
    inEditor.stop();
    EXPECT_EQ(opened, second) << "the editor of another holder of the number";
    EXPECT_EQ(caption, u"客户资料"_s);
}

} // namespace
