// The global hot keys: registration and release through a fake grabber, the
// dispatch of a pressed id, the actions in the main window, and one real key grab
// on an X server (Xvfb) when one can be started.
#include "CustomerRecord.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "EditPerson.h"
#include "HotKeys.h"
#include "IniFile.h"
#include "MainFrameHooks.h"
#include "MainUnit.h"
#include "TypedOpenings.h"
#include "UnitSetup.h"
#include "WindowOpeners.h"
#include "XServer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QShortcut>
#include <QStatusBar>

#include <xcb/xcb.h>

#include <map>
#include <set>

using namespace Qt::StringLiterals;
using qv::hotkeys::Key;

namespace {

// Records what the window asked of the system; ids are handed out per atom name.
class FakeGrabber : public qv::hotkeys::KeyGrabber {
public:
    // The log lives outside the grabber because the window's maker hands its grabber over as a
    // unique_ptr. A test can therefore still read what was held and released after the window and
    // its grabber are gone.
    struct Log {
        std::map<QString, quint32> atoms;
        std::set<quint32> held;     // grabbed now
        QList<quint32> grabs, releases;
        std::set<quint32> heldByOthers; // grabs of these fail
    };
    explicit FakeGrabber(Log& log, bool available = true) : m_log(log), m_available(available) {}
    bool available() const override { return m_available; }
    // Ids follow the order in which names are first asked for: the first gets 0xC000, the second
    // 0xC001. A name asked for again keeps its id.
    quint32 atomId(const QString& name) override
    {
        auto it = m_log.atoms.find(name);
        if (it == m_log.atoms.end())
            it = m_log.atoms.emplace(name, quint32(0xC000 + m_log.atoms.size())).first;
        return it->second;
    }
    bool grab(quint32 id, const qv::hotkeys::KeyDef&) override
    {
        // The attempt is logged before the refusal is decided, so grabs counts refused keys too,
        // while held contains only the keys that were taken.
        m_log.grabs << id;
        if (m_log.heldByOthers.count(id))
            return false;
        m_log.held.insert(id);
        return true;
    }
    void release(quint32 id) override
    {
        // A release is logged even for an id that is not held; the erase then changes nothing.
        m_log.releases << id;
        m_log.held.erase(id);
    }

private:
    Log& m_log;
    bool m_available;
};

TEST(HotKeyRegistration, KeysRegisterAndReleaseAsTheWindowLives)
{
    for (bool noF3 : {false, true}) {
        SCOPED_TRACE(noF3 ? "f3no.txt" : "no marker");
        FakeGrabber::Log log;
        FakeGrabber g(log);
        qv::hotkeys::HotKeys keys(g);
        keys.registerAtCreation(noF3);
        const quint32 f2 = keys.id(Key::F2);
        EXPECT_EQ(f2, log.atoms[u"qvthotkeyF2"_s]);
        EXPECT_EQ(keys.id(Key::CtrlF9), log.atoms[u"qvtctrlF9"_s]);
        // Without the marker F2, F3, F6, Ctrl+F2 and Ctrl+F9 are tried, which makes five; the
        // marker takes F3 out and leaves four.
        EXPECT_EQ(log.grabs.size(), noF3 ? 4 : 5);
        EXPECT_EQ(keys.id(Key::F3) != 0, !noF3);
        EXPECT_EQ(keys.id(Key::CtrlF1), 0u); // only through RegCTRF1
        keys.RegCTRF1(true);
        EXPECT_TRUE(log.held.count(keys.id(Key::CtrlF1)));
        keys.releaseAtDestroy();
        // Ctrl+F1 stays until RegCTRF1(false); F3 is released only when it was taken
        EXPECT_EQ(log.held, (std::set<quint32>{keys.id(Key::CtrlF1)}));
        // Counted before RegCTRF1(false), so the later release of Ctrl+F1 is not among these.
        EXPECT_EQ(log.releases.size(), noF3 ? 4 : 5);
        keys.RegCTRF1(false);
        EXPECT_TRUE(log.held.empty());
    }
}

TEST(HotKeyRegistration, AKeyHeldByAnotherProgramIsSilentlyMissing)
{
    FakeGrabber::Log log;
    // This relies on registerAtCreation asking for the F2 atom first. If that order changed,
    // 0xC000 would belong to another key and the checks below would fail.
    log.heldByOthers.insert(0xC000); // the first atom: F2
    FakeGrabber g(log);
    qv::hotkeys::HotKeys keys(g);
    keys.registerAtCreation(false);
    // Five keys are tried and one is refused; the refusal does not stop the others from being
    // registered.
    EXPECT_EQ(log.held.size(), 4u);
    EXPECT_FALSE(log.held.count(keys.id(Key::F2)));
    EXPECT_TRUE(log.held.count(keys.id(Key::F6)));
}

TEST(HotKeyRegistration, PressedIdRunsMatchingActionsInTheirOrder)
{
    FakeGrabber::Log log;
    FakeGrabber g(log);
    qv::hotkeys::HotKeys keys(g);
    keys.registerAtCreation(false);
    keys.RegCTRF1(true);
    for (Key k : {Key::F2, Key::F3, Key::F6, Key::CtrlF2, Key::CtrlF9, Key::CtrlF1})
        EXPECT_EQ(keys.actionsFor(keys.id(k)), QList<Key>{k});
    // 0 is what id() gives for a key that was not registered, so it must not match any action.
    EXPECT_TRUE(keys.actionsFor(0).isEmpty());
    // 12345 is below 0xC000 (49152), so the fake has not handed it out.
    EXPECT_TRUE(keys.actionsFor(12345).isEmpty());
    // six distinct ids
    std::set<quint32> ids;
    for (Key k : {Key::F2, Key::F3, Key::F6, Key::CtrlF2, Key::CtrlF9, Key::CtrlF1})
        ids.insert(keys.id(k));
    EXPECT_EQ(ids.size(), 6u);
}

// Runs the real main window over the fake grabber and records the windows that the keys ask to
// open. The log belongs to the fixture, so it carries on across several windows within one test.
class HotKeyWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 7, 16), QTime(9, 30)));
        qv::db::run(db(), u"update s_DBInfo set UserDefField1 = '2025-7-16'"_s);
        // The lambda reads available when it is called, so a test has to set it before open().
        qv::hotkeys::setGrabberMaker([this] { return std::make_unique<FakeGrabber>(log, available); });
        qvtest::recordCustomerOpenings(opened, args);
        // Name and arguments are appended together, so opened[i] and args[i] describe the same
        // opening.
        qvtest::fakeOpening<qv::OpenSaleEntry>([this](QWidget*, const QVariantMap& a) {
            opened << u"TFEditGoodsSale"_s;
            args << a;
            return qv::OpenSaleEntry::Result{};
        });
    }
    void TearDown() override
    {
        // The window goes first: its release of the keys still writes to log, and it must not
        // outlive the openers and the database that are taken down after it.
        win.reset();
        // The lock flag is kept outside the window, so it is cleared here lest a test that stopped
        // while locked affect the next one.
        qv::mainframe::setLocked(false);
        qv::hotkeys::setGrabberMaker(nullptr);
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    TFMainFrm* open()
    {
        // The new window is built before the assignment destroys an old one. Tests that open twice
        // call win.reset() first, so that two windows never hold keys in the log at once.
        win = std::make_unique<TFMainFrm>();
        win->show();
        QCoreApplication::processEvents();
        return win.get();
    }
    // Passes the id straight to the window's handler without any key event. For a name that was
    // not registered, the map's operator[] adds it with id 0, which runs nothing.
    void press(Key k) { win->hotKeys()->WMHotKey(log.atoms[QLatin1StringView(qv::hotkeys::def(k).atom)]); }

    FakeGrabber::Log log;
    bool available = true;
    std::unique_ptr<TFMainFrm> win;
    QStringList opened;
    QList<QVariantMap> args;
};

TEST_F(HotKeyWindow, WindowRegistersAtCreationHonoursTheMarkersAndReleasesAtTheEnd)
{
    // The marker is written empty, as its presence alone switches F3 off. Both files must exist
    // before open(), since the keys are registered while the window is created.
    writeFile(u"f3no.txt"_s, {});
    writeFile(u"gettelsetup.ini"_s, "[telsec]\r\ntelid=1\r\n");
    open();
    EXPECT_EQ(log.held.size(), 5u); // F2, F6, Ctrl+F2, Ctrl+F9, Ctrl+F1
    // count() is used because operator[] would add the very name whose absence is checked.
    EXPECT_FALSE(log.atoms.count(u"qvthotkeyF3"_s));
    EXPECT_TRUE(log.atoms.count(u"qvtctrlF1"_s));
    win.reset();
    EXPECT_EQ(log.held.size(), 1u); // Ctrl+F1 follows its setting only
}

TEST_F(HotKeyWindow, KeysOpenTheirWindowsOnlyForALoggedInUser)
{
    open();
    press(Key::F2);
    EXPECT_TRUE(opened.isEmpty()); // nobody logged in
    win.reset();
    dm->SetLogUserName(u"店长"_s);
    open();
    press(Key::F2);
    press(Key::F3);
    press(Key::CtrlF9);
    // An ASSERT, because the lines below index args by position and need all three entries.
    ASSERT_EQ(opened, (QStringList{u"TFEditPerson"_s, u"TFSearchPerson"_s, u"TFEditGoodsSale"_s}));
    EXPECT_EQ(args[0].value(u"caption"_s).toString(), u"添加客户"_s);
    EXPECT_FALSE(args[0].contains(u"nodeId"_s));
    EXPECT_FALSE(args[1].value(u"bookFlag"_s).toBool());
    EXPECT_EQ(args[2].value(u"customId"_s).toString(), QString());
    // the keys of windows that are not built do nothing
    press(Key::CtrlF2);
    EXPECT_EQ(opened.size(), 3);
}

TEST_F(HotKeyWindow, NewCustomerWaitsWhileAnEditorIsOpen)
{
    dm->SetLogUserName(u"店长"_s);
    open();
    {
        TFEditPerson editor;
        // The editor is not shown; setting this pointer is enough to make F2 wait. The check after
        // the block shows that it is null again once the editor is destroyed.
        FEditPerson = &editor;
        press(Key::F2);
        EXPECT_TRUE(opened.isEmpty());
    }
    EXPECT_EQ(FEditPerson, nullptr);
    press(Key::F2);
    EXPECT_EQ(opened, QStringList{u"TFEditPerson"_s});
}

TEST_F(HotKeyWindow, QuickSaleTakesTheDefaultCustomerOnlyWhenItExists)
{
    dm->SetLogUserName(u"店长"_s);
    qv::customers::CustomerRecord r;
    r.nodeId = 1;
    r.customName = u"常客"_s;
    // Must come before the table of cases, which reads the customId that saving puts into r.
    qv::customers::saveCustomer(db(), r);
    struct Case {
        QByteArray value;
        QString customer;
    } cases[] = {
        {QByteArray::number(r.customId), QString::number(r.customId)},
        {"99999", {}},                     // deleted
        {"", {}},                          // none
        {"1 or 1=1", {}},                  // text, bound: no customer has that id
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.constData());
        // The file is rewritten while the same window stays open, so each press has to read the
        // setting afresh.
        writeFile(u"retailconfig.ini"_s, "[OTHER]\r\nDefaultCustom=" + c.value + "\r\n");
        EXPECT_EQ(qv::hotkeys::quickSaleCustomer(db(), folder()), c.customer);
        // Emptied for each case, so that args[0] belongs to this press.
        args.clear();
        press(Key::CtrlF9);
        ASSERT_EQ(args.size(), 1);
        EXPECT_EQ(args[0].value(u"customId"_s).toString(), c.customer);
        EXPECT_EQ(args[0].value(u"caption"_s).toString(), u"商品销售登记"_s);
    }
}

TEST_F(HotKeyWindow, WithoutSystemKeysTheStatusLineSaysSoAndShortcutsStay)
{
    available = false;
    open();
    EXPECT_EQ(qvtest::child<QStatusBar>(win.get(), "SB_Main")->currentMessage(), TMainHotKeys::noGrabNotice());
    // The fake logs refused attempts as well, so an empty list means that no grab was even tried.
    EXPECT_TRUE(log.grabs.isEmpty());
    EXPECT_NE(win->findChild<QObject*>(u"qvthotkeyF2"_s), nullptr);
}

// While the interface is locked neither the system keys nor the program's own
// shortcuts open anything; after the unlock they do again.
TEST_F(HotKeyWindow, KeysDoNothingWhileTheInterfaceIsLocked)
{
    // Gives Ctrl+F2 an opening that can be recorded; the fixture's SetUp registers none for it.
    qvtest::fakeOpening<qv::OpenBuyerGrab>([this](QWidget*, const QVariantMap&) {
        opened << u"GrabBuyerData"_s;
    });
    dm->SetLogUserName(u"店长"_s);
    for (bool systemKeys : {true, false}) {
        SCOPED_TRACE(systemKeys ? "system keys" : "shortcuts");
        opened.clear();
        available = systemKeys;
        open();
        // Takes the path of the current pass: the grabbed id through press(), or the activated
        // signal of the shortcut whose object name is the key's atom name.
        const auto hit = [&](Key k) {
            if (systemKeys)
                press(k);
            else
                emit win->findChild<QShortcut*>(QLatin1StringView(qv::hotkeys::def(k).atom))->activated();
        };
        win->lockInterface(false);
        // Without a real lock the empty list below would prove nothing.
        ASSERT_TRUE(qv::mainframe::isLocked());
        for (Key k : {Key::CtrlF2, Key::F2, Key::CtrlF9})
            hit(k);
        EXPECT_TRUE(opened.isEmpty()) << opened.join(u',').toStdString();

        // Stands in for the login dialog, so the unlock goes through without waiting for input.
        win->setUnlockLogin([] { return true; }); // the same user
        win->unlockInterface();
        ASSERT_FALSE(qv::mainframe::isLocked());
        hit(Key::CtrlF2);
        EXPECT_EQ(opened, QStringList{u"GrabBuyerData"_s});
        // The next pass needs a new window, because the choice between system keys and shortcuts
        // is made when the window is created.
        win.reset();
    }
}

// ---- a real grab on an X server ----

xcb_connection_t* connectTo(const qvtest::XServer& x)
{
    if (x.display().isEmpty())
        return nullptr;
    xcb_connection_t* c = xcb_connect(x.display().constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so failure is found by this
    // check, and the object still has to be freed with xcb_disconnect.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    return c;
}

TEST(X11Grab, ASecondClientCannotTakeAHeldKeyUntilItIsReleased)
{
    qvtest::XServer x;
    xcb_connection_t* a = connectTo(x);
    if (!a)
        GTEST_SKIP() << "no X server (Xvfb) could be started";
    auto first = qv::hotkeys::makeX11Grabber(a);
    // A second connection is needed because X refuses a key grab only when another client holds
    // that key.
    auto second = qv::hotkeys::makeX11Grabber(connectTo(x));
    ASSERT_TRUE(first->available());
    ASSERT_TRUE(second->available());
    const quint32 id = first->atomId(u"qvthotkeyF2"_s);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(second->atomId(u"qvthotkeyF2"_s), id); // the same atom for every client
    const auto& f2 = qv::hotkeys::def(Key::F2);
    const auto& ctrlF2 = qv::hotkeys::def(Key::CtrlF2);
    EXPECT_TRUE(first->grab(id, f2));
    EXPECT_FALSE(second->grab(id, f2));     // another program holds it
    // The same id is passed on purpose: the conflict depends on key and modifier, not on the id.
    EXPECT_TRUE(second->grab(id, ctrlF2));  // another modifier is another key
    first->release(id);
    EXPECT_TRUE(second->grab(id, f2));
}

} // namespace

TEST_F(HotKeyWindow, SettingsWindowSwitchesTheNumberGrabAtOnce)
{
    open();
    EXPECT_FALSE(log.atoms.count(u"qvtctrlF1"_s));
    auto* settings = new TFComSetup(win.get());
    settings->show();
    auto* box = qvtest::child<QCheckBox>(settings, "chkCtrlF1");
    ASSERT_FALSE(box->isChecked());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // Each click toggles the box, which starts unchecked, so the first pass switches it on and
        // the second off.
        box->click();
        QCoreApplication::processEvents();
        // The default passed is the opposite of the expected value, so a setting that was not
        // written fails the check instead of matching by chance.
        EXPECT_EQ(qv::IniFile(path(u"gettelsetup.ini"_s)).readBool(u"telsec"_s, u"telid"_s, !on), on);
        ASSERT_TRUE(log.atoms.count(u"qvtctrlF1"_s));
        EXPECT_EQ(log.held.count(log.atoms[u"qvtctrlF1"_s]), on ? 1u : 0u);
    }
    // Deleted here, while its parent window still exists; TearDown then destroys the window
    // without it.
    delete settings;
}
