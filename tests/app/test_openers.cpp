// The typed openings of the program: every hub function, counter and menu item whose
// window is built has its opener, each modal opening gives its result, and the
// customer editor opens modally wherever the program opens it for the user (only the
// screen pop's editor stays modeless and on top).
#include "CardReader.h"
#include "ChoosingWays.h"
#include "Clock.h"
#include "CnCal.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "DirTree.h"
#include "EditPerson.h"
#include "EditSNotice.h"
#include "EditSRemark.h"
#include "HotKeys.h"
#include "InstallCalendar.h"
#include "MainUnit.h"
#include "ManContact.h"
#include "NavHub.h"
#include "Openers.h"
#include "Openings.h"
#include "QuickSearch.h"
#include "RepeatList.h"
#include "SaveAsNode.h"
#include "SearchPerson.h"
#include "ShownMainWindow.h"
#include "TopmostPause.h"
#include "WindowOpeners.h"
#include "../fixtures/CustomerGenerator.h"

#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <set>

using namespace Qt::StringLiterals;

namespace {

// Windows of every folder, by class: each has its typed opening, registered at start.
const std::set<QString> kWindows{
    u"TFEditPerson"_s,   u"TFSearchPerson"_s,  u"TFManContact"_s,     u"TFSaveAsNode"_s,     u"TFMySch"_s,
    u"TFEditHis"_s,      u"TFCommList"_s,      u"TFNoticeWin"_s,      u"TFCnCal"_s,          u"TFRecordCall"_s,
    u"TFPlayOgg"_s,      u"TFDialUp"_s,        u"TFSmsState"_s,       u"TFSendOneSms"_s,     u"TFGroupSend"_s,
    u"TFTxtSms"_s,       u"TFEditSms"_s,       u"TFSelectMobile"_s,   u"TFComSetup"_s,       u"TFSelectOneMobile"_s,
    u"TFManProvider"_s,  u"TFManGoodsLib"_s,   u"TFManSmsLib"_s,      u"TFEditSNotice"_s,    u"TFEditSRemark"_s,
    u"TFManNotes"_s,     u"TFStateCustomType"_s, u"TFCompanyUser"_s,  u"TFSearchCompany"_s,  u"TFManPerson"_s,
    u"TFManGoodsBuy"_s,  u"TFImportNokiaPB"_s, u"TFPrintCover"_s,     u"TFPrintExpress"_s,   u"TFPrintCheck"_s,
    u"TFEditGoodsSale"_s, u"TFManGoodsSale"_s, u"TFSearchHistory"_s,  u"TFRecieveSms"_s,     u"TFLogQry"_s,
    u"TFQuickChat"_s,    u"TFSearchTel"_s,     u"TFTELFrom"_s,        u"TFDownFlexSms"_s,    u"TFDownFlexPB"_s,
    u"TFuploadNokiaPB"_s, u"TFSearchGoodsSale"_s, u"TFSearchCustomSale"_s, u"TFManPayoutName"_s, u"TFManPayoutList"_s,
    u"TFGainStat"_s,     u"TFStatPayout"_s,    u"TFStatPayoutMonth"_s, u"TFManIncomeList"_s, u"TFStatWin"_s,
    u"TFStatGoodsSale"_s, u"TFSateAreaSale"_s, u"TFStatCustomSale"_s, u"TFStatSaleMonth"_s, u"TFEditPayoutList"_s};

// Runs act on the modal window of class W as soon as the caller's modal loop runs.
template <class W>
void whenModal(std::function<void(W*)> act)
{
    // Must be called before the window is opened, because opening a modal window blocks the
    // caller. The zero timer then fires inside the modal loop, and act has to close the window for
    // the blocked call to return.
    QTimer::singleShot(0, [act] {
        auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
        // A failure here leaves only this callback, not the test, and act is then not run. That is
        // why several tests also keep a flag which act sets.
        ASSERT_TRUE(w) << "no modal " << W::staticMetaObject.className() << " is up";
        act(w);
    });
}

// Types text as a user does (QTest's key clicks take ASCII only).
void type(QWidget* w, const QString& text)
{
    // The event carries the text itself, so Chinese input works without a key for it. It is
    // inserted at the cursor; callers that want to replace a value select it first.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

// Saves a picture of the window when QUORVIA_GRAB_DIR names a folder (to look at it).
void grab(QWidget* w, const QString& name)
{
    // Without the variable nothing is written, so ordinary runs leave no files behind.
    const QString dir = qEnvironmentVariable("QUORVIA_GRAB_DIR");
    if (!dir.isEmpty())
        w->window()->grab().save(dir + u'/' + name);
}

// Runs with the program's real openers and real windows on a test database, in contrast to fakes
// that only record the call.
class Openers : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Reminders, contact dates and the hub's targets depend on the day, so the clock stands
        // still at 4 March 2026, 9:30.
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        // Registered anew for each test because TearDown clears the table.
        qv::registerWindowOpeners();
        qv::sched::installCalendarServices();
    }
    void TearDown() override
    {
        // Windows go before the openers, the clock and the database, which they may still use
        // while closing.
        win.reset();
        // Catches windows a test left behind, such as the modeless calendar. They are marked for
        // later deletion and not deleted in the loop, since deleting one could take along another
        // that is still in the list.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFEditPerson*>(w) || qobject_cast<TFCnCal*>(w) || qobject_cast<TFSearchPerson*>(w))
                w->deleteLater();
        // No event loop runs here, so the pending deletions have to be carried out explicitly
        // before the database goes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qv::clearOpeners();
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Stores a customer through the program's own save, which writes the new id back into the
    // record, and returns that id. Directory 1 is the default.
    int customer(const QString& name, int nodeId = 1, const QString& customNo = {})
    {
        qv::customers::CustomerRecord r;
        r.nodeId = nodeId;
        r.customName = name;
        r.customNo = customNo;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }
    // Reads the database and not a window, so that a test can tell what was really saved from what
    // is merely shown.
    QString nameOf(int id) const
    {
        return qv::db::scalar(db(), u"select CustomName from S_CustomInfo where CustomId = ?"_s, {id}).toString();
    }
    int nodeOf(int id) const
    {
        return qv::db::scalar(db(), u"select nodeId from S_CustomInfo where CustomId = ?"_s, {id}).toInt();
    }
    TFMainFrm* mainWindow()
    {
        // The user's name is set before the window is created, as a login would have done.
        dm->SetLogUserName(u"店长"_s);
        win = qvtest::shownMainWindow();
        return win.get();
    }
    std::unique_ptr<TFMainFrm> win;
};

// Goes from the registration of the openers to real clicks: first each window class and hub target
// must have an opener, then a choice of functions is opened, then counters and menus are checked.
TEST_F(Openers, EveryHubFunctionAndCounterOpensThroughItsOpener)
{
    for (const QString& cls : kWindows)
        EXPECT_TRUE(qv::hasOpener(cls)) << cls.toStdString();

    // the hub: every function but the web pages opens through its typed opening
    const QDate today = qv::Clock::today();
    // These four codes belong to no group, so the loop over the groups would miss them.
    QList<int> codes{701, 704, 705, 706};
    for (const qv::nav::NavGroup& g : qv::nav::groups())
        for (const qv::nav::NavItem& i : g.items)
            codes << i.code;
    for (int code : codes) {
        SCOPED_TRACE(code);
        const qv::nav::Target t = qv::nav::targetOf(code, today, 0);
        // Web pages have neither a window class nor an opener to look up.
        if (t.kind == qv::nav::Kind::WebPage)
            continue;
        EXPECT_TRUE(qv::hasOpener(t.window)) << t.window.toStdString();
        // Only these two kinds are required to carry an open function. The message download and
        // the cover printing are checked for a registered opener alone.
        if (t.kind == qv::nav::Kind::Window || t.kind == qv::nav::Kind::CustomList) {
            EXPECT_TRUE(bool(t.open)) << t.window.toStdString();
        }
    }

    // their clicks open the real windows: the modal ones run until closed
    mainWindow();
    struct Click {
        int code;
        const char* window;
        // Decides how the window is found: a modal one from a timer while the call blocks, a
        // modeless one after the call has returned.
        bool modal;
    };
    const Click clicks[] = {{102, "TFSearchPerson", true}, {107, "TFManContact", true}, {606, "TFCnCal", false},
                           {701, "TFComSetup", true}, {206, "TFManSmsLib", true}, {607, "TFManNotes", true},
                           {104, "TFStateCustomType", true}, {105, "TFCompanyUser", true},
                           {101, "TFManPerson", true}, {404, "TFManGoodsSale", true}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.code);
        QString seen;
        // The timer must be set before OpenNavItem, which does not return until the modal window
        // is closed.
        if (c.modal)
            QTimer::singleShot(0, [&] {
                QWidget* w = QApplication::activeModalWidget();
                ASSERT_TRUE(w);
                seen = QString::fromLatin1(w->metaObject()->className());
                // Ends the modal loop; without it the test would hang in OpenNavItem.
                w->close();
            });
        win->navHub()->OpenNavItem(c.code);
        // A modeless opening returns at once and leaves its window up, so it is looked for among
        // the visible top-level windows. TearDown removes the calendar afterwards.
        if (!c.modal)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && QLatin1StringView(w->metaObject()->className()) == QLatin1StringView(c.window))
                    seen = QLatin1StringView(c.window);
        EXPECT_EQ(seen, QLatin1StringView(c.window));
    }

    // the counters and the top strip carry no "not yet" hint
    struct Counter {
        const char* label;
        const char* window;
    };
    const Counter counters[] = {{"lblTodayCustom", "TFSearchPerson"}, {"lblWeekCustom", "TFSearchPerson"},
                                {"lblMonthCustom", "TFSearchPerson"}, {"lblTodayHis", "TFSearchHistory"},
                                {"lblTodaySms", "TFLogQry"},          {"lblTodayTel", "TFSearchTel"},
                                {"lblWaitSms", "TFSmsState"},         {"lblShedule", "TFMySch"},
                                {"lblTodaySale", "TFManGoodsSale"},   {"lblMonthSale", "TFManGoodsSale"}};
    for (const Counter& c : counters) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(qv::hasOpener(QLatin1StringView(c.window)));
        // The text is the hint for a function not yet provided. A label that still carries it has
        // not been connected to its window.
        EXPECT_NE(qvtest::child<QLabel>(win.get(), c.label)->toolTip(), u"尚未提供"_s);
    }
    // One counter is followed all the way with a real click. The flag proves that the list came
    // up, since a click that did nothing would otherwise go unnoticed.
    bool listSeen = false;
    whenModal<TFSearchPerson>([&](TFSearchPerson* l) {
        listSeen = true;
        l->close();
    });
    QTest::mouseClick(qvtest::child<QLabel>(win.get(), "lblMonthCustom"), Qt::LeftButton);
    EXPECT_TRUE(listSeen);

    // the menus: only the lock's items, work this version does not do, are disabled with the hint
    for (QAction* a : win->findChildren<QAction*>()) {
        // Submenu headings, separators and actions without text are no functions of their own and
        // need no hint.
        if (a->menu() || a->isSeparator() || a->text().isEmpty())
            continue;
        // A disabled entry must explain itself, so the hint is required for each one.
        if (!a->isEnabled()) {
            EXPECT_EQ(a->toolTip(), u"尚未提供"_s) << a->objectName().toStdString();
        }
    }
}

// Each case pairs an opening with what the user does in it, then compares the returned result as
// text. Closing without saving must come back as such, not as a default that looks like success.
TEST_F(Openers, EachModalOpeningGivesItsResult)
{
    const int id = customer(u"赵六"_s);
    auto& b = *boxes;
    struct Case {
        const char* what;
        std::function<QString()> open;   // opens and renders the result
        std::function<void()> answerIt;  // schedules what the user does in the window
        // The result as open renders it, so that results of different types fit into one table.
        QString expected;
    };
    // Includes the id, so that a save reported for a wrong customer fails too.
    const auto saved = [](const qv::OpenCustomerEditor::Result& r) {
        return r.saved ? u"saved "_s + QString::number(r.customId) : u"not saved"_s;
    };
    const Case cases[] = {
        {"the editor, changed and saved",
         [&] { return saved(qv::openWindow(qv::OpenCustomerEditor{.customId = id})); },
         [&] {
             whenModal<TFEditPerson>([&](TFEditPerson* e) {
                 type(qvtest::child<QLineEdit>(e, "DBE_nickName"), u"小赵"_s);
                 // Announced before the click, because the message box appears and is answered
                 // while click() is still running.
                 b.expect(); // 保存完成！
                 qvtest::child<QPushButton>(e, "BB_saveClose")->click();
             });
         },
         u"saved "_s + QString::number(id)},
        {"the editor, closed unchanged",
         [&] { return saved(qv::openWindow(qv::OpenCustomerEditor{.customId = id})); },
         [&] { whenModal<TFEditPerson>([](TFEditPerson* e) { qvtest::child<QPushButton>(e, "BB_close")->click(); }); }, u"not saved"_s},
        {"a new customer, saved",
         [&] {
             const auto r = qv::openWindow(qv::OpenCustomerEditor{.nodeId = 1});
             // A larger id than that of the existing customer shows that a new row was made, and
             // the name is then read from the database.
             return r.saved && r.customId > id ? nameOf(r.customId) : u"not saved"_s;
         },
         [&] {
             whenModal<TFEditPerson>([&](TFEditPerson* e) {
                 // The button for adding another customer is hidden when the editor was opened for
                 // a single new one.
                 EXPECT_FALSE(qvtest::child<QPushButton>(e, "BB_append")->isVisible());
                 type(qvtest::child<QLineEdit>(e, "DBE_name"), u"新客户甲"_s);
                 b.expect();
                 qvtest::child<QPushButton>(e, "BB_saveClose")->click();
             });
         },
         u"新客户甲"_s},
        {"the move dialog, confirmed",
         [] {
             // An empty result means that no directory was chosen, so it must be checked before it
             // is read.
             const auto r = qv::openWindow(qv::OpenMoveToDirectory{});
             return r ? QString::number(*r) : u"none"_s;
         },
         [&] {
             whenModal<TFSaveAsNode>([&](TFSaveAsNode* d) {
                 // The script for the question has to be in place before the click raises it.
                 // Nothing is selected in the tree, so the expected "1" is the directory the
                 // dialog starts on.
                 b.answer(qv::MbResult::Yes);
                 qvtest::child<QPushButton>(d, "BB_move")->click();
             });
         },
         u"1"_s},
        {"the move dialog, closed",
         [] {
             const auto r = qv::openWindow(qv::OpenMoveToDirectory{});
             return r ? QString::number(*r) : u"none"_s;
         },
         [] { whenModal<TFSaveAsNode>([](TFSaveAsNode* d) { qvtest::child<QPushButton>(d, "BB_exit")->click(); }); }, u"none"_s},
        {"the directory window, unchanged",
         [] { return qv::openWindow(qv::OpenDirectoryManager{}) ? u"changed"_s : u"unchanged"_s; },
         [] { whenModal<TFManContact>([](TFManContact* d) { d->close(); }); }, u"unchanged"_s},
        {"the calendar picker, a day returned",
         [] {
             const auto r = qv::openWindow(qv::OpenPerpetualCalendar{.date = QDate(1990, 3, 10), .picker = true});
             return r.picked ? r.picked->toString(Qt::ISODate) : u"none"_s;
         },
         [] {
             whenModal<TFCnCal>([](TFCnCal* c) {
                 // The date handed over must be in the box before the user changes it. The test
                 // then picks another day, so the expected 1988-08-08 cannot be the opening date
                 // passed back.
                 EXPECT_EQ(c->boxDate(), QDate(1990, 3, 10));
                 qvtest::child<QDateEdit>(c, "cxDE_Birth")->setDate(QDate(1988, 8, 8));
                 qvtest::child<QPushButton>(c, "btnReturn")->click();
             });
         },
         u"1988-08-08"_s},
        {"the calendar picker, closed",
         [] {
             const auto r = qv::openWindow(qv::OpenPerpetualCalendar{.picker = true});
             return r.picked ? r.picked->toString(Qt::ISODate) : u"none"_s;
         },
         [] { whenModal<TFCnCal>([](TFCnCal* c) { qvtest::child<QPushButton>(c, "btnClose")->click(); }); }, u"none"_s},
        {"the contact-record editor, closed without a record",
         [&] { return qv::openWindow(qv::OpenContactRecord{.customId = id}) ? u"saved"_s : u"not saved"_s; },
         [&] {
             // Any dialog is accepted here, so it is the returned result and not the class that
             // the case checks.
             whenModal<QDialog>([&](QDialog* d) {
                 // Yes means leaving without saving, so the result must be "not saved" even though
                 // the question was answered with Yes.
                 b.answer(qv::MbResult::Yes); // 交流记录已修改，不保存退出吗？
                 d->close();
             });
         },
         u"not saved"_s},
        {"a special reminder, saved",
         [&] { return qv::openWindow(qv::OpenSpecialReminder{.customId = id}) ? u"saved"_s : u"not saved"_s; },
         [&] {
             whenModal<TFEditSNotice>([&](TFEditSNotice* d) {
                 EXPECT_EQ(d->windowTitle(), u"添加特别提醒"_s);
                 EXPECT_EQ(qvtest::child<QLineEdit>(d, "DBCB_customId")->text(), u"赵六"_s);
                 // A date and an alarm choice are entered before saving, while the customer was
                 // already filled in from the id.
                 qvtest::typeInto(qvtest::child<QWidget>(d, "cxDBDE_birth"), u"2026-05-01"_s);
                 qvtest::child<QComboBox>(d, "cbbBirhAlarm")->setCurrentIndex(2);
                 b.expect(); // 保存完成！
                 qvtest::child<QPushButton>(d, "BB_save")->click();
                 // Saving leaves the window open, so it is closed by its own button. The result
                 // must still remember that a save took place.
                 qvtest::child<QPushButton>(d, "bb_exit")->click();
             });
         },
         u"saved"_s},
        {"a memo, closed unsaved",
         [&] { return qv::openWindow(qv::OpenMemo{.customId = id}) ? u"saved"_s : u"not saved"_s; },
         [&] {
             whenModal<TFEditSRemark>([&](TFEditSRemark* d) {
                 EXPECT_EQ(d->windowTitle(), u"添加备忘记事"_s);
                 qvtest::child<QLineEdit>(d, "DBE_subject")->setText(u"未保存"_s);
                 // The subject has been typed but not saved, so the opening has to report that
                 // nothing was stored.
                 d->close();
             });
         },
         u"not saved"_s},
        {"the customer list as a picker",
         [] {
             const auto r = qv::openWindow(qv::OpenCustomerList{.picker = qv::OpenCustomerList::Picker::Customer});
             return r.picked ? r.picked->name : u"none"_s;
         },
         [&] {
             whenModal<TFSearchPerson>([&](TFSearchPerson* l) {
                 l->MyLocateRec(QString::number(id));
                 // Sends the grid's own double-click signal for the located row, which in picker
                 // mode chooses the customer and closes the list.
                 emit l->grid()->rowDoubleClicked(l->grid()->currentRow());
             });
         },
         u"赵六"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs first because it only schedules the answer. c.open() then blocks until that answer
        // has closed the window.
        c.answerIt();
        EXPECT_EQ(c.open(), c.expected);
        // A modal window left over would be taken for the window of the next case.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Closed windows may only be marked for deletion. Removing them now keeps one case from
        // meeting the windows of another.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Where the program opens the editor for the user, it runs modally: the window
// behind takes no input, and no second editor can hold the same customer.
TEST_F(Openers, TheEditorOpensModallyFromEveryPlaceTheUserOpensIt)
{
    // The card number is what the look-up case finds. The second customer makes the quick search
    // choose between two names.
    const int id = customer(u"王磊"_s, 1, u"C001"_s);
    customer(u"张伟"_s);
    mainWindow();
    struct Case {
        const char* what;
        std::function<void()> trigger;
        QString caption;
    };
    const Case cases[] = {
        {"quick search",
         [&] {
             QLineEdit* box = qvtest::child<QLineEdit>(win.get(), "edtPY");
             // "wl" are the pinyin initials of 王磊; the other customer's would be "zw".
             QTest::keyClicks(box, u"wl"_s);
             // Down moves from the box into the result grid, where Return opens the row.
             QTest::keyClick(box, Qt::Key_Down);
             QTest::keyClick(qvtest::child<QTableView>(win.get(), "DBGridEh1"), Qt::Key_Return);
         },
         TFEditPerson::editorCaption()},
        {"F2", [&] { win->hotKeys()->run(qv::hotkeys::Key::F2); }, u"添加客户"_s},
        {"the card look-up of one customer", [&] { win->cardReader()->LookupCardNo(u"C001"_s); }, u"编辑客户资料"_s},
        {"the card look-up of a card not on file",
         [&] {
             // The look-up of an unknown card asks first, and Yes leads to the editor for a new
             // customer. The answer must be set before the call that raises the question.
             boxes->answer(qv::MbResult::Yes);
             win->cardReader()->LookupCardNo(u"C999"_s);
         },
         u"添加客户"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        whenModal<TFEditPerson>([&](TFEditPerson* e) {
            seen = true;
            EXPECT_TRUE(e->isModal());
            EXPECT_EQ(e->windowTitle(), c.caption);
            // Only the screen pop's editor may lie above other windows, so none of these may be in
            // the topmost layer.
            EXPECT_FALSE(qv::ui::inTopmostLayer(e));
            EXPECT_EQ(e->windowModality(), Qt::ApplicationModal); // the main window waits
            // Checked at the level of the native window as well, since that is where input to the
            // windows behind is held back.
            EXPECT_EQ(QGuiApplication::modalWindow(), e->windowHandle());
            qvtest::child<QPushButton>(e, "BB_close")->click();
        });
        c.trigger();
        EXPECT_TRUE(seen);
        // The global pointer must be cleared by closing the editor, before the deferred deletion
        // on the next line runs.
        EXPECT_EQ(FEditPerson, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opening and closing the editor along four paths must not have changed the customer.
    EXPECT_EQ(nameOf(id), u"王磊"_s);
}

// The list with an editor opened from it: the list waits; closing the changed
// editor asks; No stores nothing, Yes saves; the list then shows the saved row,
// located, with the counts of its new directory.
TEST_F(Openers, TheListWaitsForItsEditorAndThenShowsWhatWasSaved)
{
    const int other = qvfixture::insertDirectory(db(), u"批发"_s);
    const int id = customer(u"甲"_s, 1);
    customer(u"乙"_s, 1);
    customer(u"丙"_s, other);
    // A guarded pointer, so that a list deleted while its editor was open shows as null further
    // down and not as a stale address.
    QPointer<TFSearchPerson> list = new TFSearchPerson;
    list->show();
    // Finds a directory by the id kept in the tree item's user data and returns its text with the
    // count, or an empty string if there is none.
    const auto item = [&](int node) -> QString {
        for (QTreeWidgetItemIterator it(qvtest::child<QTreeWidget>(list, "DBTreeView1")); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == node)
                return (*it)->text(0);
        return {};
    };
    const auto shownName = [&] {
        return list->model()->value(list->grid()->currentRow(), u"CustomName"_s).toString();
    };
    ASSERT_EQ(item(other), u"批发(1)"_s);
    // Kept as text for comparison, because the test only needs to know whether the count of
    // directory 1 changes.
    const QString firstCount = item(1);
    // The value is static and could stem from an earlier list. Starting at 0 proves that the id
    // found at the end was set by this save.
    TFSearchPerson::setAddCustomId(0);

    // No comes first because it must leave everything as it was, so that the Yes round starts from
    // the same data.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        list->MyLocateRec(QString::number(id));
        bool asked = false;
        whenModal<TFEditPerson>([&](TFEditPerson* e) {
            EXPECT_EQ(e->parentWidget(), list.data());
            // the list takes no input: the editor is the application's modal window
            EXPECT_EQ(QApplication::activeModalWidget(), e);
            EXPECT_EQ(e->windowModality(), Qt::ApplicationModal);
            EXPECT_EQ(QGuiApplication::modalWindow(), e->windowHandle());
            // edited: another name and another directory
            qvtest::child<QLineEdit>(e, "DBE_name")->selectAll();
            type(qvtest::child<QLineEdit>(e, "DBE_name"), u"甲改"_s);
            // the directory chosen in its drop-down, as the clerk does: a click opens it, a click on the item
            auto* directory = qvtest::child<TDirTreeBox>(e, "E_className");
            ASSERT_TRUE(qvtest::chooseBy(directory, qvtest::ChooseWay::ClickInList, u"批发"_s)) << directory->text().toStdString();
            // The test stops here if the directory was not taken over, since the counts below
            // depend on it.
            ASSERT_EQ(directory->selectedId(), other);
            if (yes) {
                grab(list, u"list-behind-editor.png"_s);
                grab(e, u"editor-over-list.png"_s);
            }
            // The question is answered first, and only after Yes does a second box confirm the
            // save. The script has to follow that order.
            boxes->answer(yes ? qv::MbResult::Yes : qv::MbResult::No);
            if (yes)
                boxes->expect(); // 保存完成！
            qvtest::child<QPushButton>(e, "BB_close")->click();
            // Read right after the click, which returns only when the question has been answered.
            asked = boxes->saw(u"客户资料已经被修改，是否保存？"_s);
        });
        // Blocks until the editor is closed, so what follows sees the finished edit.
        list->editCurrent();
        EXPECT_TRUE(asked);
        ASSERT_TRUE(list);
        // the save's change notice reaches the list once the event loop turns again
        QCoreApplication::processEvents();
        if (!yes) {
            EXPECT_EQ(nameOf(id), u"甲"_s);
            EXPECT_EQ(nodeOf(id), 1);
            EXPECT_EQ(shownName(), u"甲"_s);
            // After No the counts must stay as well: one customer in 批发 and the remembered text
            // for directory 1.
            EXPECT_EQ(item(other), u"批发(1)"_s);
            EXPECT_EQ(item(1), firstCount);
        } else {
            EXPECT_EQ(nameOf(id), u"甲改"_s);
            EXPECT_EQ(nodeOf(id), other);
            // The saved row must be the current one again, although its name and directory have
            // changed and the list was refreshed.
            EXPECT_EQ(list->model()->value(list->grid()->currentRow(), u"CustomId"_s).toInt(), id); // located
            EXPECT_EQ(shownName(), u"甲改"_s);
            // The customer moved from directory 1, so 批发 rises from 1 to 2 and the other count
            // must differ from the one remembered.
            EXPECT_EQ(item(other), u"批发(2)"_s);
            EXPECT_NE(item(1), firstCount);
            EXPECT_EQ(TFSearchPerson::addCustomId(), id); // the editor's hand-back to its list
            grab(list, u"list-after-save.png"_s);
        }
        // Drops the recorded boxes of this round, so that the next one judges only its own.
        boxes->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The list was created without a parent, so the test has to delete it.
    delete list.data();
}

// The duplicate list runs modally from a new customer's editor; the customer edited
// from it opens modally on top and takes input, and its save reaches the editor that
// opened the list.
TEST_F(Openers, ACustomerEditedFromTheDuplicateListCountsForTheEditorThatOpenedIt)
{
    // Has the same name as the customer typed below, which is what makes the duplicate list
    // appear.
    const int twin = customer(u"张伟"_s);
    bool inner = false;
    // Three modal windows are nested: the new customer's editor, the duplicate list and the editor
    // of the twin. Each callback is armed just before the step that opens its window, since each
    // opening blocks until the inner one is closed.
    const auto r = [&] {
        whenModal<TFEditPerson>([&](TFEditPerson* outer) {
            type(qvtest::child<QLineEdit>(outer, "DBE_name"), u"张伟"_s);
            whenModal<TFRepeatList>([&](TFRepeatList* dup) {
                // The twin alone must be listed. The test stops here otherwise, because row 0 is
                // opened next.
                ASSERT_EQ(dup->rowCount(), 1);
                auto* grid = qvtest::child<QTableView>(dup, "DBGE_list");
                whenModal<TFEditPerson>([&](TFEditPerson* e) {
                    inner = true;
                    // A second editor has to be created; reusing the outer one would lose the
                    // record being entered there.
                    EXPECT_NE(e, outer);
                    EXPECT_EQ(e->windowTitle(), u"查看客户资料"_s);
                    type(qvtest::child<QLineEdit>(e, "DBE_nickName"), u"老张"_s); // it takes input
                    boxes->expect(); // 保存完成！
                    qvtest::child<QPushButton>(e, "BB_saveClose")->click();
                });
                // Returns only after the inner editor has saved and closed, so closing the list on
                // the next line is in order.
                emit grid->doubleClicked(grid->model()->index(0, 0));
                dup->close();
            });
            boxes->expect(); // 该记录已经存在。
            // Calls the handler of the look-up timer directly, so the test does not have to wait
            // for the delay after typing.
            outer->lookupTimerTimer();
            // the new record itself is not kept
            boxes->answer(qv::MbResult::No);
            qvtest::child<QPushButton>(outer, "BB_close")->click();
        });
        return qv::openWindow(qv::OpenCustomerEditor{.nodeId = 1});
    }();
    EXPECT_TRUE(inner);
    // The nickname typed in the inner editor is stored in this column.
    EXPECT_EQ(qv::db::scalar(db(), u"select MyField10 from S_CustomInfo where CustomId = ?"_s, {twin}).toString(),
              u"老张"_s);
    // The new record itself was refused with No, yet the result says saved because the twin was
    // changed on the way. Callers learn from it that customer data needs refreshing.
    EXPECT_TRUE(r.saved); // the editor that opened the list counts as changed
}

// The screen pop's editor stays modeless and on top.
TEST_F(Openers, AnIncomingCallsEditorStaysModelessAndOnTop)
{
    const int id = customer(u"赵六"_s);
    qv::OpenCustomerEditor open{.customId = id};
    // Filling in incall is what separates this opening from the ones above; the customer id is
    // passed in the same way.
    open.incall = qv::OpenCustomerEditor::IncomingCall{.number = u"13800000000"_s};
    // Returns at once with the editor still open, so the result carries a pointer to it and no
    // outcome of an edit.
    const auto r = qv::openWindow(open);
    QPointer<TFEditPerson> e = qobject_cast<TFEditPerson*>(r.editor.data());
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isVisible());
    EXPECT_FALSE(e->isModal());
    // The user must be able to go on working in other windows while the call's editor is up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(qv::ui::inTopmostLayer(e));
    // The global stays set as long as the modeless editor is open, in contrast to the modal cases,
    // where it is null again after closing.
    EXPECT_EQ(FEditPerson, e.data());
    // Nobody closes a modeless editor for the test, so it is deleted here.
    delete e.data();
}

// A number dialed in the single-number window becomes a new customer: the editor
// shows the number in the field of its kind and the call as the last contact and the
// reminder. Closing asks about the unsaved record; No keeps none of it.
TEST_F(Openers, ADialedNumbersNewCustomerShowsTheNumberInItsField)
{
    const QDateTime now = qv::Clock::now();
    struct Case {
        const char* what;
        qv::OpenCustomerEditor::DialedNumber dialed;
        QStringList shown; // mobile, desk phone, area code, city
    };
    const Case cases[] = {
        {"a mobile",
         {.mobileNo = u"13912345678"_s, .mobileChanged = true, .mobile2City = u"13912345678"_s, .lastContact = now},
         {u"13912345678"_s, u""_s, u""_s, u""_s}},
        {"a landline",
         {.contactTel = u"62345678"_s, .areaCode = u"021"_s, .telChanged = true, .lastContact = now},
         {u""_s, u"62345678"_s, u"021"_s, u"上海"_s}},
        {"a number of no known kind",
         {.contactTel = u"95555"_s, .lastContact = now},
         {u""_s, u"95555"_s, u""_s, u""_s}},
    };
    // Compared again at the end, when three refused records must have left the number unchanged.
    const int before = qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.reset(); // a fresh script for each case (the old one takes its hook away)
        boxes = std::make_unique<qvtest::ScriptedBoxes>();
        boxes->answer(qv::MbResult::No); // 客户资料已经被修改，是否保存？
        QStringList shown, dates;
        QString mode;
        whenModal<TFEditPerson>([&](TFEditPerson* e) {
            grab(e, u"dialed.png"_s);
            mode = e->editMode();
            // The order of the names must match the order in Case::shown, as the two lists are
            // compared entry by entry.
            for (const char* name : {"DBE_mobilenum", "DBE_tel", "DBE_areaCode", "DBE_city"})
                shown << qvtest::child<QLineEdit>(e, name)->text();
            for (const char* name : {"DBE_lastTraceDate", "DBE_alarmDate"})
                dates << qvtest::pagedChild<QLineEdit>(e, name)->text();
            qvtest::child<QPushButton>(e, "BB_close")->click();
        });
        // No customer id is given, so the editor must start in its mode for adding.
        const auto r = qv::openWindow(qv::OpenCustomerEditor{.dialed = c.dialed});
        EXPECT_EQ(mode, u"ADD"_s);
        // In the landline case the opening passes only the area code 021, and the editor has to
        // find the city 上海 for it. The other two cases leave the city empty.
        EXPECT_EQ(shown, c.shown);
        // Guards the loop below, which would pass without checking anything if the callback had
        // not run.
        ASSERT_EQ(dates.size(), 2);
        for (const QString& d : dates)
            EXPECT_TRUE(d.contains(now.date().toString(u"yyyy-MM-dd"_s))) << d.toStdString();
        EXPECT_FALSE(r.saved);
        // The number filled in by the opening counts as a change, so closing asks even though the
        // user typed nothing.
        EXPECT_TRUE(boxes->saw(u"客户资料已经被修改，是否保存？"_s));
    }
    EXPECT_EQ(qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt(), before);
}

// The number grab opens a found customer with the focus on its dial button, so
// that Enter dials; other openings leave the focus where the editor puts it.
TEST_F(Openers, TheDialDefaultPutsTheFocusOnTheDialButton)
{
    const int id = customer(u"赵六"_s);
    for (const bool dialDefault : {true, false}) {
        SCOPED_TRACE(dialDefault);
        // Starts as the opposite of what is expected, so the test fails if the callback never
        // runs.
        bool onDial = !dialDefault;
        whenModal<TFEditPerson>([&](TFEditPerson* e) {
            // Asks the editor for its own focus widget, which works even when the test's window is
            // not the active one on the desktop.
            onDial = e->focusWidget() == qvtest::child<QPushButton>(e, "BB_dial");
            qvtest::child<QPushButton>(e, "BB_close")->click();
        });
        const auto r = qv::openWindow(qv::OpenCustomerEditor{.customId = id, .dialDefault = dialDefault});
        EXPECT_EQ(onDial, dialDefault);
        EXPECT_FALSE(r.saved);
        // Moving the focus must not count as a change to the customer, or closing would ask.
        EXPECT_TRUE(boxes->calls().empty()) << "an unchanged customer closes without a question";
    }
}

} // namespace
