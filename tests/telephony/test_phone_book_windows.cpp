// The phone-book windows against the phone app (PhoneTcpSim, jobs 6 and 7): the upload
// of the customer list's packet with the removal of what the phone has, the download
// with the import into the customers, one customer's round trip through the phone,
// and the phone answering with no contacts.
#include "Openings.h"
#include "DatabaseTest.h"
#include "PhoneWlanFake.h"

#include "DownFlexPB.h"
#include "DownMobileRecords.h"
#include "PhoneRequest.h"
#include "TelephonyOpeners.h"
#include "uploadNokiaPB.h"

#include "Clock.h"
#include "CustomerOpeners.h"
#include "Db.h"
#include "ImportNokiaPB.h"
#include "IniFile.h"
#include "PhoneCipher.h"
#include "PhoneTcpSim.h"
#include "ShowProgress.h"
#include "UserSettings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Acts on the first visible top-level window of the class once the event loop runs,
// looking again every millisecond until it is there.
template <class W>
QPointer<QTimer> whenShown(std::function<void(W*)> act)
{
    auto* t = new QTimer;
    t->setInterval(1);
    QObject::connect(t, &QTimer::timeout, [t, act] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                t->stop();
                t->deleteLater();
                // clicked from the event loop: a timer does not fire again inside its slot
                QTimer::singleShot(0, found, [found, act] { act(found); });
                return;
            }
    });
    t->start();
    return t;
}

class PhoneBookWindowTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(15, 0)));
        qv::tel::setPhoneWaitRoundMs(1);
        qv::tel::registerTelephonyOpeners();
        qv::customers::registerCustomerOpeners();
        qv::db::run(db(), u"update S_ComSetup set userDefField2 = ?"_s, {u"安卓(Wifi)"_s});
        ASSERT_TRUE(dm->SelectComSetup());
        sim = std::make_unique<PhoneTcpSim>(u"小米"_s, qv::phonelink::tcpCommandKey());
        ASSERT_TRUE(sim->listen(QHostAddress::LocalHost));
        phones.port = sim->port();
        QFile::remove(path(u"upnookpbxml.xml"_s));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("QUORVIA_SOURCE_DIR") +
                                    u"/tests/fixtures/phonebook/upnookpbxml.xml"_s,
                                path(u"upnookpbxml.xml"_s)));
    }
    void TearDown() override
    {
        sim.reset();
        qv::clearOpeners();
        qv::tel::setPhoneWaitRoundMs(100);
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Opens the upload as the customer list does; act gets the window once shown.
    void upload(std::function<void(TFuploadNokiaPB*)> act)
    {
        whenShown<TFuploadNokiaPB>(std::move(act));
        // as the customer list opens it after writing the packet
        qv::openWindow(qv::OpenPhoneBookUpload{.fileName = path(u"upnookpbxml.xml"_s),
                                               .caption = u"将客户资料上传到手机---安卓手机(Wifi连接)"_s,
                                               .winPB = 3});
    }
    int downloadPhoneBook(std::function<void(TFImportNokiaPB*)> import = {})
    {
        QPointer<QTimer> waiting;
        if (import)
            waiting = whenShown<TFImportNokiaPB>(std::move(import));
        whenShown<TFDownFlexPB>([](TFDownFlexPB* w) {
            // pre-selected only when a phone answered the hello already
            qvtest::child<QRadioButton>(w, "RB_android")->setChecked(true);
            qvtest::child<QPushButton>(w, "BB_start")->click();
        });
        const int chosen = qv::openWindow(qv::OpenPhoneBookDownload{});
        delete waiting.data(); // no import window came
        return chosen;
    }
    QStringList listNames(TFuploadNokiaPB* w)
    {
        QStringList out;
        for (const qv::PhoneContact& c : w->rows())
            out << c[qv::PhoneContact::customname];
        return out;
    }
    std::unique_ptr<PhoneTcpSim> sim;
    qvtest::PhoneWlanFake phones;
};

TEST_F(PhoneBookWindowTest, RoundTripOfOneCustomerThroughThePhone)
{
    // the phone has 王's mobile under another name, and a contact without mobile
    sim->setContactBook({{{u"customname"_s, u"老王"_s}, {u"mobileno"_s, u"13900000002"_s}},
                         {{u"customname"_s, u"李四"_s}, {u"worktel"_s, u"01066001122"_s}}});
    boxes->answer(qv::MbResult::Yes); // the question
    boxes->expect();                  // "上传完成。"
    upload([this](TFuploadNokiaPB* w) {
        EXPECT_EQ(w->windowTitle(), u"将客户资料上传到手机---安卓手机(Wifi连接)"_s);
        EXPECT_EQ(listNames(w), (QStringList{u"A&B O'Neil <x>"_s, u"王"_s, u"李四"_s})); // plain text
        EXPECT_EQ(qvtest::child<QLabel>(w, "L_count")->text(), u"记录数：3"_s);
        EXPECT_EQ(qvtest::child<QLabel>(w, "L_lastUp")->text(), u""_s);
        auto* grid = qvtest::child<QTableView>(w, "DBG_list");
        EXPECT_TRUE(grid->isColumnHidden(4));
        EXPECT_TRUE(grid->isColumnHidden(13));
        EXPECT_EQ(grid->model()->headerData(10, Qt::Horizontal).toString(), u"工作传真"_s);
        EXPECT_EQ(grid->model()->data(grid->model()->index(0, 0)).toString(), u"A&B O'Neil <x>"_s);
        w->resize(1100, 420);
        qvtest::shot(w, "upload_nokia_pb");
        qvtest::child<QPushButton>(w, "BB_upload")->click();
        // what the phone has is out of the list
        EXPECT_EQ(listNames(w), QStringList{u"A&B O'Neil <x>"_s});
        EXPECT_EQ(qvtest::child<QLabel>(w, "L_count")->text(), u"记录数：1"_s);
        EXPECT_EQ(qvtest::child<QLabel>(w, "L_lastUp")->text(),
                  u"上次上传时间："_s + qv::formatShortDate(QDate(2024, 3, 6)));
        w->reject();
    });
    ASSERT_GE(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"列表中的客户在手机中已存在2条。\r\n\r\n不重复的条数：1\r\n\r\n"
                                      u"确定要将这些不重复的客户资料上传到手机通讯薄里吗？"_s);
    EXPECT_EQ(boxes->calls()[1].text, u"上传完成。"_s);
    EXPECT_EQ(sim->jobs(), (QStringList{u"<TSCMD=6/>"_s, u"<TSCMD=7/>"_s}));
    ASSERT_EQ(sim->uploaded().size(), 1);
    const QString line = sim->uploaded().first();
    EXPECT_TRUE(line.contains(u"<firstname>&amp;B O&apos;Neil &lt;x&gt;</firstname><lastname>A</lastname>"_s))
        << line.toStdString(); // escaped once
    EXPECT_TRUE(line.contains(u"<companyname>远山贸易</companyname>"_s));
    EXPECT_FALSE(line.contains(u"birthday"_s));
    EXPECT_EQ(qv::IniFile(path(u"lastup.ini"_s)).readString(u"UPSETUP"_s, u"LASTDAY"_s),
              qv::formatShortDate(QDate(2024, 3, 6)));

    // back through the phone-book download into the customers
    sim->clear();
    boxes->clear();
    boxes->answer(qv::MbResult::Yes); // the import's question
    boxes->expect();                  // its summary
    bool imported = false;
    EXPECT_EQ(downloadPhoneBook([&](TFImportNokiaPB* w) {
                  EXPECT_EQ(qvtest::child<QLabel>(w, "L_count")->text(), u"记录数：3"_s);
                  qvtest::child<QPushButton>(w, "BB_import")->click();
                  imported = true;
              }),
              0);
    EXPECT_TRUE(imported);
    EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=6/>"_s});
    EXPECT_TRUE(phones.sent.contains(u"broad:6:"_s));
    QSqlQuery q = qv::db::run(db(), u"select CustomCompany, mobileNo, MyField11 from S_CustomInfo "
                                    u"where CustomName = ?"_s,
                              {u"A&B O'Neil <x>"_s});
    ASSERT_TRUE(q.next()) << boxes->texts().join(u'|').toStdString();
    EXPECT_EQ(q.value(0).toString(), u"远山贸易"_s);
    EXPECT_EQ(q.value(1).toString(), u"13800138000"_s);
    EXPECT_EQ(q.value(2).toString(), u"大客户[登记日期：2024-03-01]"_s);
    EXPECT_TRUE(boxes->saw(u"导入记录数：3"_s)) << boxes->texts().join(u'|').toStdString();
    // the contacts packet beside the program reads back to the same contacts
    EXPECT_TRUE(QFile::exists(path(u"pbclientxml.xml"_s)));
}

// Catches the progress box of the upload's duplicate check when it shows and follows
// its bar.
class DuplicateCheckBar : public QObject {
public:
    int shown = 0;
    int maximum = -1;
    QList<int> values;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* box = qobject_cast<TfrmShowProgress*>(o);
        if (e->type() == QEvent::Show && box &&
            qvtest::child<QLabel>(box, "STtitle")->text() == qv::tel::duplicateCheckTitle()) {
            ++shown;
            auto* pb = qvtest::child<QProgressBar>(box, "PB_status");
            maximum = pb->maximum();
            connect(pb, &QProgressBar::valueChanged, this, [this](int v) { values << v; });
        }
        return false;
    }
};

// The phone keeps its contacts as "+86 138 0013 8000" and "139-0000-0002": after a
// download of that phone book into the customers, the upload's duplicate check (with
// its progress box) finds both by their digits, and only the one contact the phone
// lacks is uploaded.
TEST_F(PhoneBookWindowTest, AfterADownloadNothingTheBookHasIsUploadedAgain)
{
    sim->setContactBook({{{u"customname"_s, u"A&B O'Neil <x>"_s}, {u"mobileno"_s, u"+86 138 0013 8000"_s}},
                         {{u"customname"_s, u"王"_s}, {u"mobileno"_s, u"139-0000-0002"_s}}});
    boxes->answer(qv::MbResult::Yes); // the import's question
    boxes->expect();                  // its summary
    bool imported = false;
    EXPECT_EQ(downloadPhoneBook([&](TFImportNokiaPB* w) {
                  qvtest::child<QPushButton>(w, "BB_import")->click();
                  imported = true;
              }),
              0);
    ASSERT_TRUE(imported);
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo where mobileNo in (?, ?)"_s,
                             {u"13800138000"_s, u"13900000002"_s})
                  .toInt(),
              2);

    // the upload of the list holding both and one more; the titles of the progress boxes
    sim->clear();
    boxes->clear();
    QStringList progress;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<TfrmShowProgress*>(w);
                box && box->isVisible() && !progress.contains(qvtest::child<QLabel>(box, "STtitle")->text()))
                progress << qvtest::child<QLabel>(box, "STtitle")->text();
    });
    watch.start(1);
    // the duplicate check's box, caught when it shows: its bar's maximum and every value
    DuplicateCheckBar bar;
    qApp->installEventFilter(&bar);
    boxes->answer(qv::MbResult::Yes); // the question
    boxes->expect();                  // "上传完成。"
    upload([this](TFuploadNokiaPB* w) {
        qvtest::child<QPushButton>(w, "BB_upload")->click();
        EXPECT_EQ(listNames(w), QStringList{u"李四"_s});
        w->reject();
    });
    watch.stop();
    qApp->removeEventFilter(&bar);
    EXPECT_EQ(bar.shown, 1);
    EXPECT_EQ(bar.maximum, 2) << "the bar goes to the phone's contact count";
    EXPECT_EQ(bar.values, (QList<int>{1, 2})) << "one step per contact";
    ASSERT_GE(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"列表中的客户在手机中已存在2条。\r\n\r\n不重复的条数：1\r\n\r\n"
                                      u"确定要将这些不重复的客户资料上传到手机通讯薄里吗？"_s);
    EXPECT_TRUE(progress.contains(qv::tel::uploadCheckTitle())) << progress.join(u'|').toStdString();
    ASSERT_EQ(sim->uploaded().size(), 1);
    EXPECT_TRUE(sim->uploaded().first().contains(u"<worktel>01066001122</worktel>"_s))
        << sim->uploaded().first().toStdString();
    EXPECT_FALSE(sim->uploaded().first().contains(u"13800138000"_s));
}

TEST_F(PhoneBookWindowTest, ThePhoneAnswersNoContacts)
{
    sim->setRecords(6, {}, QByteArray("0"));
    boxes->expect();                 // "手机通讯录没有数据，无法检查重复记录！"
    boxes->answer(qv::MbResult::No); // upload all?
    upload([](TFuploadNokiaPB* w) {
        qvtest::child<QPushButton>(w, "BB_upload")->click();
        w->reject();
    });
    ASSERT_EQ(boxes->calls().size(), 2u);
    EXPECT_EQ(boxes->calls()[0].text, u"手机通讯录没有数据，无法检查重复记录！"_s);
    EXPECT_EQ(boxes->calls()[1].text,
              u"检查手机中的重复记录出错。\r\n\r\n\r\n\r\n确定要将这3条客户记录上传到手机通讯薄里吗？"_s);
    EXPECT_EQ(sim->jobs(), QStringList{u"<TSCMD=6/>"_s}); // nothing uploaded
    EXPECT_FALSE(QFile::exists(path(u"lastup.ini"_s)));

    // the download: "没有数据。" and no import window
    boxes->clear();
    boxes->expect();
    bool importShown = false;
    EXPECT_EQ(downloadPhoneBook([&](TFImportNokiaPB* w) {
                  importShown = true;
                  w->reject();
              }),
              0);
    EXPECT_FALSE(importShown);
    EXPECT_EQ(boxes->texts(), QStringList{u"没有数据。"_s});
}

TEST_F(PhoneBookWindowTest, ACancelledUploadIsNotReportedDone)
{
    // the phone has no contacts: asked whether to upload all, yes; the second line waits
    sim->setRecords(6, {}, QByteArray("0"));
    sim->setUploadStallAt(2);
    boxes->expect();                  // no data on the phone
    boxes->answer(qv::MbResult::Yes); // upload all 3
    boxes->expect();                  // the cancel's notice
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (sim->uploaded().size() < 2)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<TfrmShowProgress*>(w); box && box->isVisible()) {
                cancel.stop();
                qvtest::child<QPushButton>(box, "Bcancel")->click();
            }
    });
    cancel.start(1);
    upload([](TFuploadNokiaPB* w) {
        qvtest::child<QPushButton>(w, "BB_upload")->click();
        EXPECT_EQ(qvtest::child<QLabel>(w, "L_lastUp")->text(), u""_s);
        w->reject();
    });
    ASSERT_EQ(boxes->calls().size(), 3u);
    EXPECT_EQ(boxes->calls()[2].text, u"上传已取消：已上传1/3条。"_s);
    EXPECT_FALSE(QFile::exists(path(u"lastup.ini"_s)));
}

TEST_F(PhoneBookWindowTest, FailuresOfTheRequestAndTheDownload)
{
    struct Case {
        const char* name;
        std::function<void()> script;
        QString box;
    };
    const std::vector<Case> cases{
        {"no phone", [&] { phones.handOk = false; }, u"没有查找到手机。"_s},
        {"the phone refuses", [&] { phones.answer = qvtest::PhoneWlanFake::Answer::Refuse; },
         u"手机端拒绝了下载联系人。"_s},
        {"the phone closes mid-records",
         [&] {
             sim->setRecords(6, {u"<customname>a</customname>"_s, u"<customname>b</customname>"_s});
             sim->setRecordsCloseAfter(1);
         },
         u"下载失败：ErrorCode:204\r\n传输失败：\r\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phones.handOk = true;
        phones.answer = qvtest::PhoneWlanFake::Answer::Ready;
        sim->clear();
        c.script();
        boxes->clear();
        boxes->expect();
        const int before = qvtest::countRowsIn(dm->databaseFile(), u"S_CustomInfo"_s);
        EXPECT_EQ(downloadPhoneBook(), 0);
        ASSERT_EQ(boxes->calls().size(), 1u);
        EXPECT_TRUE(boxes->calls()[0].text.startsWith(c.box)) << boxes->calls()[0].text.toStdString();
        EXPECT_EQ(qvtest::countRowsIn(dm->databaseFile(), u"S_CustomInfo"_s), before);
        // the upload stops the same way, nothing uploaded
        sim->clear();
        c.script();
        boxes->clear();
        boxes->expect();
        upload([](TFuploadNokiaPB* w) {
            qvtest::child<QPushButton>(w, "BB_upload")->click();
            w->reject();
        });
        EXPECT_EQ(boxes->calls().size(), 1u);
        EXPECT_TRUE(sim->uploaded().isEmpty());
    }
}

} // namespace
