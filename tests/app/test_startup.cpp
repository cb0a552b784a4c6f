// The data module's creation and the program's start and end.
#include "AppStart.h"
#include "Db.h"
#include "IniFile.h"
#include "MainUnit.h"
#include "MySch.h"
#include "SchemaDef.h"
#include "ShowProgress.h"
#include "SingleInstance.h"
#include "SmsState.h"
#include "UnitDM.h"
#include "UserSettings.h"
#include "WindowKit.h"
#include "TestKit.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSqlQuery>
#include <QTimer>
#include <csignal>
#include <sqlite3.h>

namespace {

using qv::MbIcon;

// ---- program start ----

class Start : public qvtest::ProgramFolderTest {
protected:
    // Every test starts with the template MassNote.emp in the program folder and no MassNote.mdb.
    // Tests tell how far a start got by which of the two files is there afterwards.
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        putTemplate();
    }
    void TearDown() override
    {
        // The observers the tests set capture locals of the test body by reference. They are
        // dangling once the body returns, so the observer goes before the base fixture takes
        // anything down.
        qv::setShutdownObserver(nullptr);
        ProgramFolderTest::TearDown();
    }
    // Answers the login dialog when it is shown.
    void answerLogin(bool ok)
    {
        // Call this before quorviaMain, which blocks: the timer fires in the first event loop that
        // runs, normally the login's own. It fires once, so if no dialog is active at that moment
        // the login gets no answer.
        QTimer::singleShot(0, [ok] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d)
                return;
            loginSeen = QString::fromLatin1(d->metaObject()->className());
            // The button's handler is called by name through the meta-object, so this test needs
            // no header of the login dialog; the handler must stay a slot or invokable.
            if (ok)
                QMetaObject::invokeMethod(d, "BB_OKClick");
            else
                d->reject();
        });
    }
    // Static, so it outlives a test: a test that relies on it being empty beforehand has to clear
    // it.
    static inline QString loginSeen;
};

TEST_F(Start, FormatChecks)
{
    // One start of the format check: the answers are used up in the order the boxes come, ends is
    // the value checkRegionalFormats must return, and the After fields are the formats it must
    // leave set.
    struct Case {
        QString date, time;
        std::vector<qv::MbResult> answers;
        int boxes;
        bool ends;
        QString dateAfter, timeAfter;
    };
    // The first two rows are accepted forms and stay as they are, without a box. In the fourth
    // both formats are wrong: Yes to the date box, No to the time box, and the result is still
    // true, so a later No does not take back a Yes. Both formats are corrected whatever the
    // answer.
    const std::vector<Case> cases = {
        {QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss"), {}, 0, false, QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss")},
        {QStringLiteral("yyyy-M-d"), QStringLiteral("H:mm:ss"), {}, 0, false, QStringLiteral("yyyy-M-d"), QStringLiteral("H:mm:ss")},
        {QStringLiteral("yyyy/M/d"), QStringLiteral("H:mm:ss"), {qv::MbResult::No}, 1, false, QStringLiteral("yyyy-M-d"), QStringLiteral("H:mm:ss")},
        {QStringLiteral("d/M/yyyy"), QStringLiteral("h:mm:ss tt"), {qv::MbResult::Yes, qv::MbResult::No}, 2, true, QStringLiteral("yyyy-M-d"), QStringLiteral("H:mm:ss")},
        {QStringLiteral("yyyy-M-d"), QStringLiteral("hh:mm"), {qv::MbResult::No}, 1, false, QStringLiteral("yyyy-M-d"), QStringLiteral("H:mm:ss")},
    };
    for (const Case& c : cases) {
        qv::setRegionalShortDateFormat(c.date);
        qv::setRegionalTimeFormat(c.time);
        // The recorder keeps its calls from row to row; without this the count below would include
        // the boxes of earlier rows.
        boxes->clear();
        for (auto a : c.answers)
            boxes->answer(a);
        EXPECT_EQ(qv::checkRegionalFormats(), c.ends) << c.date.toStdString();
        EXPECT_EQ(boxes->calls().size(), static_cast<size_t>(c.boxes)) << c.date.toStdString();
        EXPECT_EQ(qv::regionalShortDateFormat(), c.dateAfter);
        EXPECT_EQ(qv::regionalTimeFormat(), c.timeAfter);
    }
    // the box's own words
    qv::setRegionalShortDateFormat(QStringLiteral("yyyy/M/d"));
    // The time format is still the corrected H:mm:ss from the last row, so only the date raises a
    // box and exactly one call is expected.
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    qv::checkRegionalFormats();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes->calls()[0].icon, MbIcon::Question);
    EXPECT_EQ(boxes->calls()[0].buttons, qv::MbButtons::YesNo);
    EXPECT_EQ(boxes->calls()[0].text,
              QStringLiteral("您的操作系统默认的日期格式为：yyyy/M/d，无法正常运行\r\r该软件。现已修改为规范的格式：yyyy-M-d，"
                             "请重新运行软件！\r\r现在关闭系统吗？"));
}

TEST_F(Start, YesInAFormatBoxEndsBeforeAnythingElse)
{
    qv::setRegionalShortDateFormat(QStringLiteral("M/d/yyyy"));
    boxes->answer(qv::MbResult::Yes);
    EXPECT_EQ(qv::quorviaMain(*qApp), 0);
    // The template still in place and no database made show that the start ended before it touched
    // the program folder.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.emp"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
}

TEST_F(Start, ASecondCopyIsTurnedAway)
{
    // The test itself plays the running copy by holding the mutex that quorviaMain asks for, so no
    // second process is needed.
    qv::NamedMutex first(QStringLiteral("m_APP_NAME"));
    ASSERT_TRUE(first.acquire());
    boxes->expect();
    EXPECT_EQ(qv::quorviaMain(*qApp), 1);
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_EQ(boxes->calls()[0].text, QStringLiteral("系统 已经启动！\r\r系统 已经运行！"));
    EXPECT_EQ(boxes->calls()[0].icon, MbIcon::Error);
    EXPECT_EQ(boxes->calls()[0].caption, QStringLiteral("提示"));
    // it touched nothing
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.emp"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
    // The copy turned away must not release a guard it never got, or a third copy could start
    // beside the first.
    EXPECT_TRUE(first.owned());
}

// A database of an old version: the progress box is on the screen while the
// upgrade runs, before the login, and gone when the login shows.
TEST_F(Start, AnUpgradeShowsItsProgressBeforeTheLogin)
{
    QString data = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../schema/data/");
    // The path compiled in may not lead to the sources from where the test runs; then the
    // environment names the source folder.
    if (!QFileInfo::exists(data + QStringLiteral("v30.tables")))
        data = qEnvironmentVariable("QUORVIA_SOURCE_DIR") + QStringLiteral("/tests/schema/data/");
    qv::schema::Schema schema;
    QString error;
    ASSERT_TRUE(qv::schema::loadFiles({data + QStringLiteral("v30.tables"), data + QStringLiteral("v30.rows.sql")}, schema,
                                      &error))
        << error.toStdString();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("MassNote.mdb")).toUtf8().constData(), &h), SQLITE_OK);
    EXPECT_TRUE(qv::schema::createDatabase(h, schema, &error)) << error.toStdString();
    sqlite3_exec(h, "DROP TABLE qv_ColumnSize", nullptr, nullptr, nullptr);
    sqlite3_close(h);

    QStringList boxTexts;
    bool boxGoneAtLogin = false;
    // The label is read at the moment the upgrade is announced, from inside quorviaMain. A box not
    // yet visible leaves the list empty, and a second announcement would add a second entry; both
    // fail the comparison below.
    qv::setShutdownObserver([&](const QString& s) {
        if (s != QLatin1String("upgrading"))
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmShowProgress*>(w); p && p->isVisible())
                boxTexts << qvtest::child<QLabel>(p, "STtitle")->text();
    });
    // the login is answered when it shows, whatever runs the event loop before it
    QTimer poll;
    // An interval of 0 fires on each pass of the event loop until stopped. The single shot of
    // answerLogin could be spent on a pass made during the upgrade, before the login exists.
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || QString::fromLatin1(d->metaObject()->className()) != QLatin1String("TFLogin"))
            return;
        poll.stop();
        // Set only once the login is up and taken back if a progress box is still visible, so a
        // login that never shows fails the test too.
        boxGoneAtLogin = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrmShowProgress*>(w) && w->isVisible())
                boxGoneAtLogin = false;
        d->reject();
    });
    poll.start();
    EXPECT_EQ(qv::quorviaMain(*qApp), 0);
    EXPECT_EQ(boxTexts, QStringList{QStringLiteral("正在升级数据库，请稍候...")});
    EXPECT_TRUE(boxGoneAtLogin);
}

TEST_F(Start, CancelledLoginEndsWithoutWindows)
{
    answerLogin(false);
    std::vector<QString> stages;
    qv::setShutdownObserver([&](const QString& s) { stages.push_back(s); });
    EXPECT_EQ(qv::quorviaMain(*qApp), 0);
    EXPECT_EQ(loginSeen, QStringLiteral("TFLogin"));
    EXPECT_EQ(FMainFrm, nullptr);
    EXPECT_EQ(FMySch, nullptr);
    EXPECT_EQ(FSmsState, nullptr);
    // The stage "loop" is reported once the windows exist and the main event loop is due; a
    // cancelled login must return before that.
    EXPECT_TRUE(std::find(stages.begin(), stages.end(), QStringLiteral("loop")) == stages.end());
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
}

TEST_F(Start, RunsAndEndsInOrderReleasingTheGuardFirst)
{
    std::unique_ptr<QWidget> held;
    answerLogin(true);
    std::vector<QString> destroyed;
    bool guardFreeWhileDestroying = false;
    bool windowsAliveAtRelease = false;
    // Records the order of destruction. The name is copied into the handler because destroyed is
    // emitted from the QObject destructor, when the window's own class is already gone. The list
    // must outlive all watched objects.
    auto watch = [&](QObject* o, const QString& name) {
        QObject::connect(o, &QObject::destroyed, [&destroyed, name] { destroyed.push_back(name); });
    };
    qv::setShutdownObserver([&](const QString& s) {
        // Runs inside quorviaMain: of the three windows only the main one may be visible here, and
        // the guard must be held.
        if (s == QLatin1String("loop")) {
            EXPECT_TRUE(FMainFrm && FMainFrm->isVisible());
            EXPECT_TRUE(FMySch && !FMySch->isVisible());
            EXPECT_TRUE(FSmsState && !FSmsState->isVisible());
            EXPECT_EQ(FSmsState->windowTitle(), QStringLiteral("待发箱"));
            EXPECT_EQ(FMySch->windowTitle(), QStringLiteral("日历"));
            EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
            watch(FMainFrm, QStringLiteral("TFMainFrm"));
            watch(FMySch, QStringLiteral("TFMySch"));
            watch(FSmsState, QStringLiteral("TFSmsState"));
            watch(DM_ADOConn, QStringLiteral("TDM_ADOConn"));
            // windows opened on demand: one owned by the main window, one without owner
            auto* owned = new QDialog(FMainFrm, Qt::Window);
            owned->show();
            watch(owned, QStringLiteral("owned"));
            auto* free = new QWidget;
            // Both this widget and held have no parent, but only this one goes through modeless,
            // and only this one is expected to be destroyed by the program's end.
            qv::ui::modeless(free);
            free->show();
            watch(free, QStringLiteral("free"));
            // a parentless widget held by its owner (here the test) is the owner's to free
            held = std::make_unique<QWidget>();
            held->show();
            // the outbox is open: its close button only hides it, which must not hold up the end
            FSmsState->show();
            boxes->answer(qv::MbResult::Yes); // "确定要退出吗？"
            // Deferred, so the exit is clicked from the running event loop, after this observer
            // has returned and with the answer to its question already queued.
            QTimer::singleShot(0, [] { FMainFrm->N_exitClick(); });
        }
        if (s == QLatin1String("released")) {
            // The guard is given up while the windows and the data module still exist, so a new
            // copy need not wait for their destruction.
            windowsAliveAtRelease = FMainFrm && FMySch && FSmsState && DM_ADOConn;
            // a new copy could start now
            qv::NamedMutex next(QStringLiteral("m_APP_NAME"));
            guardFreeWhileDestroying = next.acquire();
        }
    });
    EXPECT_EQ(qv::quorviaMain(*qApp), 0);
    EXPECT_TRUE(held); // not freed behind its owner's back
    held.reset();
    EXPECT_TRUE(guardFreeWhileDestroying);
    EXPECT_TRUE(windowsAliveAtRelease);
    // Four program objects plus owned and free; held is not watched. The assertion also protects
    // the iterator arithmetic below, which needs at least two entries.
    ASSERT_EQ(destroyed.size(), 6u);
    // The first two entries are owned and free, whose order between themselves is left open. The
    // other four have a fixed order, with the data module last, after the windows.
    const std::vector<QString> lastFour(destroyed.begin() + 2, destroyed.end());
    EXPECT_EQ(lastFour, (std::vector<QString>{QStringLiteral("TFSmsState"), QStringLiteral("TFMySch"), QStringLiteral("TFMainFrm"), QStringLiteral("TDM_ADOConn")}));
    EXPECT_TRUE(boxes->saw(QStringLiteral("确定要退出吗？")));
    EXPECT_EQ(FMainFrm, nullptr);
    EXPECT_EQ(DM_ADOConn, nullptr);
}

TEST_F(Start, NoInAFormatBoxGoesOnToTheLogin)
{
    qv::setRegionalShortDateFormat(QStringLiteral("yyyy/M/d"));
    boxes->answer(qv::MbResult::No);
    // An earlier test in the same process may have left TFLogin here, which would pass the check
    // below without any login.
    loginSeen.clear();
    answerLogin(false);
    EXPECT_EQ(qv::quorviaMain(*qApp), 0);
    EXPECT_EQ(loginSeen, QStringLiteral("TFLogin"));
    // The counterpart of the Yes case: the database is made before the login, so it is there even
    // though the login was cancelled.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("MassNote.mdb"))));
}

TEST_F(Start, EndOfTheSessionEndsInOrderWithoutQuestions)
{
    answerLogin(true);
    std::vector<QString> stages;
    qv::setShutdownObserver([&](const QString& s) {
        stages.push_back(s);
        // Raised from within the event loop, where the program must already handle SIGTERM; the
        // signal's default action would end the whole test process.
        if (s == QLatin1String("loop"))
            QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    });
    EXPECT_EQ(qv::quorviaMain(*qApp), 0);
    EXPECT_FALSE(boxes->saw(QStringLiteral("确定要退出吗？")));
    // The observer is also told of the objects as they go, by class name. The data module as the
    // last stage shows that the full orderly end ran, not a shortcut.
    EXPECT_EQ(stages.back(), QStringLiteral("TDM_ADOConn"));
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
}

} // namespace
