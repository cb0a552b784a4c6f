// The three dialers (the dialing window, the single-number dialer, the batch dialer)
// against the device window and the modem simulator, with the modem's answers coming
// in every order: an answer to an earlier question about the calls held back and let
// out before, between or after the next call's own answers, listing the old call and
// a waiting call; a dial's end (BUSY, NO CARRIER, NO ANSWER, ERROR) in place of its OK,
// after it, or while the next question is out. Each call the modem made gets one
// record, filed with its own number, direction, start and talk time, and nothing else
// is filed.
#include "AutoDial.h"
#include "CallRecording.h"
#include "CallerIdLibrary.h"
#include "DatabaseTest.h"
#include "DialUp.h"
#include "FakeCapture.h"
#include "FilingRules.h"
#include "ModemSim.h"
#include "NoCallerIdLibrary.h"
#include "OnlyDial.h"
#include "PhoneUdpLink.h"
#include "Recorder.h"
#include "SmsState.h"
#include "TelephonyOpeners.h"

#include "Clock.h"
#include "Db.h"
#include "Openings.h"
#include "WindowOpeners.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>

using namespace Qt::StringLiterals;
using qvtest::child;
using qvtest::pumpUntil;

namespace {

const QDateTime kFirstDial(QDate(2024, 3, 5), QTime(10, 0, 0));
const QDateTime kNextDial = kFirstDial.addSecs(60);

// a wait for what the simulator does at once: long for a loaded machine, short for a
// table whose failing rows each wait for it
constexpr int kWait = 30000;

const QString kFirstNumber = u"13800138000"_s;
const QString kOtherNumber = u"13912345678"_s;
const QByteArray kWaitingCaller = "13700000009";

enum class Dialer { Window, SingleNumber, Batch };

const char* dialerName(Dialer d)
{
    switch (d) {
    case Dialer::Window:
        return "the dialing window";
    case Dialer::SingleNumber:
        return "the single-number dialer";
    case Dialer::Batch:
        return "the batch dialer";
    }
    return "";
}

// One stored call: the number, the direction, the start and the talk time in seconds.
struct FiledCall {
    QString number;
    QString direction;
    QDateTime start;
    qint64 seconds = 0;
};

class ModemAnswerOrder : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        ASSERT_TRUE(modem.start());
        writeFile(u"ComPorts.ini"_s, "[Ports]\r\nCOM7=" + modem.devicePath().toLocal8Bit() + "\r\n");
        qv::setCallerIdLibraryMaker([] { return std::make_unique<qvtest::NoCallerIdLibrary>(1); });
        TFSmsState::setLocalAddressLister([] { return QStringList{u"127.0.0.1"_s}; });
        TFSmsState::setDefaultTimeScale(0.02, 2.0);
        script = std::make_shared<qvtest::FakeCaptureScript>();
        qv::tel::setDefaultCaptureDevice(qvtest::fakeCaptureDevice(script));
        TFDialUp::setPause([](int) { QCoreApplication::processEvents(); });
        qv::tel::registerTelephonyOpeners();
        qv::db::run(dm->ADOConn(), u"insert into S_ClassType (prentId, nodeName) values (0, '已拨打')"_s);
        node = qv::db::scalar(dm->ADOConn(), u"select max(ClassId) from S_ClassType"_s).toInt();
        ASSERT_TRUE(qv::tel::writeFilingSetup(qv::tel::filingSetupFile(), {{node, {}}}, 6));
        for (const char* column : {"Comport = 'COM7'", "ComRate = 115200", "userDefField2 = '常规'"})
            qv::db::run(dm->ADOConn(), u"update S_ComSetup set "_s + QString::fromUtf8(column));
        ASSERT_TRUE(dm->SelectComSetup());
    }
    void TearDown() override
    {
        closeDialer();
        sms.reset();
        qv::clearOpeners();
        TFDialUp::setPause(nullptr);
        qv::tel::setDefaultCaptureDevice(qv::tel::systemCaptureDevice());
        qv::setCallerIdLibraryMaker(nullptr);
        TFSmsState::setLocalAddressLister(nullptr);
        TFSmsState::setDefaultTimeScale(1.0, 1.0);
        modem.stop();
        DatabaseTest::TearDown();
    }

    // A fresh start for a row: no calls, no customers, the modem as it comes, the
    // device window brought up anew.
    void freshRow()
    {
        closeDialer();
        sms.reset();
        qv::db::run(dm->ADOConn(), u"delete from s_telRecord"_s);
        qv::db::run(dm->ADOConn(), u"delete from S_CustomInfo"_s);
        modem.setBehaviour({});
        modem.setWaitingCall({});
        modem.forgetHeldAnswers();
        modem.hangUpCall();
        modem.clearRecords();
        qv::Clock::setFixed(kFirstDial);
        sms = std::make_unique<TFSmsState>();
        sms->PhoneLink->setBindAddress(QHostAddress(QHostAddress::LocalHost));
        sms->PhoneLink->setServicePort(0);
        sms->PhoneLink->setLocalAddressSource([] { return QList<QHostAddress>{}; });
        while (sms->bringUpRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::processEvents();
        ASSERT_TRUE(sms->getMobileLinked())
            << child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText().toStdString();
        modem.clearRecords();
    }
    qint64 addCustomer(const QString& number)
    {
        static int n = 0;
        return qv::db::run(dm->ADOConn(),
                           u"insert into S_CustomInfo (nodeId, CustomName, mobileNo) values (?, ?, ?)"_s,
                           {node, u"客户%1"_s.arg(++n), number})
            .lastInsertId()
            .toLongLong();
    }
    // The dialer that will dial the numbers in this order (the batch dialer's run
    // starts; the others open on the first number).
    void openDialer(Dialer d, const QStringList& numbers)
    {
        kind = d;
        queue = numbers;
        if (d == Dialer::Batch) {
            qv::OpenAutoDial o;
            for (const QString& number : numbers)
                o.rows.append({.mobileNo = number, .customName = u"客户"_s, .customId = int(addCustomer(number))});
            batch = qobject_cast<TFAutoDial*>(qv::openWindow(o).data());
            window = batch;
            ASSERT_TRUE(batch);
            button("BB_start")->click();
        } else {
            for (const QString& number : numbers)
                if (!qv::db::scalar(dm->ADOConn(), u"select count(*) from S_CustomInfo where mobileNo = ?"_s, {number})
                         .toInt())
                    addCustomer(number);
        }
    }
    // Dials the next number of the queue, as the user or the run does.
    void dialNext()
    {
        const QString number = queue.takeFirst();
        switch (kind) {
        case Dialer::Window: {
            // the next number typed into the window's mobile field
            if (qobject_cast<TFDialUp*>(window.data())) {
                child<QLineEdit>(window, "E_mobileDial")->setText(number);
                button("BB_mobileDial")->click();
                break;
            }
            auto* dial = new TFDialUp;
            dial->recorder()->setPollInterval(2);
            const qint64 id =
                qv::db::scalar(dm->ADOConn(), u"select CustomId from S_CustomInfo where mobileNo = ?"_s, {number})
                    .toLongLong();
            dial->setTelNo(u"客户"_s, {}, {}, {}, QString::number(id), {}, number, {}, {});
            window = dial;
            button("BB_mobileDial")->click();
            break;
        }
        case Dialer::SingleNumber: {
            auto* only = qobject_cast<TFOnlyDial*>(window.data());
            if (!only) {
                only = new TFOnlyDial;
                window = only;
            }
            only->setNoInfo(u"手机"_s, {}, number);
            button("BB_mobileDial")->click();
            break;
        }
        case Dialer::Batch:
            ASSERT_TRUE(batch->dialTimer()->isActive()) << memo().toStdString();
            batch->tmrDialTimer();
            break;
        }
    }
    void hangUp()
    {
        ASSERT_TRUE(button("BB_hangUp")->isEnabled()) << "the call looks over: " << memo().toStdString();
        button("BB_hangUp")->click();
    }
    void closeDialer()
    {
        if (window) {
            child<QPushButton>(window, "BB_hangUp")->setEnabled(false);
            delete window.data();
        }
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(window, name); }
    QString memo() const { return window ? child<QPlainTextEdit>(window, "M_state")->toPlainText() : QString(); }
    int memoCount(const QString& line) const { return int(memo().split(u'\n').count(line)); }
    bool modemGot(const QByteArray& command)
    {
        return pumpUntil([&] { return modem.commands().contains(command); }, kWait);
    }
    // The program's clock moved on by ms as a talk goes on with a working modem: in steps
    // shorter than its silent limit, each once the modem has answered what was asked.
    bool talkFor(qint64 ms)
    {
        const qint64 step = std::max(1, sms->mobile()->silentLimit() / 2);
        while (ms > 0) {
            if (!pumpUntil([&] { return sms->mobile()->commandInFlight().isEmpty(); }, kWait))
                return false;
            const qint64 n = std::min(ms, step);
            qv::Clock::advance(n);
            ms -= n;
        }
        return true;
    }
    qsizetype asked() const { return modem.answered().count("AT+CLCC"); }
    // Waits until the modem answered n more questions about the calls.
    bool askedMore(qsizetype n)
    {
        const qsizetype from = asked();
        return pumpUntil([&] { return asked() >= from + n; }, kWait);
    }
    // How the dialer writes a talk time.
    QString talkText(qint64 seconds) const
    {
        return kind == Dialer::Window ? qv::tel::elapsedText(seconds)
                                      : qv::tel::elapsedText(seconds, qv::tel::regionalLongTimeFormat());
    }
    // Every stored call, oldest first, against the calls the modem made.
    // With a direction, the stored calls of that direction only.
    void expectFiled(const QList<FiledCall>& calls, const QString& direction = {})
    {
        QSqlQuery q = direction.isEmpty()
                          ? qv::db::run(dm->ADOConn(), u"select userDefField1, userDefField2, UserDefField10, "
                                                       u"RecordTime from s_telRecord order by TelRecordID"_s)
                          : qv::db::run(dm->ADOConn(),
                                        u"select userDefField1, userDefField2, UserDefField10, RecordTime "
                                        u"from s_telRecord where userDefField2 = ? order by TelRecordID"_s,
                                        {direction});
        QStringList got, want;
        while (q.next())
            got << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                               q.value(3).toString()}
                       .join(u" | "_s);
        for (const FiledCall& c : calls)
            want << QStringList{c.number, c.direction, qv::db::toDbText(c.start), talkText(c.seconds)}.join(u" | "_s);
        EXPECT_EQ(got.join(u'\n').toStdString(), want.join(u'\n').toStdString()) << memo().toStdString();
    }

    qvsim::ModemSimulator modem;
    std::unique_ptr<TFSmsState> sms;
    std::shared_ptr<qvtest::FakeCaptureScript> script;
    QPointer<QWidget> window;
    QPointer<TFAutoDial> batch;
    Dialer kind = Dialer::Window;
    QStringList queue;
    QStringList popped; // the numbers whose editor a call popped up
    int node = 0;
};

const Dialer kDialers[] = {Dialer::Window, Dialer::SingleNumber, Dialer::Batch};

} // namespace

// The first call is answered, the modem holds its answer to a question about it (the
// call answered, and a call waiting), the user hangs up and the next number is dialed.
// The modem answers in order: the hang-up's OK waits behind the held answer, which comes
// after the hang-up or once the next dial was clicked; that dial waits for both, as no
// command goes out before the one in flight is over. The next call only rings and is
// hung up: it is filed without talk time, nothing pops up, and no incoming call is filed.
TEST_F(ModemAnswerOrder, HeldAnswerAboutAnOldCallIsNeverTheNextCalls)
{
    enum Release {
        AfterTheHangUp,        // before the next dial, while nothing is asked
        WhileTheNextDialWaits, // once the next dial was clicked
    };
    const struct {
        const char* name;
        Release release;
        bool sameNumber;
    } rows[] = {
        {"after the hang-up, another number", AfterTheHangUp, false},
        {"after the hang-up, the same number", AfterTheHangUp, true},
        {"while the next dial waits, another number", WhileTheNextDialWaits, false},
        {"while the next dial waits, the same number", WhileTheNextDialWaits, true},
    };
    for (const Dialer d : kDialers) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(dialerName(d)) + ", the held answer comes " + r.name);
            // a failed assertion ends its row only
            [&] {
            freshRow();
            const QString next = r.sameNumber ? kFirstNumber : kOtherNumber;
            openDialer(d, {kFirstNumber, next});
            // the first call: dialed, listed ringing, answered 6 s later
            dialNext();
            ASSERT_TRUE(modemGot("ATDT" + kFirstNumber.toLatin1() + ';')) << memo().toStdString();
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }, kWait)) << memo().toStdString();
            qv::Clock::advance(6000);
            modem.answerDialedCall();
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallConnected(); }, kWait)) << memo().toStdString();
            qvtest::pumpEvents();
            // a call waits; the answer that lists both is held
            modem.setWaitingCall(kWaitingCaller);
            modem.holdNextListAnswer();
            ASSERT_TRUE(pumpUntil([&] { return modem.answerHeld(); }, kWait));
            modem.setWaitingCall({});
            qv::Clock::advance(20000);
            hangUp();
            // filed at the hang-up: the device's own word of the end, later, changes nothing
            qv::Clock::advance(5000);
            // the hang-up goes out at once, behind the question; its OK comes after the answer
            ASSERT_TRUE(modemGot("ATH0"));
            EXPECT_FALSE(modem.answered().contains("ATH0"));
            if (r.release == AfterTheHangUp) {
                modem.releaseHeldAnswer();
                ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }, kWait));
            }
            // the call over for the device window too (the single-number dialer's, once its
            // list no longer has it), and its end told
            if (r.release == AfterTheHangUp) {
                ASSERT_TRUE(pumpUntil([&] { return sms->FDialupHandle == nullptr; }, kWait));
            }
            qvtest::pumpEvents();

            // the next call
            qv::Clock::setFixed(kNextDial);
            modem.clearRecords();
            bool dialedBeforeTheAnswer = false;
            if (r.release == WhileTheNextDialWaits)
                QTimer::singleShot(0, sms.get(), [&] {
                    dialedBeforeTheAnswer = modem.commands().contains("ATDT" + next.toLatin1() + ';');
                    modem.releaseHeldAnswer();
                });
            dialNext();
            ASSERT_TRUE(modemGot("ATDT" + next.toLatin1() + ';')) << memo().toStdString();
            EXPECT_FALSE(dialedBeforeTheAnswer);
            // nothing was left out of step: the dial is the first command
            EXPECT_EQ(modem.commands().mid(0, 1), (QList<QByteArray>{"ATDT" + next.toLatin1() + ';'}));
            ASSERT_TRUE(pumpUntil([&] { return !modem.answerHeld(); }, kWait));
            // asked about twice more after the old answer came: it still rings
            ASSERT_TRUE(askedMore(2));
            qvtest::pumpEvents();
            qv::Clock::advance(15000);
            hangUp();
            ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }, kWait));
            // the device window's own watch then finds the call gone and tells the dialer,
            // whose hang-up has already filed it: that late word rewrites nothing
            ASSERT_TRUE(pumpUntil([&] { return sms->FDialupHandle == nullptr; }, kWait));
            qvtest::pumpEvents();

            // the window and the batch dialer heard the first call's answer, and only that
            if (d != Dialer::SingleNumber) {
                EXPECT_EQ(memoCount(u"接通。"_s), 1) << memo().toStdString();
            }
            EXPECT_FALSE(memo().contains(u"有来电"_s)) << memo().toStdString();
            const QString out = u"手机去电"_s;
            switch (d) {
            case Dialer::Window:
                expectFiled({{kFirstNumber, out, kFirstDial, 20}, {next, out, kNextDial, 0}});
                break;
            case Dialer::SingleNumber:
                // it hears no answer: its calls are timed from the dial
                expectFiled({{kFirstNumber, out, kFirstDial, 26}, {next, out, kNextDial, 15}});
                break;
            case Dialer::Batch:
                // the talk of an answered call starts at the answer
                expectFiled({{kFirstNumber, out, kFirstDial.addSecs(6), 20}, {next, out, kNextDial, 0}});
                break;
            }
            }();
        }
    }
}

// The modem lists the dialed call as active at once, but answers the question about it
// late (later than any wait of the old kind, on the program's clock and a second of the
// wall clock, as a stalled PC does) or never. A late answer is the question's own: the
// call is heard answered and keeps its talk time, and the questions go on. An answer never
// sent, after the call was heard answered: the modem silent past the silent limit is taken
// as gone (the port reset, "USB链接已经断开！！"), and the call is filed with the talk time
// heard until then, never as not reached. Before the first dial and after the call, the
// modem tells an incoming call by itself (a list of calls with no question out): it pops
// (the batch dialer stops its run for it), and the next dial goes out at once.
TEST_F(ModemAnswerOrder, ALateOrMissingAnswerKeepsTheCall)
{
    enum Answer { Late, Never };
    const struct {
        const char* name;
        Answer answer;
    } rows[] = {
        {"an answer later than any wait", Late},
        {"an answer never sent", Never},
    };
    const QString caller = u"13700003333"_s;
    const QString out = u"手机去电"_s;
    for (const Dialer d : kDialers) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(dialerName(d)) + ", " + r.name);
            [&] {
            freshRow();
            popped.clear();
            qv::registerOpener<qv::OpenCustomerEditor>([this](QWidget*, const qv::OpenCustomerEditor& o) {
                popped << (o.incall ? o.incall->number : QString());
                return qv::OpenCustomerEditor::Result{};
            });
            addCustomer(caller);
            // short waits, as a loaded PC's are: the old question gave way after 600 ms
            sms->setTimeScale(0.02, 0.1);
            const int silent = sms->mobile()->silentLimit();
            openDialer(d, {kFirstNumber, kOtherNumber});
            const auto incomingCall = [&](int n) {
                modem.tellIncomingCall(caller.toLatin1());
                if (d == Dialer::Batch) {
                    ASSERT_TRUE(pumpUntil([&] { return memoCount(u"有来电，停止自动连续拨打。"_s) == n; }, kWait))
                        << memo().toStdString();
                    button("BB_start")->click();
                } else {
                    ASSERT_TRUE(pumpUntil([&] { return popped.size() == n; }, kWait))
                        << memo().toStdString() << "\n"
                        << child<QPlainTextEdit>(sms.get(), "M_result")->toPlainText().toStdString();
                    EXPECT_EQ(popped.constLast(), caller);
                }
                modem.hangUpCall();
            };
            // a list of calls said by the modem before any question
            incomingCall(1);

            // the called side answers at once; the first question's answer is held
            qvsim::ModemBehaviour b;
            b.dialAnsweredAtOnce = true;
            modem.setBehaviour(b);
            if (r.answer == Late)
                modem.holdNextListAnswer();
            dialNext();
            ASSERT_TRUE(modemGot("ATDT" + kFirstNumber.toLatin1() + ';')) << memo().toStdString();
            qint64 talk = 0;
            if (r.answer == Late) {
                ASSERT_TRUE(pumpUntil([&] { return modem.answerHeld(); }, kWait));
                qv::Clock::advance(2000);
                QElapsedTimer wall;
                wall.start();
                while (wall.elapsed() < 1000)
                    qvtest::pumpEvents();
                modem.releaseHeldAnswer();
                ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallConnected(); }, kWait)) << memo().toStdString();
                qvtest::pumpEvents();
                if (d != Dialer::SingleNumber) {
                    ASSERT_TRUE(pumpUntil([&] { return memoCount(u"接通。"_s) == 1; }, kWait)) << memo().toStdString();
                }
                ASSERT_TRUE(talkFor(16000));
                hangUp();
                ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }, kWait));
                talk = 16;
            } else {
                ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallConnected(); }, kWait)) << memo().toStdString();
                qvtest::pumpEvents();
                if (d != Dialer::SingleNumber) {
                    ASSERT_TRUE(pumpUntil([&] { return memoCount(u"接通。"_s) == 1; }, kWait)) << memo().toStdString();
                }
                qv::Clock::advance(2000);
                modem.neverAnswerNextList();
                ASSERT_TRUE(pumpUntil([&] { return modem.answerDropped(); }, kWait));
                qv::Clock::advance(silent + 1);
                ASSERT_TRUE(pumpUntil([&] { return !button("BB_hangUp")->isEnabled(); }, kWait))
                    << "the call still looks alive: " << memo().toStdString();
                EXPECT_TRUE(memo().contains(u"USB链接已经断开！！"_s)) << memo().toStdString();
                // brought up again
                ASSERT_TRUE(pumpUntil([&] { return !sms->bringUpRunning() && sms->getMobileLinked(); }, kWait));
                talk = 2 + silent / 1000;
            }
            EXPECT_FALSE(memo().contains(u"未接通。"_s)) << memo().toStdString();
            // the call over for the device window too (the single-number dialer's, once its
            // list no longer has it)
            ASSERT_TRUE(pumpUntil([&] { return sms->FDialupHandle == nullptr; }, kWait));
            qvtest::pumpEvents();
            // after the question that came late or never: the modem's own list pops again
            incomingCall(2);

            // the next dial goes out at once, its start stamped at the click
            qv::Clock::setFixed(kNextDial);
            modem.clearRecords();
            dialNext();
            ASSERT_TRUE(modemGot("ATDT" + kOtherNumber.toLatin1() + ';')) << memo().toStdString();
            EXPECT_EQ(modem.commands().mid(0, 1), (QList<QByteArray>{"ATDT" + kOtherNumber.toLatin1() + ';'}));
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }, kWait)) << memo().toStdString();
            hangUp();
            ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }, kWait));
            qvtest::pumpEvents();

            const qint64 connectAt = r.answer == Late ? 2 : 0;
            switch (d) {
            case Dialer::Window:
                expectFiled({{kFirstNumber, out, kFirstDial, talk}, {kOtherNumber, out, kNextDial, 0}}, out);
                break;
            case Dialer::SingleNumber:
                expectFiled({{kFirstNumber, out, kFirstDial, talk + connectAt}, {kOtherNumber, out, kNextDial, 0}},
                            out);
                break;
            case Dialer::Batch:
                expectFiled({{kFirstNumber, out, kFirstDial.addSecs(connectAt), talk}, {kOtherNumber, out, kNextDial, 0}},
                            out);
                break;
            }
            if (d != Dialer::Batch) {
                EXPECT_EQ(qv::db::scalar(dm->ADOConn(), u"select count(*) from s_telRecord where userDefField1 = ? "
                                                        u"and userDefField2 = '手机来电'"_s,
                                         {caller})
                              .toInt(),
                          2);
            }
            }();
        }
    }
}

// A talked call, hung up after 3 s; then the next number, whose dial ends with a code
// the modem says in place of the dial's OK, after it, or while a question about the
// call is out. The talked call keeps its time; the dialed one is filed once, without
// talk time unless it was answered; a dial refused with ERROR in place of its OK was
// never dialed (the batch dialer files every number it took).
TEST_F(ModemAnswerOrder, DialsEndCodeEndsOnlyThatCall)
{
    enum Moment { InPlaceOfOk, AfterOk, DuringAQuestion, AfterTheAnswer };
    const struct {
        const char* name;
        Moment moment;
        QByteArray code;
    } rows[] = {
        {"BUSY in place of OK", InPlaceOfOk, "BUSY"},
        {"NO CARRIER in place of OK", InPlaceOfOk, "NO CARRIER"},
        {"NO ANSWER in place of OK", InPlaceOfOk, "NO ANSWER"},
        {"ERROR in place of OK", InPlaceOfOk, "ERROR"},
        {"BUSY after OK", AfterOk, "BUSY"},
        {"NO CARRIER after OK", AfterOk, "NO CARRIER"},
        {"NO ANSWER after OK", AfterOk, "NO ANSWER"},
        {"ERROR after OK", AfterOk, "ERROR"},
        {"BUSY while a question is out", DuringAQuestion, "BUSY"},
        {"NO CARRIER while a question is out", DuringAQuestion, "NO CARRIER"},
        {"NO ANSWER while a question is out", DuringAQuestion, "NO ANSWER"},
        {"ERROR while a question is out", DuringAQuestion, "ERROR"},
        {"NO CARRIER after the answer", AfterTheAnswer, "NO CARRIER"},
    };
    for (const Dialer d : kDialers) {
        for (const auto& r : rows) {
            SCOPED_TRACE(std::string(dialerName(d)) + ", " + r.name);
            // a failed assertion ends its row only
            [&] {
            freshRow();
            openDialer(d, {kFirstNumber, kOtherNumber});
            // the talked call
            dialNext();
            ASSERT_TRUE(modemGot("ATDT" + kFirstNumber.toLatin1() + ';')) << memo().toStdString();
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }, kWait)) << memo().toStdString();
            qv::Clock::advance(6000);
            modem.answerDialedCall();
            ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallConnected(); }, kWait)) << memo().toStdString();
            qvtest::pumpEvents();
            qv::Clock::advance(3000);
            hangUp();
            ASSERT_TRUE(pumpUntil([&] { return modem.answered().contains("ATH0"); }, kWait));
            ASSERT_TRUE(pumpUntil([&] { return sms->FDialupHandle == nullptr; }, kWait));
            qvtest::pumpEvents();

            // the next call and its end
            qv::Clock::setFixed(kNextDial);
            modem.clearRecords();
            qvsim::ModemBehaviour b;
            if (r.moment == InPlaceOfOk)
                b.dialAnswer = r.code;
            modem.setBehaviour(b);
            dialNext();
            ASSERT_TRUE(
                pumpUntil([&] { return modem.answered().contains("ATDT" + kOtherNumber.toLatin1() + ';'); }, kWait))
                << memo().toStdString();
            qint64 talk = 0;
            if (r.moment != InPlaceOfOk) {
                ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallListed(); }, kWait)) << memo().toStdString();
                if (r.moment == AfterTheAnswer) {
                    qv::Clock::advance(6000);
                    modem.answerDialedCall();
                    ASSERT_TRUE(pumpUntil([&] { return sms->dialedCallConnected(); }, kWait)) << memo().toStdString();
                    qvtest::pumpEvents();
                    talk = d == Dialer::SingleNumber ? 17 : 11;
                }
                qv::Clock::advance(r.moment == AfterTheAnswer ? 11000 : 17000);
                if (r.moment == DuringAQuestion)
                    modem.endDialedCallDuringNextList(r.code);
                else
                    modem.endDialedCall(r.code);
            }
            const bool refused = r.moment == InPlaceOfOk && r.code == "ERROR";
            ASSERT_TRUE(pumpUntil([&] { return !button("BB_hangUp")->isEnabled(); }, kWait))
                << "the call still looks alive: " << memo().toStdString();
            qvtest::pumpEvents();
            EXPECT_EQ(sms->FDialupHandle, nullptr);

            const QString out = u"手机去电"_s;
            QList<FiledCall> filed;
            switch (d) {
            case Dialer::Window:
                filed = {{kFirstNumber, out, kFirstDial, 3}};
                break;
            case Dialer::SingleNumber:
                filed = {{kFirstNumber, out, kFirstDial, 9}};
                break;
            case Dialer::Batch:
                filed = {{kFirstNumber, out, kFirstDial.addSecs(6), 3}};
                break;
            }
            if (!refused || d == Dialer::Batch)
                filed.append({kOtherNumber, out,
                              d == Dialer::Batch && r.moment == AfterTheAnswer ? kNextDial.addSecs(6) : kNextDial,
                              talk});
            if (refused && d != Dialer::Batch) {
                EXPECT_TRUE(memo().endsWith(u"手机拨号指令错误。"_s)) << memo().toStdString();
            } else if (r.moment != AfterTheAnswer) {
                EXPECT_GE(memoCount(u"未接通。"_s), 1) << memo().toStdString();
            }
            expectFiled(filed);
            }();
        }
    }
}
