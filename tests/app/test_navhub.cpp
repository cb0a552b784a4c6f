// The navigation hub: the dispatcher's table, the rights, the pictures, and the hub
// in the main window (groups, disabled entries, the help pane and its filter).
#include "Browser.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "IniFile.h"
#include "MainUnit.h"
#include "MySch.h"
#include "NavHub.h"
#include "Openings.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QMouseEvent>
#include <QTextBrowser>
#include <QTest>
#include <QUrl>

#include <map>

using namespace Qt::StringLiterals;
using qv::nav::Kind;

namespace {

// Passed to targetOf as today and set on the clock in Hub::SetUp, so the month expected further
// down, 1 to 31 July 2025, stays fixed whenever the tests run.
const QDate kToday(2025, 7, 16);

// Every code of the hub and the side panel with the window it opens.
struct Expect {
    int code;
    const char* window; // nullptr: a web page
    // True when the window is opened with the main window as its parent. Code 106 has it set and
    // 101 does not, which a click test below checks against the parent the opener receives.
    bool ownerMain;
    Kind kind;
};
// Written out by hand and not derived from the hub's own tables, so a slip in those shows up as a
// mismatch. Codes 701 and 704 to 706 belong to no group, which is why there are 38 rows here but
// only 34 group items.
const Expect kTable[] = {
    {101, "TFManPerson", false, Kind::Window},       {102, "TFSearchPerson", false, Kind::CustomList},
    {103, "TFSearchHistory", false, Kind::Window},   {104, "TFStateCustomType", false, Kind::Window},
    {105, "TFCompanyUser", false, Kind::Window},     {106, "TFSearchTel", true, Kind::Window},
    {107, "TFManContact", false, Kind::Window},      {201, "TFSendOneSms", false, Kind::Window},
    {202, "TFGroupSend", false, Kind::Window},       {203, "TFRecieveSms", false, Kind::Window},
    {204, "TFLogQry", false, Kind::Window},          {205, "TFDownFlexSms", false, Kind::SmsDownload},
    {206, "TFManSmsLib", false, Kind::Window},       {207, "TFTxtSms", false, Kind::Window},
    {401, "TFManGoodsLib", true, Kind::Window},      {402, "TFManGoodsBuy", true, Kind::Window},
    {403, "TFEditGoodsSale", false, Kind::Window},   {404, "TFManGoodsSale", true, Kind::Window},
    {405, "TFStatWin", true, Kind::Window},          {406, "TFSearchGoodsSale", true, Kind::Window},
    {407, "TFGainStat", true, Kind::Window},         {408, "TFManProvider", true, Kind::Window},
    {501, "TFManPayoutName", true, Kind::Window},    {502, "TFManPayoutList", true, Kind::Window},
    {503, "TFStatPayout", true, Kind::Window},       {504, "TFStatPayoutMonth", true, Kind::Window},
    {505, "TFManIncomeList", true, Kind::Window},    {601, "TFQuickChat", false, Kind::Window},
    {602, "TFPrintCover", false, Kind::PrintCover},  {603, "TFPrintExpress", true, Kind::Window},
    {604, "TFPrintCheck", false, Kind::Window},      {605, "TFTELFrom", false, Kind::Window},
    {606, "TFCnCal", false, Kind::Window},           {607, "TFManNotes", true, Kind::Window},
    {701, "TFComSetup", false, Kind::Window},        {704, nullptr, false, Kind::WebPage},
    {705, nullptr, false, Kind::WebPage},            {706, nullptr, false, Kind::WebPage},
};

// Checks both directions: each row here must resolve to the stated target, and each group item
// must have a row here. A function added to a group therefore needs a row in kTable too.
TEST(NavTable, EveryCodeOpensItsWindowAndEveryGroupItemHasAnEntry)
{
    // Points into kTable, which lives as long as the program, so the pointers stay valid.
    std::map<int, const Expect*> byCode;
    for (const Expect& e : kTable)
        byCode[e.code] = &e;
    for (const Expect& e : kTable) {
        SCOPED_TRACE(e.code);
        const qv::nav::Target t = qv::nav::targetOf(e.code, kToday, 0);
        EXPECT_EQ(t.kind, e.kind);
        // Web pages have no window class, so only their kind is compared in this loop. Their page
        // names are checked at the end of the test.
        if (e.window) {
            EXPECT_EQ(t.window, QLatin1StringView(e.window));
            EXPECT_EQ(t.ownerMain, e.ownerMain);
        }
    }
    // the group tables: codes 100·g + position, each in the dispatcher's table
    int items = 0;
    for (const qv::nav::NavGroup& g : qv::nav::groups()) {
        for (int i = 0; i < g.items.size(); ++i) {
            // The code follows from the position: the third item of group 4 has i = 2 and must be
            // 4 * 100 + 2 + 1 = 403. Reordering a group's items would break this.
            EXPECT_EQ(g.items[i].code, g.number * 100 + i + 1);
            EXPECT_TRUE(byCode.count(g.items[i].code)) << g.items[i].code;
            ++items;
        }
    }
    // The sizes of groups 1, 2, 4, 5 and 6 in that order, 34 in all. There is no group 3.
    EXPECT_EQ(items, 7 + 7 + 8 + 5 + 7);
    // Index 4 of group 2 is code 205, the download of text messages.
    EXPECT_EQ(qv::nav::group(2)->items[4].caption, u"下载短信息"_s);
    // A missing group is reported as a null pointer, so a caller with a number of its own has to
    // check before using the result.
    EXPECT_EQ(qv::nav::group(3), nullptr);
    // The values sit just outside the used ranges (100 and 108 around group 1) or in gaps between
    // them (702 and 703 between 701 and 704). Each must give Kind::None and not the nearest entry.
    for (int unknown : {0, 100, 108, 300, 301, 509, 700, 702, 703, 707, 999})
        EXPECT_EQ(qv::nav::targetOf(unknown, kToday, 0).kind, Kind::None) << unknown;
    EXPECT_EQ(qv::nav::targetOf(704, kToday, 0).page, u"wifimobile.htm"_s);
    EXPECT_EQ(qv::nav::targetOf(705, kToday, 0).page, u"wxgh.htm"_s);
    EXPECT_EQ(qv::nav::targetOf(706, kToday, 0).page, u"exportexcel.htm"_s);
}

// The third argument of targetOf is the number of sales on file. It decides whether code 404 opens
// the list unrestricted or with a first and last day.
TEST(NavTable, SaleListOpensOnAllSalesUpToTenThousandElseOnThisMonth)
{
    // what a target's opening hands its window
    const auto argsOf = [](const qv::nav::Target& t) {
        QVariantMap seen;
        // This opening has a result, so its fake must return one, while the call list's fake
        // returns nothing. Only the arguments matter here.
        qvtest::fakeOpening<qv::OpenSaleList>([&seen](QWidget*, const QVariantMap& a) {
            seen = a;
            return true;
        });
        qvtest::fakeOpening<qv::OpenCallList>([&seen](QWidget*, const QVariantMap& a) { seen = a; });
        t.open(nullptr);
        // Both fakes write to seen by reference, and seen ends with this call, so they must be
        // removed before returning.
        qv::clearOpeners();
        return seen;
    };
    // 10000 is the largest count that still opens without a period, and 10001 below is the first
    // that gets one. The pair pins the boundary from both sides.
    const QVariantMap few = argsOf(qv::nav::targetOf(404, kToday, 10000));
    EXPECT_TRUE(few.isEmpty()); // all sales
    EXPECT_FALSE(few.contains(u"first"_s));
    const QVariantMap many = argsOf(qv::nav::targetOf(404, kToday, 10001));
    // With 10001 sales the period is the whole calendar month of kToday, so 16 July gives 1 July
    // to 31 July and not the days up to today.
    EXPECT_EQ(many.value(u"first"_s).toDate(), QDate(2025, 7, 1));
    EXPECT_EQ(many.value(u"last"_s).toDate(), QDate(2025, 7, 31));
    const QVariantMap calls = argsOf(qv::nav::targetOf(106, kToday, 0));
    EXPECT_EQ(calls.value(u"period"_s).toString(), u"today"_s);
    EXPECT_EQ(calls.value(u"first"_s).toDate(), kToday);
}


// Feeds sets of forbidden rights to disabledFor and compares the codes it greys, whether the whole
// group is out, and whether the sale counters go grey too.
TEST(NavTable, RightsDisableTheirFunctionsAndGroups)
{
    struct Case {
        int group;
        // The rights for which the callback answers true, meaning the function is denied and not
        // granted.
        QStringList forbidden;
        // The exact set of codes to be greyed. An empty set says that the forbidden rights do not
        // concern this group.
        QSet<int> codes;
        // whole is set when a single right closes the entire group, as L5 does for group 2 and L16
        // for group 5. saleCounters goes with L15 in group 4 but stays false when group 1 is asked
        // about the same right.
        bool whole, saleCounters;
    } cases[] = {
        {2, {u"L5"_s}, {201, 202, 203, 204, 205, 206, 207}, true, false},
        {2, {u"L16"_s, u"L7"_s}, {}, false, false},
        {5, {u"L16"_s}, {501, 502, 503, 504, 505}, true, false},
        {4, {u"L7"_s}, {402}, false, false},
        {4, {u"L15"_s}, {404}, false, true},
        {4, {u"L10"_s}, {405, 406, 407}, false, false},
        {4, {u"L13"_s}, {408}, false, false},
        {4, {u"L7"_s, u"L10"_s, u"L13"_s, u"L15"_s}, {402, 404, 405, 406, 407, 408}, false, true},
        {4, {u"L5"_s, u"L16"_s}, {}, false, false},
        {1, {u"L5"_s, u"L7"_s, u"L10"_s, u"L13"_s, u"L15"_s, u"L16"_s}, {}, false, false},
        {6, {u"L5"_s, u"L16"_s}, {}, false, false},
    };
    // Several forbidden rights add up: L7 gives 402, L10 gives 405 to 407, L13 gives 408 and L15
    // gives 404, so all four together grey those six codes. 401 and 403 stay enabled, and so the
    // group is not reported as wholly disabled.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << " " << c.forbidden.join(u',').toStdString());
        const auto d = qv::nav::disabledFor(c.group, [&](const QString& l) { return c.forbidden.contains(l); });
        EXPECT_EQ(d.codes, c.codes);
        EXPECT_EQ(d.wholeGroup, c.whole);
        EXPECT_EQ(d.saleCounters, c.saleCounters);
    }
}

TEST(NavTable, EveryFunctionAndGroupHasAPictureOfTheIconTheme)
{
    for (const qv::nav::NavGroup& g : qv::nav::groups()) {
        EXPECT_FALSE(qv::nav::themePixmap(g.picture, 48).isNull()) << g.button;
        for (const qv::nav::NavItem& i : g.items) {
            // The name is checked before the picture, so a failure tells a code without an icon
            // name from a name the theme cannot draw.
            EXPECT_FALSE(qv::nav::iconName(i.code).isEmpty()) << i.code;
            EXPECT_FALSE(qv::nav::themePixmap(qv::nav::iconName(i.code), 64).isNull()) << i.code;
        }
    }
}

// The apps context of the theme holds other programs' logos: no picture of the hub
// comes from it, whatever else the theme offers under the same name.
TEST(NavTable, NoPictureComesFromTheThemesApps)
{
    // These two are added by hand because the loops below collect only the pictures of the groups
    // and their items.
    QStringList names{u"applications-internet"_s, u"internet-web-browser"_s};
    for (const qv::nav::NavGroup& g : qv::nav::groups()) {
        names << g.picture;
        for (const qv::nav::NavItem& i : g.items)
            names << qv::nav::iconName(i.code);
    }
    for (const QString& n : names) {
        const QString file = qv::nav::themeFile(n);
        // Needed beside the next check: an empty path contains no "/apps/" either and would pass
        // it.
        EXPECT_FALSE(file.isEmpty()) << n.toStdString();
        EXPECT_FALSE(file.contains(u"/apps/"_s)) << file.toStdString();
    }
}

TEST(NavTable, SupportChatLinkCarriesItsQueryKeys)
{
    const QUrl url = qv::nav::supportChatLink();
    // Decoded so that the Chinese site name compares as plain text and not in its percent-encoded
    // form.
    const QString q = url.query(QUrl::FullyDecoded);
    EXPECT_TRUE(q.contains(u"uin="_s + qv::nav::supportAccount()));
    EXPECT_TRUE(q.contains(u"Site=客户关系管理系统"_s));
    EXPECT_TRUE(q.contains(u"Menu=yes"_s));
    // The page name is appended to the site as it stands, with nothing inserted between the two.
    EXPECT_EQ(qv::nav::makerPage(u"wxgh.htm"_s).toString(), qv::nav::makerSite() + u"wxgh.htm"_s);
}

// ---- the hub in the main window ----

class Hub : public qvtest::DatabaseTest {
protected:
    // Tests change rights in dm and register openers after this and before open(), because the
    // main window is not built here.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(kToday, QTime(9, 30)));
        // The same day as kToday, written without leading zeros. The two dates agree only as long
        // as both are edited together.
        qv::db::run(dm->ADOConn(), u"update s_DBInfo set UserDefField1 = '2025-7-16'"_s);
        // Web addresses are collected and reported as opened, so no browser starts. The hook
        // captures this fixture, so TearDown has to take it away.
        qv::setBrowser([this](const QUrl& u) {
            urls << u.toString();
            return true;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the database and the openers are still there for its
        // destruction. The hook and openers, which hold this fixture, follow before the base class
        // clears up.
        win.reset();
        qv::setBrowser(nullptr);
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    TFMainFrm* open()
    {
        // The new window is built before the assignment destroys an old one. A test that opens a
        // second time resets win first, so that two main windows never exist together.
        win = std::make_unique<TFMainFrm>();
        win->show();
        // Lets the show and layout events run, so that tests can check visibility and geometry
        // straight after open().
        QCoreApplication::processEvents();
        return win.get();
    }
    // An opener that records what it was asked.
    template <class Open>
    void record()
    {
        // Notes the window class and whether the main window was passed as parent, then returns a
        // value-initialised result where the opening has one. An opening whose Result is void must
        // return nothing, hence the compile-time branch.
        qvtest::fakeOpening<Open>([this](QWidget* parent, const QVariantMap& args) {
            opened << QLatin1StringView(Open::window);
            owners << (parent == win.get());
            lastArgs = args;
            if constexpr (!std::is_void_v<typename Open::Result>)
                return typename Open::Result{};
        });
    }
    myImage1* item(int code, bool caption = false)
    {
        // item(101) looks for "a101" and item(101, true) for "a101caption". Null means the group
        // holding that code is not on show, which some tests check on purpose.
        return win->findChild<myImage1*>(u"a"_s + QString::number(code) + (caption ? u"caption"_s : QString()));
    }
    // Goes through the widget's own mouse handling, so a disabled picture ignores it just as it
    // would for the user.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    std::unique_ptr<TFMainFrm> win;
    QStringList opened;
    // Runs parallel to opened: entry n tells whether the window at opened[n] got the main window
    // as its parent.
    QList<bool> owners;
    // Holds the arguments of the latest opening only, as each call overwrites them.
    QVariantMap lastArgs;
    QStringList urls;
};

TEST_F(Hub, TheHubShowsEveryGroupWithItsPictures)
{
    open();
    win->resize(1280, 760);
    for (const qv::nav::NavGroup& g : qv::nav::groups()) {
        auto* button = win->findChild<QLabel*>(QLatin1StringView(g.button));
        ASSERT_TRUE(button) << g.button;
        click(button);
        QCoreApplication::processEvents();
        for (const qv::nav::NavItem& i : g.items)
            if (myImage1* pic = item(i.code)) {
                // Painting must give a picture in each group. Items not found are skipped here;
                // the number of pictures is checked for group 1 in the next test.
                EXPECT_FALSE(pic->grab().isNull()) << i.code;
            }
        if (g.number == 1)
            qvtest::shot(win.get(), "navhub_customers");
        if (g.number == 4)
            qvtest::shot(win.get(), "navhub_goods");
    }
}

TEST_F(Hub, AGroupShowsItsFunctionsOnceAndTheirClicksOpenTheirWindows)
{
    // Registered with its typed struct and not through record(), so the lists are filled by hand
    // in the same form.
    qv::registerOpener<qv::OpenCustomerMaintenance>([this](QWidget* parent, const qv::OpenCustomerMaintenance& o) {
        opened << u"TFManPerson"_s;
        owners << (parent == win.get());
        lastArgs = {{u"caption"_s, o.caption}};
    });
    record<qv::OpenCallList>();
    open();
    // Nothing is built in the centre until a group is chosen.
    EXPECT_EQ(win->navHub()->centrePanel()->findChildren<myImage1*>().size(), 0);
    win->navHub()->groupClick(1);
    win->navHub()->groupClick(1); // rebuilt, not doubled
    // Seven functions with a picture and a caption each make 14. A second click that added without
    // clearing would give 28.
    EXPECT_EQ(win->navHub()->centrePanel()->findChildren<myImage1*>().size(), 14);
    EXPECT_EQ(item(101, true)->text(), u"客户资料维护"_s);
    // The button's tag property carries the selection: 2 for the chosen group and 0 for the
    // others, as the switch to group 6 below shows.
    EXPECT_EQ(win->navHub()->groupButton(1)->property("tag").toInt(), 2);
    // positions: four a row
    EXPECT_EQ(item(105)->geometry().topLeft(), QPoint(48, 118 + 32));
    // Columns are 144 apart and rows 118, starting at (48, 32). Code 103 has index 2 and lands at
    // x = 2 * 144 + 48 = 336; code 105 has index 4, wraps to the second row and lands at (48,
    // 150).
    EXPECT_EQ(item(103)->geometry().topLeft(), QPoint(2 * 144 + 48, 32));

    click(item(101));
    // The caption is clicked here and the picture above, since both must open the function.
    click(item(106, true));
    EXPECT_EQ(opened, (QStringList{u"TFManPerson"_s, u"TFSearchTel"_s}));
    EXPECT_EQ(owners, (QList<bool>{false, true}));
    EXPECT_EQ(lastArgs.value(u"period"_s).toString(), u"today"_s);
    EXPECT_TRUE(item(103)->isEnabled());
    // another group replaces it; the selection moves
    win->navHub()->groupClick(6);
    // No event loop turn lies between the group click and this check, so the old pictures must be
    // gone at once and not merely marked for later deletion.
    EXPECT_EQ(item(101), nullptr);
    EXPECT_NE(item(607), nullptr);
    EXPECT_EQ(win->navHub()->groupButton(1)->property("tag").toInt(), 0);
    EXPECT_EQ(win->navHub()->groupButton(6)->property("tag").toInt(), 2);
    // web pages open through the shell
    win->navHub()->OpenNavItem(705);
    // Code 705 is in no group, so it is opened by its number. Exactly one address may have been
    // collected.
    EXPECT_EQ(urls, QStringList{qv::nav::makerPage(u"wxgh.htm"_s).toString()});
}

TEST_F(Hub, TheSmsDownloadHoldsRemindersWhileItRunsAndReleasesThemAfterEveryOutcome)
{
    open();
    auto sch = std::make_unique<TFMySch>();
    // Creating the window must set the global that the hub works through. The test stops here if
    // not, as the loop below dereferences it.
    ASSERT_EQ(FMySch, sch.get());
    // the download's result: -1 nothing downloaded, 0 the WLAN phone, 1 another phone
    for (int result : {-1, 0, 1}) {
        SCOPED_TRACE(result);
        bool heldMeanwhile = false;
        opened.clear();
        // Reads dealing() from inside the opening, the only moment when the hold can be seen. The
        // flag starts false, so an opening that never ran fails as well.
        qvtest::fakeOpening<qv::OpenSmsDownload>([&](QWidget*, const QVariantMap&) {
            heldMeanwhile = FMySch->dealing();
            return result;
        });
        record<qv::OpenReceivedSms>();
        win->navHub()->OpenNavItem(205);
        EXPECT_TRUE(heldMeanwhile);
        // The hold must end for each of the three results, also when nothing was downloaded;
        // otherwise reminders would stay held after the first download.
        EXPECT_FALSE(FMySch->dealing());
        // Only result 1 leads on to the received messages; -1 and 0 open nothing further.
        EXPECT_EQ(opened, result >= 1 ? QStringList{u"TFRecieveSms"_s} : QStringList{});
    }
}

TEST_F(Hub, RightsGreyTheirFunctionsAndTheSaleCounters)
{
    record<qv::OpenSendOneSms>();
    record<qv::OpenBuyBillList>();
    record<qv::OpenSaleList>();
    record<qv::OpenSaleStatistics>();
    record<qv::OpenProviderList>();
    record<qv::OpenGoodsLibrary>();
    record<qv::OpenPayoutItems>();
    // A true entry forbids. The three are set before open() because the sale counters must already
    // be grey when the window appears.
    dm->L[5] = true;
    dm->L[15] = true;
    dm->L[16] = true;
    open();
    win->navHub()->groupClick(2);
    EXPECT_FALSE(item(201)->isEnabled());
    EXPECT_FALSE(item(201, true)->isEnabled());
    click(item(201));
    EXPECT_TRUE(opened.isEmpty());
    // the sale counters are grey from the login on, before the goods group was
    // ever shown; even a click that reached one opens nothing
    for (const char* n : {"lblTodaySale", "lblWeekSale", "lblMonthSale"}) {
        auto* counter = qvtest::child<TClickLabel>(win.get(), n);
        EXPECT_FALSE(counter->isEnabled()) << n;
        QTest::mouseClick(counter, Qt::LeftButton);
        // Emitting the signal goes round the disabled state of the label, so the code behind it
        // has to check the right itself.
        emit counter->clicked();
    }
    EXPECT_TRUE(opened.isEmpty());
    win->navHub()->groupClick(4);
    EXPECT_TRUE(item(401)->isEnabled());
    // 402 depends on L7 and 405 on L10, neither of which is set here, so both stay usable beside
    // the grey 404.
    EXPECT_TRUE(item(402)->isEnabled());
    EXPECT_FALSE(item(404)->isEnabled());
    EXPECT_TRUE(item(405)->isEnabled());
    // Asked again after the goods group was built, since showing it must not enable the counters.
    for (const char* n : {"lblTodaySale", "lblWeekSale", "lblMonthSale"})
        EXPECT_FALSE(qvtest::child<QLabel>(win.get(), n)->isEnabled()) << n;
    win->navHub()->groupClick(5);
    EXPECT_FALSE(item(501)->isEnabled());
    // Works out to 502, the second function of the payout group, which L16 closes entirely.
    click(item(402 - 401 + 501));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Hub, CustomerListRunsWithPickerModesOffAndPrintsEnvelopesAfterwards)
{
    bool printCoverSetInside = false;
    qv::registerOpener<qv::OpenCustomerList>([&](QWidget*, const qv::OpenCustomerList& o) {
        EXPECT_EQ(o.bookFlag, false);
        EXPECT_EQ(o.printCover, false);
        opened << u"TFSearchPerson"_s;
        // The result tells the hub whether envelopes were queued in the list. The cover printing
        // opens only after the list has returned, and only if this is true.
        return qv::OpenCustomerList::Result{.envelopesQueued = printCoverSetInside};
    });
    record<qv::OpenPrintCover>();
    open();
    for (bool queued : {false, true}) {
        opened.clear();
        printCoverSetInside = queued;
        win->navHub()->OpenNavItem(102);
        EXPECT_EQ(opened, queued ? (QStringList{u"TFSearchPerson"_s, u"TFPrintCover"_s}) : QStringList{u"TFSearchPerson"_s});
    }
}

TEST_F(Hub, HelpPaneFollowsItsSettingAndTheSelectedGroup)
{
    writeFile(u"helpsms.html"_s, "<html><body>SMS help</body></html>");
    // Group 1 must have no page here, whatever the test folder was filled with.
    QFile::remove(path(u"helpcustom.html"_s));
    open();
    QTextBrowser* help = win->navHub()->helpBrowser();
    QAction* tip = qvtest::child<QAction>(win.get(), "N_Helptip");
    EXPECT_TRUE(help->isVisible());
    // The menu text names what the next click will do, so it reads "hide" while the pane is
    // visible.
    EXPECT_EQ(tip->text(), u"隐藏下方小提示"_s);
    win->navHub()->groupClick(2);
    EXPECT_TRUE(help->toPlainText().contains(u"SMS help"_s));
    // a group without its page leaves the pane blank
    win->navHub()->groupClick(1);
    // The pane must not keep showing the page of the group selected before.
    EXPECT_TRUE(help->toPlainText().isEmpty());

    tip->trigger(); // hide
    EXPECT_FALSE(help->isVisible());
    EXPECT_EQ(tip->text(), u"显示下方小提示"_s);
    // The default passed is false, so a true can only come from the file. The later check turns
    // this round with a default of true.
    EXPECT_TRUE(qv::IniFile(path(u"hidetip.ini"_s)).readBool(u"tip"_s, u"hidetip"_s, false));
    win->navHub()->groupClick(2);
    // While hidden, the pane loads no page on a group click; the page is fetched when the pane is
    // shown again.
    EXPECT_TRUE(help->toPlainText().isEmpty());
    tip->trigger(); // shown again: the selected group's page
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toPlainText().contains(u"SMS help"_s));
    EXPECT_FALSE(qv::IniFile(path(u"hidetip.ini"_s)).readBool(u"tip"_s, u"hidetip"_s, true));

    // the setting is read at creation
    tip->trigger();
    // help and tip belong to the window destroyed here and must not be used after this line.
    win.reset();
    open();
    EXPECT_FALSE(win->navHub()->helpBrowser()->isVisible());
    EXPECT_EQ(qvtest::child<QAction>(win.get(), "N_Helptip")->text(), u"显示下方小提示"_s);
}

TEST_F(Hub, RightClicksInsideTheHelpBrowserAreSwallowed)
{
    open();
    QTextBrowser* help = win->navHub()->helpBrowser();
    QWidget* centre = win->navHub()->centrePanel();
    const QPoint p(5, 5);
    // The browser is a scroll area whose mouse events arrive at its viewport, so both widgets
    // count as inside. Left clicks must pass, or links and text selection would stop working.
    struct Case {
        QWidget* target;
        Qt::MouseButton button;
        bool swallowed;
    } cases[] = {
        {help->viewport(), Qt::RightButton, true},
        {help, Qt::RightButton, true},
        {help->viewport(), Qt::LeftButton, false},
        {centre, Qt::RightButton, false},
    };
    for (const Case& c : cases) {
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(t, p, c.target->mapToGlobal(p), c.button, c.button, Qt::NoModifier);
            // The filter is called directly with a made-up event, so nothing is delivered to the
            // widgets and only the return value counts. True means swallowed.
            EXPECT_EQ(TNavHub::AppMessageFilter(c.target, &e, help), c.swallowed);
        }
    }
    // Qt sends the context menu as an event of its own, so swallowing the right button's press and
    // release alone would not stop it.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, p, help->viewport()->mapToGlobal(p));
    EXPECT_TRUE(TNavHub::AppMessageFilter(help->viewport(), &menu, help));
    EXPECT_FALSE(TNavHub::AppMessageFilter(centre, &menu, help));
}

TEST(NavTable, StatisticsAndCompaniesOpenThroughTheirOpenings)
{
    // This test has no fixture to clear the openers, so it does so before and after itself.
    qv::clearOpeners();
    // The targets are taken before any opener is registered, so open must look its opener up when
    // called and not when the target is made.
    const qv::nav::Target stat = qv::nav::targetOf(104, kToday, 0);
    const qv::nav::Target companies = qv::nav::targetOf(105, kToday, 0);
    // Left empty until the opener runs, which keeps "never called" apart from "called with false".
    std::optional<bool> statRun;
    bool companiesOpened = false;
    qv::registerOpener<qv::OpenCustomerStatistics>(
        [&statRun](QWidget*, const qv::OpenCustomerStatistics& o) { statRun = o.stat; });
    qv::registerOpener<qv::OpenCompanyCustomers>(
        [&companiesOpened](QWidget*, const qv::OpenCompanyCustomers&) { companiesOpened = true; });
    stat.open(nullptr);
    companies.open(nullptr);
    EXPECT_EQ(statRun, std::optional<bool>(true)); // the statistic runs before the window shows
    EXPECT_TRUE(companiesOpened);
    qv::clearOpeners();
}

} // namespace
