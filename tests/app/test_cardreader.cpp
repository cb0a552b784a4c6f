// The member-card look-up: the burst recogniser on an injected tick, the look-up
// of a number, and a swipe into the main window.
#include "CardReader.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "MainUnit.h"
#include "TypedOpenings.h"
#include "WindowOpeners.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Action = qv::card::CardBurst::Action;

namespace {

// Feeds the keys at the given gaps (ms before each key); the actions and the buffer.
struct Fed {
    QList<Action> actions;
    QString swiped; // the buffer taken at the first Swiped
};
// Needs a gap for each key, since gaps is indexed by the key's position. The first gap is added to
// start before the first key goes in.
Fed feed(const QString& keys, const QList<quint32>& gaps, quint32 start = 5000)
{
    qv::card::CardBurst b;
    Fed r;
    quint32 t = start;
    for (int i = 0; i < keys.size(); ++i) {
        // Unsigned addition wraps: from 0xFFFFFFF0 with gaps 0, 10, 10 the third key arrives at
        // tick 4, yet the burst must hold together.
        t += gaps[i];
        const Action a = b.key(keys[i].unicode(), t);
        r.actions << a;
        // Taken at the moment of the swipe, before a later key can change the buffer.
        if (a == Action::Swiped && r.swiped.isEmpty())
            r.swiped = b.take();
    }
    return r;
}

TEST(CardBurst, ABurstEndedByEnterIsASwipeAndTypingIsNot)
{
    // The rows pin the limits from both sides. A second key after 20 ms continues the burst, but
    // after 31 ms it starts a new one, so 1234 becomes 234. Later keys may take 100 ms, while 101
    // ms before the 4 leaves only 4.
    struct Case {
        const char* what;
        QString keys;
        QList<quint32> gaps;
        QString swiped; // empty: no swipe
    } cases[] = {
        {"reader", u"88001234\r"_s, {500, 10, 10, 10, 10, 10, 10, 10, 10}, u"88001234"_s},
        {"reader, slower after the second key", u"1234\r"_s, {500, 20, 90, 100, 100}, u"1234"_s},
        {"second key too late", u"1234\r"_s, {500, 31, 10, 10, 10}, u"234"_s},
        {"typing by hand", u"1234\r"_s, {500, 150, 140, 160, 180}, {}},
        {"a pause inside starts again", u"1234\r"_s, {500, 10, 10, 101, 10}, u"4"_s},
        {"line feed ignored", u"12\n34\r"_s, {500, 10, 10, 10, 10, 10}, u"1234"_s},
        {"Chinese input clears", u"12中34\r"_s, {500, 10, 10, 10, 10, 10}, u"34"_s},
        {"tick counter wraps", u"5678\r"_s, {0, 10, 10, 10, 10}, u"5678"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // QByteArray compares the text of the name; comparing the bare pointers would not.
        const quint32 start = QByteArray(c.what) == "tick counter wraps" ? 0xFFFFFFF0u : 5000u;
        const Fed r = feed(c.keys, c.gaps, start);
        EXPECT_EQ(r.swiped, c.swiped);
        // An Enter that ends no burst must come back as Pass, as in the row typed by hand.
        EXPECT_EQ(r.actions.last() == Action::Swiped, !c.swiped.isEmpty());
        // only the final Enter is ever swallowed
        for (int i = 0; i + 1 < r.actions.size(); ++i)
            EXPECT_EQ(r.actions[i], Action::Pass) << i;
    }
}

// Gives each test a member table and a main window whose customer windows are replaced by
// recorders, so a look-up can be judged by what it asked to open and with which values.
class Card : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2025, 7, 16), QTime(9, 30)));
        // The same day as the fixed clock, so that the version reminder has nothing to say.
        qv::db::run(db(), u"update s_DBInfo set UserDefField1 = '2025-7-16'"_s);
        // Entry i of opened and entry i of args describe the same opening, so tests clear both
        // together.
        qvtest::recordCustomerOpenings(opened, args);
    }
    void TearDown() override
    {
        // The window goes before the openers and the database it works with.
        win.reset();
        qv::clearOpeners();
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // Returns the new row's id as the highest CustomId, which holds while ids rise with each
    // insert. The name is the same for all rows, so only the card number tells them apart.
    int add(const QString& no)
    {
        qv::db::run(db(), u"insert into S_CustomInfo (nodeId, CustomName, CustomNo) values (1, 'm', ?)"_s, {no});
        return qv::db::scalar(db(), u"select max(CustomId) from S_CustomInfo"_s).toInt();
    }
    TFMainFrm* open()
    {
        win = std::make_unique<TFMainFrm>();
        win->show();
        QCoreApplication::processEvents();
        return win.get();
    }
    std::unique_ptr<TFMainFrm> win;
    QStringList opened;
    QList<QVariantMap> args;
};

// One holder of a number opens that member's editor, several open the search window filled with
// the number, and none leads to a question.
TEST_F(Card, NumberIsBoundAndFindsOneManyOrNone)
{
    const int one = add(u"C001"_s);
    add(u"C002"_s);
    add(u"C002"_s);
    EXPECT_EQ(qv::card::customersWithCard(db(), u"C001"_s), QList<int>{one});
    // Two members may share a card number, and both must be returned.
    EXPECT_EQ(qv::card::customersWithCard(db(), u"C002"_s).size(), 2);
    // a quote is part of the number, never of the statement
    EXPECT_TRUE(qv::card::customersWithCard(db(), u"x' or '1'='1"_s).isEmpty());

    open();
    TCardReader* r = win->cardReader();
    r->LookupCardNo(u"C001"_s);
    r->LookupCardNo(u"C002"_s);
    ASSERT_EQ(opened, (QStringList{u"TFEditPerson"_s, u"TFSearchPerson"_s}));
    EXPECT_EQ(args[0].value(u"customId"_s).toInt(), one);
    EXPECT_EQ(args[0].value(u"caption"_s).toString(), u"编辑客户资料"_s);
    EXPECT_EQ(args[1].value(u"E_CustomNo"_s).toString(), u"C002"_s);

    // not on file: the question, No does nothing, Yes opens a new member
    opened.clear();
    args.clear();
    // The answers are used in order: No for the first look-up of C9'9, Yes for the second.
    boxes->answer(qv::MbResult::No);
    boxes->answer(qv::MbResult::Yes);
    r->LookupCardNo(u"C9'9"_s);
    EXPECT_TRUE(opened.isEmpty());
    r->LookupCardNo(u"C9'9"_s);
    EXPECT_EQ(boxes->texts(), QStringList(2, u"卡号：C9'9不存在。\n\r\n\r添加该卡号到新记录吗？"_s));
    EXPECT_EQ(boxes->calls()[0].caption, u"提示"_s);
    ASSERT_EQ(opened, QStringList{u"TFEditPerson"_s});
    EXPECT_EQ(args[0].value(u"CustomNo"_s).toString(), u"C9'9"_s);
    EXPECT_EQ(args[0].value(u"caption"_s).toString(), u"添加客户"_s);
    EXPECT_EQ(args[0].value(u"page"_s).toInt(), 4);
    // An empty number asks nothing and opens nothing; the one entry is still that of the Yes
    // above.
    r->LookupCardNo(QString());
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(Card, SwipeIntoTheWindowOpensTheMemberAndTypingDoesNot)
{
    const int id = add(u"6688"_s);
    open();
    quint32 now = 100000;
    // The reader takes its time from now, so the gaps are exact however slowly the test runs.
    win->cardReader()->setTick([&now] { return now; });
    QLineEdit* box = qvtest::child<QLineEdit>(win.get(), "edtPY");
    // The gap is added before each key, the first included. After a further 1000 ms the first key
    // therefore cannot join an earlier burst.
    auto type = [&](const QString& keys, quint32 gap) {
        for (QChar c : keys) {
            now += gap;
            if (c == u'\r')
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::keyClick(box, c.toLatin1());
        }
        QCoreApplication::processEvents();
    };
    // by hand: nothing
    type(u"6688\r"_s, 120);
    EXPECT_TRUE(opened.isEmpty());
    // one fast character and Enter is dropped without a box
    now += 1000;
    // The recogniser does report a burst of one character as swiped, as the row that yields 4
    // shows, so the number is dropped after that step.
    type(u"7\r"_s, 5);
    EXPECT_TRUE(opened.isEmpty());
    // Emptied so that the digits checked at the end can only come from the reader's burst.
    box->clear();
    // a reader: the member opens; the digits also reached the box
    now += 1000;
    type(u"6688\r"_s, 8);
    ASSERT_EQ(opened, QStringList{u"TFEditPerson"_s});
    EXPECT_EQ(args[0].value(u"customId"_s).toInt(), id);
    EXPECT_TRUE(box->text().endsWith(u"6688"_s));
}

TEST_F(Card, DialogHandsItsNumberToTheLookUp)
{
    const int id = add(u"A7"_s);
    open();
    // Queued before InputCardNo, which does not return until the dialog closes; the timer fires
    // inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TFInputCardSN*>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), u"输入会员卡号"_s);
        qvtest::child<QLineEdit>(d, "edtCardSN")->setText(u"A7"_s);
        QTest::keyClick(qvtest::child<QLineEdit>(d, "edtCardSN"), Qt::Key_Return); // Enter presses 确定
    });
    win->cardReader()->InputCardNo();
    // No events are processed in between, so the look-up must have been made before InputCardNo
    // returned.
    EXPECT_EQ(win->cardReader()->GCARDSN, u"A7"_s);
    ASSERT_EQ(opened, QStringList{u"TFEditPerson"_s});
    EXPECT_EQ(args[0].value(u"customId"_s).toInt(), id);
}

} // namespace
