// The order-page capture as the user meets it: the page copied through a key sender
// (or by the user where keys cannot be sent), the boxes, and the customer editor on
// the new buyer or on the stored customer, driven offscreen with scripted boxes.
#include "../telephony/FakeKeySender.h"

#include "CustomerOpeners.h"
#include "DatabaseTest.h"
#include "PageFixtures.h"
#include "Db.h"
#include "DirectoryRules.h"
#include "EditPerson.h"
#include "KeySender.h"
#include "TaobaoCapture.h"
#include "WinMessages.h"
#include "WindowOpeners.h"
#include "WindowSeats.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
namespace cu = qv::customers;

namespace {

using qvtest::orderPage;

// A stand-in for the main window in its seat: keeps the passing notes it is sent.
class NoteTakingMainWindow : public QWidget {
public:
    NoteTakingMainWindow() { qv::seats::mainWindow().take(this); }
    QList<std::pair<QString, qintptr>> notes;

protected:
    // A status notice is kept as its text and wParam and goes no further; other events take the
    // normal way through QWidget.
    bool event(QEvent* e) override
    {
        if (qv::isMessage(e, qv::WM_QV_STATUS_NOTICE)) {
            const auto* m = static_cast<qv::WinMessageEvent*>(e);
            notes.append({m->payload.toString(), m->wParam});
            return true;
        }
        return QWidget::event(e);
    }
};

// What the modal customer editor showed when it came up.
struct EditorSeen {
    // The starting values are ones the tests would refuse (an id above 0 and a hidden button are
    // expected), so a field that was not filled in cannot pass unnoticed.
    int customId = -1;
    QString name, mobile, tel, address, email, wangwang;
    bool appendShown = true;
};

class TaobaoCapture : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        qvtest::DatabaseTest::SetUp();
        db = dm->ADOConn();
        qv::db::run(db, u"insert into S_ClassType (ClassId, prentId, nodeName) values (7, NULL, '淘宝买家')"_s);
        // Directory 7 becomes the default one, which is where the first test looks for the saved
        // buyer.
        ASSERT_TRUE(cu::writeDefaultDirectory(folder(), 7));
        cu::registerCustomerOpeners();
        // The capture's pauses handle pending events instead of sleeping, so the tests do not wait
        // for real time.
        cu::setCapturePause([](int) { QCoreApplication::processEvents(); });
        // The fake sender keeps a pointer to the foreign member, so TearDown() takes the sender
        // out while that member still exists.
        qv::desktop::setKeySender(std::make_unique<qvtest::FakeKeySender>(&foreign));
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        qv::desktop::setKeySender(nullptr);
        cu::setCapturePause({});
        qv::clearOpeners();
        // QSqlDatabase is a shared handle: this copy is let go before the base class takes the
        // database down.
        db = QSqlDatabase();
        qvtest::DatabaseTest::TearDown();
    }
    // Watches for the editor while the capture runs: notes what it shows, then saves
    // it (save) or closes it.
    void onEditor(bool save)
    {
        auto* timer = new QTimer(qApp);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, save] {
            auto* e = qobject_cast<TFEditPerson*>(QApplication::activeModalWidget());
            if (!e)
                return;
            // Stopped before the editor is read and saved, because the save shows a box and an
            // event loop run meanwhile could fire the timer again and note the same editor twice.
            // deleteLater() is used since the timer is still inside its own signal.
            timer->deleteLater();
            timer->stop();
            EditorSeen s;
            const auto text = [e](const char* n) { return qvtest::pagedChild<QLineEdit>(e, n)->text(); };
            s.name = text("DBE_name");
            s.mobile = text("DBE_mobilenum");
            s.tel = text("DBE_tel");
            s.address = text("DBE_address");
            s.email = text("DBE_email");
            s.wangwang = text("DBE_wangwang");
            s.appendShown = qvtest::pagedChild<QPushButton>(e, "BB_append")->isVisible();
            if (save) {
                EXPECT_TRUE(e->SaveRecord());
            }
            // Read after the save, so that for a new buyer it is the id of the row just stored,
            // which the test then looks up.
            s.customId = e->customId();
            seen.append(s);
            // Ends the modal loop, and with it the wait inside grabBuyerData().
            e->done(save ? QDialog::Accepted : QDialog::Rejected);
        });
        timer->start();
    }
    QSqlDatabase db;
    qvtest::ForeignWindow foreign;
    QList<EditorSeen> seen;
};

TEST_F(TaobaoCapture, TheSameOrderTwiceOpensTheStoredCustomerTheSecondTime)
{
    foreign.whole = orderPage("taobao_shown_buyer5.txt");
    // The boxes are scripted in the order they come: Yes to the import question, then the editor's
    // box after its save.
    boxes->answer(qv::MbResult::Yes);
    boxes->expect(); // the editor's "保存完成！"
    onEditor(true);
    cu::grabBuyerData(nullptr);
    ASSERT_EQ(boxes->calls().size(), 2u) << boxes->texts().join(u'|').toStdString();
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：王小明"_s));
    // The whole sequence is held to, with the two clicks that follow the copy.
    EXPECT_EQ(foreign.sent, (QStringList{u"click"_s, u"Ctrl+A"_s, u"Ctrl+C"_s, u"click"_s, u"click"_s}));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()); // cleared after the copy
    ASSERT_EQ(seen.size(), 1);
    const EditorSeen first = seen.first();
    EXPECT_EQ(first.name, u"王小明"_s);
    EXPECT_EQ(first.mobile, u"13912345678"_s);
    EXPECT_EQ(first.tel, u"0571-88886666"_s);
    EXPECT_EQ(first.address, u"浙江省杭州市西湖区文三路100号"_s);
    EXPECT_EQ(first.email, u"xm@example.com"_s);
    EXPECT_EQ(first.wangwang, u"小明的店"_s);
    EXPECT_FALSE(first.appendShown);
    ASSERT_GT(first.customId, 0);
    EXPECT_EQ(qv::db::scalar(db, u"select nodeId from S_CustomInfo where CustomId = ?"_s, {first.customId}).toInt(), 7);

    // again: the stored customer, nothing differs
    boxes->clear();
    // The keys sent and the boxes are counted anew for the second capture, but seen is kept, so
    // two editors are expected in it below.
    foreign.sent.clear();
    boxes->expect();
    onEditor(false);
    cu::grabBuyerData(nullptr);
    ASSERT_EQ(boxes->calls().size(), 1u) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(boxes->calls()[0].text, u"该记录已存在。若资料不全，请手工补充。\r\n\r\n"_s);
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Information);
    ASSERT_EQ(seen.size(), 2);
    // The editor was closed without a save this time, so the id is the one it was opened on: the
    // stored customer and not a second one.
    EXPECT_EQ(seen[1].customId, first.customId);
    EXPECT_EQ(seen[1].name, u"王小明"_s);
}

TEST_F(TaobaoCapture, WithoutKeysTheUsersCopyIsReadAndLeftAlone)
{
    foreign.keys = false; // Wayland, or no XTest
    const QString text = orderPage("pinduoduo.txt");
    QGuiApplication::clipboard()->setText(text);
    // No onEditor() here: the answer No has to end the capture at the question, as nothing would
    // close an editor that came up.
    boxes->answer(qv::MbResult::No);
    cu::grabBuyerData(nullptr);
    EXPECT_EQ(boxes->texts(), QStringList{u"您确定要把以下买家资料导入到客户资料库中吗？\r\n\r\n收货人姓名：刘洋\r\n"
                                          u"收货人手机：13712345678\r\n收货人地址：四川省 成都市 武侯区 天府大道100号"_s});
    EXPECT_TRUE(foreign.sent.isEmpty());
    // The capture by keys empties the clipboard after its copy; a text the user copied has to stay
    // there.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(TaobaoCapture, WithoutKeysTheMainWindowsStatusBarSaysHowOnce)
{
    foreign.keys = false;
    NoteTakingMainWindow main;
    QGuiApplication::clipboard()->setText(orderPage("other.txt")); // no order: no box
    for (int i = 0; i < 2; ++i) {
        cu::grabBuyerData(nullptr);
        // A notice that was posted is delivered here, so a second one would be in the notes before
        // they are counted.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    ASSERT_EQ(main.notes.size(), 1);
    EXPECT_EQ(main.notes[0].first, cu::noKeySenderNotice());
    EXPECT_EQ(main.notes[0].second, 30000);
}

TEST_F(TaobaoCapture, NoWindowAndUnknownPages)
{
    // With no window to copy from, the capture stops at its box before a key is sent.
    foreign.present = false;
    boxes->expect();
    cu::grabBuyerData(nullptr);
    EXPECT_EQ(boxes->texts(), QStringList{u"操作有误"_s});
    EXPECT_TRUE(foreign.sent.isEmpty());

    // a page of no known kind: no box at all
    boxes->clear();
    foreign.present = true;
    foreign.whole = orderPage("other.txt");
    cu::grabBuyerData(nullptr);
    EXPECT_TRUE(boxes->calls().empty()) << boxes->texts().join(u'|').toStdString();
    // The page's kind is known after it has been copied, so all five keys and clicks are sent even
    // for a page that leads to nothing.
    EXPECT_EQ(foreign.sent.size(), 5);
}

TEST_F(TaobaoCapture, SellerToolBuyersGoIntoTheDefaultDirectory)
{
    // 爱用交易 with a desk number: no look-up, the number to the telephone
    qv::db::run(db, u"insert into S_CustomInfo (nodeId, CustomName, ContactTel) values (7, '陈静', '0571-87001234')"_s);
    foreign.whole = orderPage("aiyong_desk.txt");
    boxes->answer(qv::MbResult::Yes);
    onEditor(false);
    cu::grabBuyerData(nullptr);
    // The question alone: it comes although 陈静 is stored with this same number, and the editor is
    // closed without a save, so no box follows.
    ASSERT_EQ(boxes->calls().size(), 1u) << boxes->texts().join(u'|').toStdString();
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].name, u"陈静"_s);
    EXPECT_EQ(seen[0].tel, u"0571-87001234"_s);
    EXPECT_EQ(seen[0].mobile, QString());
    EXPECT_EQ(seen[0].address, u"浙江省杭州市滨江区江南大道9号"_s);
    EXPECT_FALSE(seen[0].appendShown);
}

} // namespace
