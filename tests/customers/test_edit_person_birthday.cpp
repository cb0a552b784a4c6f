// The customer editor's birthday, lunar birthday, ID-card number and service end,
// driven offscreen, and the reminder events its saves leave in the store.
#include "CalendarServices.h"
#include "Clock.h"
#include "CnCal.h"
#include "CustomerRecord.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditPerson.h"
#include "HistoryOpeners.h"
#include "InstallCalendar.h"
#include "MySch.h"
#include "BirthdayRules.h"
#include "UserSettings.h"
#include "WindowOpeners.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

using namespace Qt::StringLiterals;
using qv::customers::CustomerRecord;

namespace {

// Every test here shares one store and one message-box recorder from the base class, plus a clock
// fixed at 2026-03-04 09:30. The expected reminder dates are the next occurrences after that
// moment, so moving the clock changes them: a birthday on 29 February has already passed this year
// and is expected in 2027.
class EditPersonBirthdayTest : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::sched::installCalendarServices();
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
    }
    void TearDown() override
    {
        qv::clearOpeners();
        // An editor can own an open calendar, so deleting one entry may delete another further
        // down the list. QPointer turns null when that happens, and deleting null does nothing,
        // where a raw pointer would be deleted twice.
        QList<QPointer<QWidget>> left;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TFEditPerson*>(w) || qobject_cast<TFCnCal*>(w))
                left << w;
        for (const auto& w : left)
            delete w.data();
        // Objects released with deleteLater() wait for a DeferredDelete event, and no event loop
        // is running here to deliver it. Sending the events now destroys them before the base
        // class tears down what they may still use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }

    // Stores the record directly, without going through the editor, and returns the id that
    // saveCustomer() put into r. No reminder event comes from this: the failed-save test counts on
    // events(id) still being empty afterwards.
    int existing()
    {
        CustomerRecord r;
        r.nodeId = 1;
        r.customName = u"王五"_s;
        r.customBirth = QDateTime(QDate(1990, 3, 10), QTime(0, 0));
        r.birthAlarm = true; // an older record: the flag, no kind
        r.curDate = QDateTime(QDate(2020, 1, 2), QTime(0, 0));
        r.alarmDate = r.curDate;
        qv::customers::saveCustomer(db(), r);
        return r.customId;
    }
    QPointer<TFEditPerson> openExisting(int id)
    {
        QPointer<TFEditPerson> w = new TFEditPerson;
        w->EditState(QString::number(id));
        w->show();
        return w;
    }
    QPointer<TFEditPerson> openNew()
    {
        QPointer<TFEditPerson> w = new TFEditPerson;
        w->BB_appendClick();
        w->show();
        auto* box = qvtest::pagedChild<TDirTreeBox>(w, "E_className");
        box->selectId(1);
        emit box->activated(box->currentIndex()); // chosen as the user chooses it
        return w;
    }
    // Sends the whole text as a single key press over the selected old text, so the line edit
    // handles it as user input, with the length limit and the edit signals that setText() would
    // bypass. It does not emit editingFinished; a test that needs that signal emits it itself.
    void type(QWidget* w, const char* name, const QString& text)
    {
        auto* e = qvtest::pagedChild<QLineEdit>(w, name);
        e->setFocus();
        e->selectAll();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(e, &key);
    }
    static qv::ui::DateBox* birth(QWidget* w) { return qvtest::pagedChild<qv::ui::DateBox>(w, "DBDE_birth"); }
    static QDate birthday(QWidget* w) { return birth(w)->date(); }
    // Returns year, month and day in that order. A list without a selection gives an empty string,
    // so a cleared birthday reads as three empty strings rather than an empty list.
    static QStringList lunarLists(QWidget* w)
    {
        return {qvtest::pagedChild<QComboBox>(w, "cbbHzYear")->currentText(),
                qvtest::pagedChild<QComboBox>(w, "cbbHzMonth")->currentText(),
                qvtest::pagedChild<QComboBox>(w, "cbbHZDay")->currentText()};
    }
    // Chooses a lunar date in the three lists as the user does: each list changed,
    // then one closes its drop-down.
    static void chooseLunar(QWidget* w, int y, int m, int d)
    {
        const char* names[] = {"cbbHzYear", "cbbHzMonth", "cbbHZDay"};
        const int values[] = {y, m, d};
        for (int i = 0; i < 3; ++i) {
            auto* l = qvtest::pagedChild<QComboBox>(w, names[i]);
            // The entries are plain numbers, so they are found by text. A value that is not
            // offered makes findText() return -1, which clears the list instead of failing, so
            // pass only values the lists contain.
            l->setCurrentIndex(l->findText(QString::number(values[i])));
        }
        auto* day = qvtest::pagedChild<QComboBox>(w, "cbbHZDay");
        // setCurrentIndex() emits the change signals but not activated(), which QComboBox keeps
        // for a choice made by the user. Without this line the three lists would change and the
        // drop-down would never count as closed.
        emit day->activated(day->currentIndex());
    }
    // The expectation has to be set before the click, because the box is raised while click() is
    // still running. The button pressed is the save-and-close one, so a test that goes on editing
    // opens the customer again.
    void save(QWidget* w)
    {
        boxes->expect(); // 保存完成！
        qvtest::pagedChild<QPushButton>(w, "BB_saveClose")->click();
    }
    // Gives one string per event: kind, start time and description, sorted by kind, so a birthday
    // event (2) comes before a service-end event (3). The filter is on UserField1 alone, so an
    // event of any other kind carrying the same number would be listed too.
    QStringList events(int customId) const
    {
        QSqlQuery q = qv::db::run(db(), u"select UserField0 || ' ' || StartTime || ' ' || Description from Events "
                                        "where UserField1 = ? order by UserField0"_s,
                                  {QString::number(customId)});
        QStringList out;
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
};

TEST_F(EditPersonBirthdayTest, OpeningShowsTheLunarBirthdayAndTheOlderReminderFlag)
{
    const int id = existing();
    auto w = openExisting(id);
    EXPECT_EQ(lunarLists(w), (QStringList{u"1990"_s, u"2"_s, u"14"_s}));
    EXPECT_EQ(qvtest::pagedChild<QComboBox>(w, "cbbHzYear")->count(), 2099 - 1901 + 1);
    EXPECT_EQ(qvtest::pagedChild<QComboBox>(w, "cbbHZDay")->count(), 30);
    EXPECT_EQ(qvtest::pagedChild<QComboBox>(w, "DBCB_birthAlarm")->currentText(), u"公历提醒"_s);
    // Loading fills the lunar lists and the reminder box from the record. That must not count as
    // an edit, or an editor that was merely opened would report changes.
    EXPECT_FALSE(w->isModified());

    // the lists follow a birthday typed in, and a cleared one empties them
    qvtest::typeInto(birth(w), u"2024-2-10"_s);
    // 10 February 2024 is the lunar New Year, so a conversion that is one day off would show up
    // here as the last month of lunar 2023.
    EXPECT_EQ(lunarLists(w), (QStringList{u"2024"_s, u"1"_s, u"1"_s}));
    qvtest::typeInto(birth(w), QString());
    EXPECT_EQ(lunarLists(w), (QStringList{QString(), QString(), QString()}));
}

TEST_F(EditPersonBirthdayTest, ALunarBirthdayBecomesTheSolarOne)
{
    auto w = openExisting(existing());
    chooseLunar(w, 2020, 4, 30); // the regular 4th month of 2020 has 30 days
    // Lunar 2020 has a fourth month and a leap fourth month. The regular one starts on 23 April,
    // so its 30th day is 22 May; the leap month begins the day after. Reading the choice as the
    // leap month would land in June.
    EXPECT_EQ(birthday(w), QDate(2020, 5, 22));
    EXPECT_TRUE(w->isModified());
    EXPECT_TRUE(boxes->calls().empty());

    // the 1st month of 2024 has 29 days: refused, the birthday stays
    boxes->expect();
    chooseLunar(w, 2024, 1, 30);
    ASSERT_EQ(boxes->texts(), QStringList{u"该日期不是个合法的农历日期："_s});
    EXPECT_EQ(boxes->calls()[0].icon, qv::MbIcon::Warning);
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    EXPECT_EQ(birthday(w), QDate(2020, 5, 22));

    // a close-up without a change of the lists does nothing
    boxes->clear();
    auto* day = qvtest::pagedChild<QComboBox>(w, "cbbHZDay");
    emit day->activated(day->currentIndex());
    EXPECT_TRUE(boxes->calls().empty());
}

TEST_F(EditPersonBirthdayTest, IdCardNumbersGiveTheBirthday)
{
    const QString info = u"根据身份证号码自动计算的生日是："_s + qv::formatShortDate(QDate(1985, 3, 15)) + u"\n\r"_s +
                         u"您已经录入的生日是："_s + qv::formatShortDate(QDate(1980, 1, 1)) + u"\n\r"_s +
                         u"系统将以身份证生日为准。"_s;
    const QString question = u"身份证号码必须是15位或者18位数字，是否需要再检查一下？"_s;
    const QString wrong = u"身份证号码输入有误！"_s;
    // An 18-character number carries the birthday as yyyymmdd from its seventh character, a
    // 15-digit one as yymmdd with 19 put in front: 850315 gives 1985-03-15. The rows cover an
    // empty, an equal and a differing birthday, a wrong length (17) with both answers, and
    // impossible dates (31 April, month 00). A refused number leaves the birthday as it was.
    struct Case {
        const char16_t* number;
        QDate shown;                       // the birthday before
        std::optional<qv::MbResult> answer; // to the length question
        QStringList boxes;
        QDate after;
    } const cases[] = {
        {u"110105198503150012", {}, {}, {}, QDate(1985, 3, 15)},
        {u"110105850315001", {}, {}, {}, QDate(1985, 3, 15)},
        {u"11010519850315001X", QDate(1985, 3, 15), {}, {}, QDate(1985, 3, 15)},
        {u"110105198503150012", QDate(1980, 1, 1), {}, {info}, QDate(1985, 3, 15)},
        {u"11010519850315001", QDate(1980, 1, 1), qv::MbResult::Yes, {question}, QDate(1980, 1, 1)},
        {u"11010519850315001", QDate(1980, 1, 1), qv::MbResult::No, {question, wrong}, QDate(1980, 1, 1)},
        {u"110105198504310012", {}, {}, {wrong}, QDate()},
        {u"110105198500150012", QDate(1980, 1, 1), {}, {wrong}, QDate(1980, 1, 1)},
    };
    for (const Case& c : cases) {
        const QString number = QString::fromUtf16(c.number);
        SCOPED_TRACE(number.toStdString() + " " + c.shown.toString().toStdString());
        auto w = openNew();
        birth(w)->setDate(c.shown);
        boxes->clear();
        if (c.answer)
            boxes->answer(*c.answer);
        // The length question is already covered by answer(), so it is taken off the count. The
        // row answered Yes expects 1 - 1 = 0 further boxes, the row answered No expects 2 - 1 = 1,
        // the message about the wrong number.
        boxes->expect(int(c.boxes.size()) - (c.answer ? 1 : 0));
        type(w, "DBE_personId", number);
        // The number is checked when editing ends, and type() sends just a key press with neither
        // Enter nor a change of focus, so the signal is emitted by hand.
        emit qvtest::pagedChild<QLineEdit>(w, "DBE_personId")->editingFinished();
        EXPECT_EQ(boxes->texts(), c.boxes);
        EXPECT_EQ(birthday(w), c.after);
        delete w.data();
    }
}

TEST_F(EditPersonBirthdayTest, SavesWriteReplaceAndRemoveTheReminderEvents)
{
    auto w = openNew();
    type(w, "DBE_name", u"张三"_s);
    birth(w)->setDate(QDate(2000, 2, 29));
    qvtest::pagedChild<QComboBox>(w, "DBCB_birthAlarm")->setCurrentText(u"公历提醒"_s);
    qvtest::typeInto(qvtest::pagedChild<qv::ui::DateBox>(w, "DBDE_endDate"), u"2026-12-31"_s);
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblEndPrompt")->text(), u"系统将于2026-12-31到期提醒"_s);
    boxes->expect();                 // 保存完成！
    boxes->answer(qv::MbResult::No); // 继续录入新记录吗？
    qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
    const int id = w->customId();
    ASSERT_GT(id, 0);
    const QString solar = u"张三:生日快乐[公历"_s + qv::formatShortDate(QDate(2000, 2, 29)) + u"]"_s;
    // From 2026-03-04 the next birthday falls in 2027, which has no 29 February, so the event is
    // set on the 28th. Birthday events start at 00:01 and service-end events at 07:00.
    EXPECT_EQ(events(id), (QStringList{u"2 2027-02-28 00:01:00 "_s + solar,
                                       u"3 2026-12-31 07:00:00 张三:服务到期提醒"_s}));

    // a save that changed neither leaves the events as they are
    qv::db::run(db(), u"update Events set Description = 'x' where UserField1 = ?"_s, {QString::number(id)});
    // The age affects neither reminder but gives the save something to store. The description x
    // put in above serves as a marker: had the save rewritten the events, their real texts would
    // be back.
    type(w, "DBE_age", u"30"_s);
    boxes->expect();
    boxes->answer(qv::MbResult::No);
    qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
    EXPECT_EQ(events(id), (QStringList{u"2 2027-02-28 00:01:00 x"_s, u"3 2026-12-31 07:00:00 x"_s}));

    // no reminder and no end date: both go
    qvtest::pagedChild<QComboBox>(w, "DBCB_birthAlarm")->setCurrentText(u"不提醒"_s);
    qvtest::typeInto(qvtest::pagedChild<qv::ui::DateBox>(w, "DBDE_endDate"), QString());
    EXPECT_EQ(qvtest::pagedChild<QLabel>(w, "lblEndPrompt")->text(), QString());
    save(w);
    EXPECT_TRUE(events(id).isEmpty());
}

// The schedule window follows reminder events replaced from the customer windows:
// a birthday moved in the editor and a contact record deleted from the side list
// leave no due entry of the old event, and the views show the store as it is.
TEST_F(EditPersonBirthdayTest, ReplacedRemindersLeaveNoStaleDueEntryInTheScheduleWindow)
{
    // The hook is static and so outlives the window. It is replaced before the window is built, to
    // keep notices from appearing during the test, and the default is put back at the end for
    // whatever runs next.
    TFMySch::setNoticeHook({[] { return false; }, [](const QList<QStringList>&, bool) {}});
    std::unique_ptr<TFMySch> sch = std::make_unique<TFMySch>();
    const int id = existing();
    // the birthday event as an earlier save left it, due now
    sch->DoMyEvent(u"2"_s, QString::number(id), u"王五的生日"_s, {}, {}, QDateTime(QDate(2026, 3, 4), QTime(9, 40)),
                   QDateTime(QDate(2026, 3, 4), QTime(10, 10)), true, 0);
    sch->DoMyEvent(u"1"_s, u"55"_s, u"回访王五"_s, {}, {}, QDateTime(QDate(2026, 3, 4), QTime(9, 35)),
                   QDateTime(QDate(2026, 3, 4), QTime(10, 5)), true, 0);
    ASSERT_EQ(sch->engine()->tick(), 2);
    ASSERT_EQ(sch->dueList().size(), 2u);
    auto* day = qvtest::child<QTableWidget>(sch.get(), "VpDV_main");
    // Joins the first column of the day view into one string. Cells without an item are skipped,
    // since item() returns null for them.
    auto dayText = [day] {
        QStringList out;
        for (int r = 0; r < day->rowCount(); ++r)
            if (const QTableWidgetItem* i = day->item(r, 0))
                out << i->text();
        return out.join(u'|');
    };
    ASSERT_TRUE(dayText().contains(u"王五的生日"_s)) << dayText().toStdString();

    // the editor moves the birthday: the old event and its due entry go
    auto w = openExisting(id);
    birth(w)->setDate(QDate(1990, 6, 1));
    qvtest::pagedChild<QComboBox>(w, "DBCB_birthAlarm")->setCurrentText(u"公历提醒"_s);
    save(w);
    ASSERT_EQ(events(id).size(), 1);
    EXPECT_TRUE(events(id).front().startsWith(u"2 2026-06-01"_s)) << events(id).front().toStdString();
    // The due list is checked before the next tick(), so it is the save itself that must have
    // dropped the old entry; waiting for the engine's next round would be too late. The new event,
    // on 1 June, is not due yet.
    for (const auto& e : sch->dueList())
        EXPECT_NE(e.event.kind(), u"2"_s) << e.event.Description.toStdString();
    EXPECT_FALSE(dayText().contains(u"王五的生日"_s)) << dayText().toStdString();
    // The contact reminder was already counted by the first tick() and is counted again, so the
    // result is the number of events now due, not of those newly due.
    EXPECT_EQ(sch->engine()->tick(), 1); // the contact reminder only
    ASSERT_EQ(sch->dueList().size(), 1u);

    // the side list deletes the contact record: its due entry goes too
    qv::customers::removeContactReminder(db(), 55, qv::Clock::today());
    EXPECT_TRUE(sch->dueList().empty());
    EXPECT_FALSE(dayText().contains(u"回访王五"_s)) << dayText().toStdString();
    EXPECT_EQ(sch->engine()->tick(), 0);

    // a save that fails leaves the due list as it was
    sch->DoMyEvent(u"1"_s, u"56"_s, u"回访赵六"_s, {}, {}, QDateTime(QDate(2026, 3, 4), QTime(9, 35)),
                   QDateTime(QDate(2026, 3, 4), QTime(10, 5)), true, 0);
    ASSERT_EQ(sch->engine()->tick(), 1);
    {
        // No commit is made, so leaving the block rolls the removal back. The due list must follow
        // what the store finally holds, which still includes the event of record 56.
        qv::db::Transaction t(db());
        qv::customers::removeContactReminder(db(), 56, qv::Clock::today());
        // rolled back
    }
    EXPECT_EQ(sch->dueList().size(), 1u);
    // The window is destroyed before the default hook returns, so it cannot reach the real notices
    // while closing.
    sch.reset();
    TFMySch::setNoticeHook(TFMySch::defaultNoticeHook());
}

TEST_F(EditPersonBirthdayTest, AFailedSaveLeavesNoEventAndTheNextSaveWritesThem)
{
    const int id = existing();
    auto w = openExisting(id);
    qvtest::pagedChild<QComboBox>(w, "DBCB_birthAlarm")->setCurrentText(u"农历提醒"_s);
    // longer than the column (typing is held to it; a text the program sets is not)
    ASSERT_TRUE(w->setFieldValue(u"CustomName"_s, QString(41, u'名')));
    boxes->expect();
    qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
    ASSERT_EQ(boxes->calls().size(), 1u);
    EXPECT_TRUE(boxes->calls()[0].text.startsWith(u"无法保存人员信息。"_s));
    // The reminder kind was changed in the same attempt, yet no event may appear for a customer
    // record that was not stored.
    EXPECT_TRUE(events(id).isEmpty());

    // Only the name is put right; the reminder box is not touched again. The event expected below
    // is written only if the failed save left the reminder change pending instead of marking it as
    // done.
    type(w, "DBE_name", u"王五"_s);
    save(w);
    const QStringList e = events(id);
    // The comparison below is exact, down to the punctuation: the lunar text has a full-width
    // colon after the name, while the solar text in the test above has an ASCII one.
    ASSERT_EQ(e.size(), 1);
    // lunar 1990-2-14 falls on 2026-04-01 this year
    EXPECT_EQ(e[0], u"2 2026-04-01 00:01:00 王五：生日快乐[农历一九九零年二月十四(属马)]"_s);
}

TEST_F(EditPersonBirthdayTest, ThePerpetualCalendarPicksTheBirthday)
{
    // as the program opens it: a picker owned by the editor, "返回日期" shown
    QDate shownInCalendar;
    bool pick = true;
    qv::history::registerHistoryOpeners();
    QWidget* owner = nullptr;
    // the calendar runs modally; this answers it once it is up
    const auto answer = [&] {
        // click() does not return until the modal calendar closes, so the answer is queued
        // beforehand and runs inside the calendar's own event loop. It fires once, so each click
        // needs its own call to answer(). The locals are captured by reference, which lets pick
        // and owner be changed between clicks.
        QTimer::singleShot(0, [&] {
            auto* cal = qobject_cast<TFCnCal*>(QApplication::activeModalWidget());
            ASSERT_TRUE(cal);
            EXPECT_EQ(cal->parentWidget(), owner);
            EXPECT_TRUE(qvtest::child<QPushButton>(cal, "btnReturn")->isVisible());
            // Read before any date is set, so it holds the date the calendar opened on and not the
            // one picked next.
            shownInCalendar = cal->boxDate();
            if (pick) {
                qvtest::child<QDateEdit>(cal, "cxDE_Birth")->setDate(QDate(1988, 8, 8));
                cal->btnReturnClick();
            } else {
                qvtest::child<QPushButton>(cal, "btnClose")->click();
            }
        });
    };
    const int id = existing();
    auto w = openExisting(id);
    owner = w;
    auto* button = qvtest::pagedChild<QPushButton>(w, "BB_cnCal");
    ASSERT_TRUE(button->isEnabled());
    answer();
    button->click();
    EXPECT_EQ(shownInCalendar, QDate(1990, 3, 10)); // the birthday, when there is one
    EXPECT_EQ(birthday(w), QDate(1988, 8, 8));
    EXPECT_TRUE(w->isModified());

    // closed without a date: nothing changes
    pick = false;
    answer();
    button->click();
    EXPECT_EQ(birthday(w), QDate(1988, 8, 8));

    // a new record without a birthday opens the calendar on today
    pick = true;
    auto n = openNew();
    owner = n;
    answer();
    qvtest::pagedChild<QPushButton>(n, "BB_cnCal")->click();
    EXPECT_EQ(shownInCalendar, QDate(2026, 3, 4));
}

// ---------------------------------------------------------------- the date boxes

struct DateFieldCase {
    // Object name of the date box. It also becomes the suffix of the test name, so it must be
    // unique and limited to letters, digits and underscores, as GoogleTest requires.
    const char* box;
    const char* column;
    const char16_t* message; // of a refusal
};

// Each row runs through all three EditPersonDates tests, so four rows give twelve runs. A further
// date box needs just a row here.
const DateFieldCase kDateFields[] = {
    {"DBDE_birth", "CustomBirth", u"公历生日不是有效的日期，请重新输入。"},
    {"DBDE_curDate", "CurDate", u"客户登记日期不是有效的日期，请重新输入。"},
    {"DBDE_beginDate", "BeginDate", u"服务期自不是有效的日期，请重新输入。"},
    {"DBDE_endDate", "EndDate", u"服务期至不是有效的日期，请重新输入。"},
};

class EditPersonDates : public EditPersonBirthdayTest, public ::testing::WithParamInterface<DateFieldCase> {
protected:
    // A column name cannot be bound as a query parameter, so it is joined into the text; pass only
    // fixed names such as those in kDateFields. The id is bound as usual.
    QVariant column(int id, const char* name) const
    {
        return qv::db::scalar(db(), u"select "_s + QLatin1StringView(name) + u" from S_CustomInfo where CustomId = ?"_s,
                              {id});
    }
    qv::ui::DateBox* box(QWidget* w) const { return qvtest::pagedChild<qv::ui::DateBox>(w, GetParam().box); }
};

TEST_P(EditPersonDates, ADateTypedIntoTheEmptyBoxIsStored)
{
    // left by Tab, and typed and saved at once
    for (Qt::Key leave : {Qt::Key_Tab, Qt::Key_unknown}) {
        // Emptying the table first means the update below, which has no where clause, touches just
        // the record that existing() creates, in the second round as well as the first.
        qv::db::run(db(), u"delete from S_CustomInfo"_s);
        const int id = existing();
        qv::db::run(db(), u"update S_CustomInfo set "_s + QLatin1StringView(GetParam().column) + u" = null"_s);
        auto w = openExisting(id);
        ASSERT_TRUE(box(w)->isEmpty());
        qvtest::typeInto(box(w), u"2026-12-20"_s, leave);
        boxes->clear();
        save(w);
        EXPECT_EQ(boxes->texts(), QStringList{u"保存完成！"_s});
        EXPECT_EQ(column(id, GetParam().column).toString(), u"2026-12-20 00:00:00"_s);
    }
}

TEST_P(EditPersonDates, TextThatIsNoDateSavesNothingAndNamesTheField)
{
    const int id = existing();
    // existing() sets the birthday and the registration date but no service period. Filling both
    // ends gives every row of the table a stored value that a refused save could damage.
    qv::db::run(db(), u"update S_CustomInfo set BeginDate = '2026-01-01 00:00:00', EndDate = '2026-12-31 00:00:00'"_s);
    const QVariant before = column(id, GetParam().column);
    auto w = openExisting(id);
    type(w, "DBE_name", u"王五二"_s);
    // Three ways to be no date: too many digits, a day that February lacks, and a missing year.
    // Each is saved without leaving the box first, so the check has to happen in the save as well.
    for (const QString& bad : {u"2026122020261220"_s, u"2026-02-30"_s, u"12-20"_s}) {
        qvtest::typeInto(box(w), bad, Qt::Key_unknown);
        boxes->clear();
        boxes->expect();
        qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
        EXPECT_EQ(boxes->texts(), QStringList{QString::fromUtf16(GetParam().message)}) << bad.toStdString();
        // After the refusal the user must land on the faulty field: it has the focus, and the tab
        // page holding it is the one in front.
        EXPECT_EQ(w->focusWidget(), box(w));
        EXPECT_TRUE(qvtest::pagedChild<QTabWidget>(w, "PC_editPerson")->currentWidget()->isAncestorOf(box(w)));
        // The typed name was valid, yet the old one is still stored: one bad date holds back the
        // whole record, not just its own column.
        EXPECT_EQ(column(id, "CustomName").toString(), u"王五"_s);
        EXPECT_EQ(column(id, GetParam().column), before);
    }
    EXPECT_TRUE(w->isModified());
}

TEST_P(EditPersonDates, AClearedDateIsStoredEmpty)
{
    const int id = existing();
    qv::db::run(db(), u"update S_CustomInfo set BeginDate = '2026-01-01 00:00:00', EndDate = '2026-12-31 00:00:00'"_s);
    // Guards the test itself: if the column were null from the start, the check after the save
    // would pass without anything having been cleared.
    ASSERT_FALSE(column(id, GetParam().column).isNull());
    auto w = openExisting(id);
    qvtest::typeInto(box(w), QString());
    EXPECT_TRUE(w->isModified());
    save(w);
    EXPECT_TRUE(column(id, GetParam().column).isNull());
}

INSTANTIATE_TEST_SUITE_P(Fields, EditPersonDates, ::testing::ValuesIn(kDateFields),
                         [](const auto& field) { return std::string(field.param.box); });

TEST_F(EditPersonBirthdayTest, ClearingTheBirthdayAndTheServiceEndRemovesTheirEvents)
{
    auto w = openNew();
    type(w, "DBE_name", u"张三"_s);
    qvtest::typeInto(birth(w), u"2000-2-29"_s);
    qvtest::pagedChild<QComboBox>(w, "DBCB_birthAlarm")->setCurrentText(u"公历提醒"_s);
    qvtest::typeInto(qvtest::pagedChild<qv::ui::DateBox>(w, "DBDE_endDate"), u"2026-12-31"_s);
    boxes->expect();
    boxes->answer(qv::MbResult::No); // 继续录入新记录吗？
    qvtest::pagedChild<QPushButton>(w, "BB_save")->click();
    const int id = w->customId();
    ASSERT_EQ(events(id).size(), 2);
    auto* tabs = qvtest::pagedChild<QTabWidget>(w, "PC_editPerson");
    tabs->setCurrentWidget(qvtest::pagedChild<QWidget>(w, "tsOther"));
    qvtest::shot(w, "editor_date_filled");

    qvtest::typeInto(birth(w), QString());
    EXPECT_EQ(lunarLists(w), (QStringList{QString(), QString(), QString()}));
    qvtest::shot(w, "editor_date_empty");
    birth(w)->showCalendar();
    EXPECT_EQ(birth(w)->calendar()->selectedDate(), QDate(2026, 3, 4)); // today, for the empty box
    qvtest::shot(w, "editor_date_calendar", {birth(w)->calendarPopup()});
    birth(w)->calendarPopup()->hide();
    save(w);
    // Clearing the birthday removes its event although the reminder box still says solar. The
    // service-end event stays, so each of the two is removed on its own account.
    EXPECT_EQ(events(id), QStringList{u"3 2026-12-31 07:00:00 张三:服务到期提醒"_s});
    // save() used the save-and-close button, so the second half works on a freshly loaded editor.
    // It also shows that the end date is cleared correctly when it comes from the store rather
    // than from typing in the same session.
    w = openExisting(id);
    qvtest::typeInto(qvtest::pagedChild<qv::ui::DateBox>(w, "DBDE_endDate"), QString());
    save(w);
    EXPECT_TRUE(events(id).isEmpty());
    EXPECT_TRUE(qv::db::scalar(db(), u"select CustomBirth from S_CustomInfo where CustomId = ?"_s, {id}).isNull());
}

} // namespace
