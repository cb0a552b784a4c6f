// The window kit's date box: typed dates, the empty state, refusals and the calendar.
#include "Clock.h"
#include "DateBox.h"
#include "TestKit.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using qv::ui::DateBox;

namespace {

// One text and what the parser must make of it. Accepted with an invalid value is not a
// contradiction: blank text is a legal entry that means no date.
struct ParseCase {
    const char16_t* text;
    DateBox::Kind kind;
    bool accepted;
    QDateTime value; // invalid: the empty box
};

class DateBoxParse : public ::testing::TestWithParam<ParseCase> {};

// The result has two levels: no value at all means the text is refused, while an invalid QDateTime
// inside means an empty box. Asserting has_value first keeps the reads through v from touching a
// missing value.
TEST_P(DateBoxParse, ReadsDatesAndRefusesEverythingElse)
{
    const ParseCase& c = GetParam();
    const std::optional<QDateTime> v = DateBox::parse(QString::fromUtf16(c.text), c.kind);
    ASSERT_EQ(v.has_value(), c.accepted) << QString::fromUtf16(c.text).toStdString();
    if (c.accepted) {
        EXPECT_EQ(v->isValid(), c.value.isValid());
        if (c.value.isValid()) {
            EXPECT_EQ(*v, c.value);
        }
    }
}

const DateBox::Kind D = DateBox::Kind::Date;
const DateBox::Kind DT = DateBox::Kind::DateTime;
// The time defaults to midnight, which is also what a date typed without a time into a DateTime
// box must give: 2026-12-20 becomes 2026-12-20 00:00:00.
QDateTime at(int y, int m, int d, int h = 0, int mi = 0, int s = 0) { return {QDate(y, m, d), QTime(h, mi, s)}; }

// Accepted are a four-digit year, one or two digits for the other parts, one of the marks - / .
// used alike on both sides, and blanks around the text. So 2026.1.5 7:8:9 passes, while 2026-12/20
// mixes marks and 2026-012-20 has a digit too many. The day must exist: 2024.02.29 falls in a leap
// year, 2027-2-29 does not. Hours end at 23, so 24:00 is refused and not taken as the next
// midnight.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateBoxParse,
    ::testing::Values(ParseCase{u"2026-12-20", D, true, at(2026, 12, 20)},
                      ParseCase{u"2026-1-5", D, true, at(2026, 1, 5)},
                      ParseCase{u" 2026/1/5 ", D, true, at(2026, 1, 5)},
                      ParseCase{u"2024.02.29", D, true, at(2024, 2, 29)},
                      ParseCase{u"", D, true, {}},
                      ParseCase{u"   ", DT, true, {}},
                      ParseCase{u"2026-12-20 10:00", DT, true, at(2026, 12, 20, 10, 0)},
                      ParseCase{u"2026-12-20 9:05:30", DT, true, at(2026, 12, 20, 9, 5, 30)},
                      ParseCase{u"2026-12-20", DT, true, at(2026, 12, 20)},
                      // refused: no such day, no year, a time alone, a time in a date box, run-together text
                      ParseCase{u"2026-12-32 10:00", DT, false, {}},
                      ParseCase{u"12-20 10:00", DT, false, {}},
                      ParseCase{u"2027-2-29", D, false, {}},
                      ParseCase{u"2027-2-29", DT, false, {}},
                      ParseCase{u"10:00", DT, false, {}},
                      ParseCase{u"2026-12-20 24:00", DT, false, {}},
                      ParseCase{u"2026-12-20 10:00", D, false, {}},
                      ParseCase{u"2026122020261220", D, false, {}},
                      ParseCase{u"2026-12/20", D, false, {}},
                      ParseCase{u"明天", D, false, {}},
                      // the blanks before a time, and digits too many or too few around the marks
                      ParseCase{u"2026-12-20\t 10:00", DT, true, at(2026, 12, 20, 10, 0)},
                      ParseCase{u"2026.1.5 7:8:9", DT, true, at(2026, 1, 5, 7, 8, 9)},
                      ParseCase{u"2026-012-20", D, false, {}},
                      ParseCase{u"20261-12-20", D, false, {}},
                      ParseCase{u"2026-12-20 10", DT, false, {}},
                      ParseCase{u"2026-12-20 10:00:", DT, false, {}},
                      ParseCase{u"2026-12-2010:00", DT, false, {}},
                      ParseCase{u"2026-12-20 10:00:05:01", DT, false, {}},
                      ParseCase{u"2026-12-20 10:100", DT, false, {}},
                      // digits and blanks are ASCII only
                      ParseCase{u"\uff12\uff10\uff12\uff16-12-20", D, false, {}},
                      ParseCase{u"2026-12-20\u00a010:00", DT, false, {}}));

// A dialog with two pages. The date boxes sit on the second one, so a test can hide them and see
// whether a refusal brings their page forward. The plain line edits before and after them give the
// focus other places to be.
class DateBoxWindow : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // Makes "today" a known day, 2026-03-04, for the calendar that opens on an empty box.
        qv::Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 30)));
        dlg = new QDialog;
        auto* lay = new QVBoxLayout(dlg);
        tabs = new QTabWidget(dlg);
        auto* first = new QWidget;
        auto* firstLay = new QVBoxLayout(first);
        name = new QLineEdit(first);
        firstLay->addWidget(name);
        tabs->addTab(first, u"基本"_s);
        auto* second = new QWidget;
        auto* secondLay = new QVBoxLayout(second);
        birth = qv::ui::makeDateBox(second, "birth", u"公历生日"_s);
        next = qv::ui::makeDateBox(second, "next", u"下次联系日期"_s, DateBox::Kind::DateTime);
        after = new QLineEdit(second);
        secondLay->addWidget(birth);
        secondLay->addWidget(next);
        secondLay->addWidget(after);
        tabs->addTab(second, u"其它"_s);
        lay->addWidget(tabs);
        dlg->show();
        // Only birth is listened to, so expectations on edits say nothing about next.
        QObject::connect(birth, &DateBox::dateEdited, [this](const QDateTime& v) { edits << v; });
    }
    void TearDown() override
    {
        // The dialog owns the pages and all the boxes in them, so this one delete frees them; it
        // comes before the base fixture is taken down.
        delete dlg;
        qv::Clock::reset();
        ProgramFolderTest::TearDown();
    }
    QDialog* dlg = nullptr;
    QTabWidget* tabs = nullptr;
    QLineEdit* name = nullptr;
    DateBox* birth = nullptr;
    DateBox* next = nullptr;
    QLineEdit* after = nullptr;
    QList<QDateTime> edits;
};

// Leaving the box by Tab or Return takes the typed text and writes it back in full form: 2026-2-3
// becomes 2026-02-03, and 10:00 becomes 10:00:00. The two entries in birth, the date and the
// clearing, give one edit each, the second with an invalid QDateTime.
TEST_F(DateBoxWindow, AnEmptyBoxTakesATypedDateOnTabAndEnter)
{
    EXPECT_TRUE(birth->isEmpty());
    EXPECT_TRUE(birth->text().isEmpty());
    qvtest::typeInto(birth, u"2026-2-3"_s);
    EXPECT_EQ(birth->date(), QDate(2026, 2, 3));
    EXPECT_EQ(birth->text(), u"2026-02-03"_s);
    EXPECT_NE(dlg->focusWidget(), birth) << dlg->focusWidget()->metaObject()->className(); // the focus moved on
    qvtest::typeInto(next, u"2026-12-20 10:00"_s, Qt::Key_Return);
    EXPECT_EQ(next->dateTime(), at(2026, 12, 20, 10));
    EXPECT_EQ(next->text(), u"2026-12-20 10:00:00"_s);
    // cleared: the empty box is a value of its own
    qvtest::typeInto(birth, QString());
    EXPECT_TRUE(birth->isEmpty());
    EXPECT_FALSE(birth->date().isValid());
    EXPECT_EQ(edits, (QList<QDateTime>{at(2026, 2, 3), QDateTime()}));
    EXPECT_TRUE(boxes->calls().empty());
}

// A refused text changes neither the value nor the text: the box keeps 1990-03-10 as its date
// while 1990-02-30 stays visible to be corrected. Value and text can therefore differ until the
// next accepted entry.
TEST_F(DateBoxWindow, TextThatIsNoDateIsRefusedNamingTheFieldAndTheFocusStays)
{
    birth->setDate(QDate(1990, 3, 10));
    tabs->setCurrentIndex(0);
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Return}) {
        // Drops the message of the round before, so that the comparison below proves exactly one
        // message per key.
        boxes->clear();
        boxes->expect();
        qvtest::typeInto(birth, u"1990-02-30"_s, key);
        EXPECT_EQ(boxes->texts(), QStringList{u"公历生日不是有效的日期，请重新输入。"_s});
        EXPECT_EQ(dlg->focusWidget(), birth);
        EXPECT_EQ(birth->date(), QDate(1990, 3, 10)); // the value is kept
        EXPECT_EQ(birth->text(), u"1990-02-30"_s);    // and so is what was typed
    }
    // Neither the date set by the program at the start nor the refused texts counted as an edit.
    EXPECT_TRUE(edits.isEmpty());

    // the check before a save: the page of the box comes forward, the focus goes to it
    boxes->clear();
    // Moves the focus and the page away from the refused box, so the expectations below can only
    // hold if checkAll brought both back.
    name->setFocus();
    tabs->setCurrentIndex(0);
    boxes->expect();
    EXPECT_FALSE(DateBox::checkAll(dlg));
    EXPECT_EQ(boxes->texts(), QStringList{u"公历生日不是有效的日期，请重新输入。"_s});
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(dlg->focusWidget(), birth);

    // corrected, the check passes and takes it
    birth->setText(u"1990-2-28"_s);
    EXPECT_TRUE(DateBox::checkAll(dlg));
    EXPECT_EQ(birth->date(), QDate(1990, 2, 28));
}

// Both boxes hold bad text, but one message appears: the check stops at the first refusal. Once
// birth is emptied it passes, since it is not a required field, and the check reaches next, where
// 10:00 is refused for having a time but no date.
TEST_F(DateBoxWindow, TheFirstRefusedBoxInTheFocusOrderIsNamed)
{
    birth->setText(u"x"_s);
    next->setText(u"10:00"_s);
    boxes->expect();
    EXPECT_FALSE(DateBox::checkAll(dlg));
    EXPECT_EQ(boxes->texts(), QStringList{u"公历生日不是有效的日期，请重新输入。"_s});
    birth->setText(QString());
    boxes->clear();
    boxes->expect();
    EXPECT_FALSE(DateBox::checkAll(dlg));
    EXPECT_EQ(boxes->texts(), QStringList{u"下次联系日期不是有效的日期，请重新输入。"_s});
    EXPECT_TRUE(birth->isEmpty());
}

TEST_F(DateBoxWindow, ARequiredBoxRefusesToBeEmpty)
{
    next->setRequired(true);
    // Starts from a valid value, so that the refusal comes from emptying the box. The message is
    // the same one as for unreadable text.
    next->setDateTime(at(2026, 3, 4, 9));
    boxes->expect();
    qvtest::typeInto(next, QString());
    EXPECT_EQ(boxes->texts(), QStringList{u"下次联系日期不是有效的日期，请重新输入。"_s});
    EXPECT_EQ(dlg->focusWidget(), next);
}

TEST_F(DateBoxWindow, TheCalendarOfAnEmptyBoxOpensAtTodayInChinese)
{
    // An English default shows that the Chinese names come from the calendar's own locale and not
    // from the machine's. The default holds for the whole process, so it is put back after the
    // checks.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    birth->showCalendar();
    QCalendarWidget* cal = birth->calendar();
    ASSERT_TRUE(cal);
    EXPECT_TRUE(birth->calendarPopup()->isVisible());
    EXPECT_EQ(cal->selectedDate(), QDate(2026, 3, 4));
    EXPECT_EQ(cal->yearShown(), 2026);
    EXPECT_EQ(cal->monthShown(), 3);
    EXPECT_EQ(cal->locale().language(), QLocale::Chinese);
    EXPECT_EQ(cal->locale().standaloneMonthName(3), u"三月"_s);
    EXPECT_EQ(cal->locale().dayName(1, QLocale::ShortFormat), u"周一"_s);
    // This is the name Qt itself gives the month button inside QCalendarWidget. Its text is what
    // the user sees, so it is checked besides the locale.
    auto* monthButton = cal->findChild<QToolButton*>(u"qt_calendar_monthbutton"_s);
    ASSERT_TRUE(monthButton);
    EXPECT_EQ(monthButton->text(), u"三月"_s);
    QLocale::setDefault(QLocale::system());

    // a picked day becomes the value, as an edit of the user; a date-time box keeps its time
    emit cal->clicked(QDate(2026, 3, 18));
    EXPECT_FALSE(birth->calendarPopup()->isVisible());
    EXPECT_EQ(birth->date(), QDate(2026, 3, 18));
    EXPECT_EQ(edits, QList<QDateTime>{at(2026, 3, 18)});
    next->setDateTime(at(2026, 5, 1, 14, 30));
    next->showCalendar();
    EXPECT_EQ(next->calendar()->selectedDate(), QDate(2026, 5, 1));
    // Only the day is replaced: 2026-05-01 14:30 becomes 2026-05-06 14:30, not midnight.
    emit next->calendar()->clicked(QDate(2026, 5, 6));
    EXPECT_EQ(next->dateTime(), at(2026, 5, 6, 14, 30));
}

// The display format drops the seconds, so reading the shown 09:15 back would give 09:15:00 and
// lose the 42 seconds. Text equal to what is already shown must therefore leave the value alone.
TEST_F(DateBoxWindow, ValuesSetByTheProgramAreNoEditsAndKeepHiddenSeconds)
{
    next->setDisplayFormat(u"yyyy-MM-dd HH:mm"_s);
    next->setDateTime(at(2026, 3, 4, 9, 15, 42));
    EXPECT_EQ(next->text(), u"2026-03-04 09:15"_s);
    qvtest::typeInto(next, u"2026-03-04 09:15"_s); // the shown text again: the value stays
    EXPECT_EQ(next->dateTime(), at(2026, 3, 4, 9, 15, 42));
    birth->setDate(QDate(2000, 1, 1));
    // An invalid date empties the box, and that too is no edit when the program does it.
    birth->setDate(QDate());
    EXPECT_TRUE(edits.isEmpty());
}

} // namespace
