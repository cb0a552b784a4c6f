// The contact-record editor driven offscreen on a fixture database: a new record
// with its serial and reminder, an existing one edited, the quick buttons and the
// interval bar, the warnings, the refusals, a failed save and the close question.
#include "Clock.h"
#include "ContactRecords.h"
#include "DatabaseTest.h"
#include "DateBox.h"
#include "Db.h"
#include "EditHis.h"
#include "ListFile.h"
#include "MySch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Drives TFEditHis, and in one test TFSetupHis, without a user: the helpers open the editor on a
// new or a stored record, the tests fill child widgets found by object name and save, and SQL then
// reads S_CustomHistory and Events back. Message boxes are scripted through boxes, which must be
// told of a box before the call that raises it, because the box opens inside that call. The clock
// stands at 2024-03-01 10:00, so proposed dates do not depend on the day of the run. A closed
// editor is deleted later, not at once, which is why the tests ask closed().
class EditHisWindow : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
        dm->SetLogUserName(u"张三"_s);
        run(u"insert into S_ClassType (ClassId, nodeName) values (2, '老客户')"_s);
        // nodeId 2 points at the class row inserted above; that link is what lets the editor show
        // 老客户 for this customer.
        run(u"insert into S_CustomInfo (CustomId, nodeId, CustomName, CustomCompany) values "
            u"(7, 2, '王芳', '远山贸易')"_s);
        // Both callbacks are stubbed before TFMySch is built: the first answers false, the second
        // does nothing. The hook is static, so it outlives this fixture unless TearDown puts the
        // default back.
        TFMySch::setNoticeHook({[] { return false; }, [](const QList<QStringList>&, bool) {}});
        sch = new TFMySch;
    }
    void TearDown() override
    {
        // A window that has already deleted itself leaves the QPointer null, and deleting null
        // does nothing, so tests that close the editor and tests that leave it open can share this
        // line.
        delete w.data();
        delete sch.data();
        TFMySch::setNoticeHook(TFMySch::defaultNoticeHook());
        qv::Clock::reset();
        DatabaseTest::TearDown();
    }
    void run(const QString& sql, const QVariantList& p = {}) { qv::db::run(dm->ADOConn(), sql, p); }
    QVariant one(const QString& sql, const QVariantList& p = {}) { return qv::db::scalar(dm->ADOConn(), sql, p); }
    // Counts the events marked '1' in UserField0, the mark that events of contact records carry;
    // UserField1 holds the record's CHistoryID as text.
    int contactEvents() { return one(u"select count(*) from Events where UserField0 = '1'"_s).toInt(); }
    // The customer is set before BB_appendClick starts the new record. With customId -1 a message
    // already appears while the window opens, so such a test has to expect a box before calling
    // this.
    void openNew(int customId = 7)
    {
        w = new TFEditHis;
        w->setCustomId(customId);
        w->BB_appendClick();
        w->show();
    }
    // ASSERT_TRUE needs a function returning void. When it fails it leaves this helper only, and
    // the calling test runs on.
    void openExisting(qint64 id)
    {
        w = new TFEditHis;
        ASSERT_TRUE(w->EditState(id));
        w->show();
    }
    // Types a next-contact date as the user does.
    void typeNext(const QString& text)
    {
        qvtest::typeInto(qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next"), text);
    }
    // Writes a PNG of the window when the environment variable names a directory; otherwise it has
    // no effect, so a normal run leaves no pictures behind.
    void shot(const char* name)
    {
        const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name) + u".png"_s);
    }
    // deleteLater() takes effect when the event loop handles the DeferredDelete event, and no loop
    // runs between the steps of a test. Sending those events here carries out the pending
    // deletions, after which w is null if the window had closed. Anything wanted from the window,
    // such as result(), must be read before this call.
    bool closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w.isNull();
    }

    // Turns null by itself when the window is destroyed; closed() and TearDown both depend on
    // that.
    QPointer<TFEditHis> w;
    QPointer<TFMySch> sch;
};

TEST_F(EditHisWindow, ANewRecordIsProposedAndSavedWithItsReminder)
{
    // The subjects are written before the window opens and in an order other than the expected
    // one, so the check further down really tests the sorting.
    ASSERT_TRUE(qv::saveListFile(path(u"HisSubject.ini"_s), {u"电话回访"_s, u"上门拜访"_s, u"报价"_s}));
    // Sets the highest serial in use: 0000041 plus one gives the proposed 0000042, still padded to
    // seven digits.
    run(u"insert into S_CustomHistory (CustomId, recNo) values (7, '0000041')"_s);
    openNew();
    EXPECT_EQ(w->windowTitle(), u"编辑客户交流记录"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_recNo")->text(), u"0000042"_s);
    EXPECT_TRUE(qvtest::child<QLineEdit>(w, "DBE_recNo")->isReadOnly());
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBCB_customId")->text(), u"王芳"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtCompany")->text(), u"远山贸易"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "edtNodeName")->text(), u"老客户"_s);
    EXPECT_EQ(qvtest::child<QLineEdit>(w, "DBE_whoDO")->text(), u"张三"_s);
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "DBE_recTime")->date(), QDate(2024, 3, 1));
    EXPECT_TRUE(qvtest::child<QCheckBox>(w, "DBCB_isDone")->isChecked());
    EXPECT_TRUE(qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->text().isEmpty());
    // the pick list is sorted as the Chinese locale sorts (pinyin); the upload waits for the phone link
    QStringList items;
    for (int i = 0; i < qvtest::child<QComboBox>(w, "cbbSubject")->count(); ++i)
        items << qvtest::child<QComboBox>(w, "cbbSubject")->itemText(i);
    // In pinyin these begin with bao, dian and shang. Sorting by code point would put 上门拜访 first,
    // since 上 is U+4E0A.
    EXPECT_EQ(items, (QStringList{u"报价"_s, u"电话回访"_s, u"上门拜访"_s}));
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkUpload")->isEnabled());
    EXPECT_FALSE(qvtest::child<QCheckBox>(w, "chkUpload")->isChecked());
    EXPECT_FALSE(qvtest::child<QLabel>(w, "lblNotice1")->isVisible());

    qvtest::child<QComboBox>(w, "cbbSubject")->setEditText(u"报价"_s);
    qvtest::child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(u"客户要求周五前报价"_s);
    typeNext(u"2024-03-05"_s); // no time: 09:00
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->text(), u"2024-03-05 09:00:00"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblRemind")->text(), u"系统将于2024-03-05 09:00:00到期提醒"_s);
    // Days from the record's date to the next contact: 1 March to 5 March is 4.
    EXPECT_EQ(qvtest::child<QProgressBar>(w, "pbInterval")->value(), 4);
    EXPECT_EQ(qvtest::child<QProgressBar>(w, "pbInterval")->maximum(), 365);
    qvtest::child<QComboBox>(w, "cbbNext")->setEditText(u"送报价单"_s);
    shot("edithis");

    boxes->expect(); // 保存完成。
    w->BB_saveClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成。"_s});
    // Read before closed(), which destroys the window and leaves w null.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(closed());
    // In SQL, joining with || gives NULL as soon as one part is NULL, so this one comparison also
    // shows that the five columns are filled.
    EXPECT_EQ(one(u"select recNo || '|' || whoDo || '|' || recSubject || '|' || recContent || '|' || nextTime "
                  u"from S_CustomHistory where CustomId = 7 and recNo <> '0000041'"_s)
                  .toString(),
              u"0000042|张三|报价|客户要求周五前报价|2024-03-05 09:00:00"_s);
    // The event's description starts with company and customer name, its notes are the text of
    // cbbNext, and it starts at the next-contact time.
    EXPECT_EQ(one(u"select Description || '|' || Notes || '|' || StartTime from Events where UserField0 = '1'"_s).toString(),
              u"远山贸易王芳：提醒您联系|送报价单|2024-03-05 09:00:00"_s);
    // Saving also stamps the customer. The record's date and the fixed today are the same day
    // here, so the value does not tell which of the two is used.
    EXPECT_EQ(one(u"select LastTraceDate from S_CustomInfo where CustomId = 7"_s).toString(), u"2024-03-01 00:00:00"_s);
}

// A stored record with a reminder is edited twice. The first edit moves the reminder and the event
// count must stay at 1, which shows a replacement and not an addition; the second clears the date
// and the count must fall to 0.
TEST_F(EditHisWindow, EditingReplacesTheReminderAndClearingRemovesIt)
{
    qv::history::ContactRecord r;
    r.CustomId = 7;
    r.recTime = QDate(2024, 1, 31);
    r.nextTime = QDateTime(QDate(2024, 2, 7), QTime(9, 0));
    qv::history::SaveRequest req;
    req.isNew = req.reminderChanged = true;
    req.shownName = u"王芳"_s;
    req.today = QDate(2024, 1, 31);
    // Saving through the same function that stores records creates the event too, and leaves the
    // new id in r.CHistoryID, which the rest of the test uses.
    qv::history::saveContactRecord(dm->ADOConn(), r, req);
    ASSERT_EQ(contactEvents(), 1);

    openExisting(r.CHistoryID);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblRemind")->text(), u"系统将于2024-02-07 09:00:00到期提醒"_s);
    EXPECT_TRUE(qvtest::child<QRadioButton>(w, "rb2")->isChecked()); // 7天
    // The bar counts from the record's date and not from today: 31 January to 7 February is 7,
    // although the clock stands at 1 March.
    EXPECT_EQ(qvtest::child<QProgressBar>(w, "pbInterval")->value(), 7);
    // Filling the boxes from the stored row must not count as an edit, or closing an untouched
    // record would raise the question about unsaved changes.
    EXPECT_FALSE(w->isModified());

    // "1月" on a record of 31 January of a leap year: 1 March
    qvtest::child<QRadioButton>(w, "rb4")->click();
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->text(), u"2024-03-01 09:00:00"_s);
    EXPECT_TRUE(qvtest::child<QRadioButton>(w, "rb4")->isChecked());
    EXPECT_FALSE(qvtest::child<QRadioButton>(w, "rb2")->isChecked());
    // The button stands for 30 days: 29 days after 31 January 2024 is 29 February, and one more is
    // 1 March. Adding a calendar month with QDate::addMonths would stop at 29 February.
    EXPECT_EQ(qvtest::child<QProgressBar>(w, "pbInterval")->value(), 30);
    boxes->expect();
    w->BB_saveClick();
    EXPECT_TRUE(closed());
    EXPECT_EQ(contactEvents(), 1);
    // UserField1 is text, so the id is bound as a string.
    EXPECT_EQ(one(u"select StartTime from Events where UserField0 = '1' and UserField1 = ?"_s,
                  {QString::number(r.CHistoryID)})
                  .toString(),
              u"2024-03-01 09:00:00"_s);

    openExisting(r.CHistoryID);
    typeNext(QString());
    EXPECT_TRUE(qvtest::child<QLabel>(w, "lblRemind")->text().isEmpty());
    boxes->expect();
    w->BB_saveClick();
    EXPECT_TRUE(closed());
    EXPECT_EQ(contactEvents(), 0);
    // A cleared date is stored as NULL and not as some default time.
    EXPECT_TRUE(one(u"select nextTime from S_CustomHistory where CHistoryID = ?"_s, {r.CHistoryID}).isNull());
}

TEST_F(EditHisWindow, CrowdedDayAndWeekendWarningsDoNotBlock)
{
    // Allows 2 reminders a day and asks for a warning on Saturdays but not on Sundays; 2024-03-09
    // is a Saturday. The file is in place before the editor opens.
    writeFile(u"hissetup.ini"_s, QByteArray("[HISSETUP]\r\nNUM=2\r\nSAT=1\r\nSUN=0\r\n"));
    run(u"insert into S_CustomHistory (CustomId, recNo, nextTime) values (7, '0000001', '2024-03-09 09:00:00'), "
        u"(7, '0000002', '2024-03-09 15:00:00')"_s);
    openNew();
    // Both boxes come from entering the date, before any save: first the crowded day, then the
    // weekend. Two stored reminders against a limit of 2 are enough, so the warning starts when
    // the limit is reached. Their hours differ, as the count goes by day.
    boxes->expect(2);
    typeNext(u"2024-03-09 10:30"_s);
    EXPECT_EQ(boxes->texts(), (QStringList{u"2024-03-09已经有提醒2条，超过了您设置的数量： 2"_s, u"2024-03-09是星期六。"_s}));
    for (const auto& c : boxes->calls())
        EXPECT_EQ(c.caption, u"提示"_s);
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->text(), u"2024-03-09 10:30:00"_s);
}

TEST_F(EditHisWindow, AFailedSaveKeepsTheWindowAndCanBeRepeated)
{
    openNew();
    typeNext(u"2024-03-05 14:00"_s);
    // raise(abort) makes the insert fail with an error, which stands in for a store that cannot be
    // written. Updates and other tables are not affected.
    run(u"create trigger refuse before insert on S_CustomHistory begin select raise(abort, 'disk full'); end"_s);
    boxes->expect();
    w->BB_saveClick();
    // The user sees a fixed text; the database's own reason, 'disk full', is not part of it.
    ASSERT_EQ(boxes->texts(), QStringList{u"无法保存客户交流记录。\n\r\n\r保存出错。"_s});
    // closed() has just run the pending deletions, so a window still there was not scheduled to
    // go.
    EXPECT_FALSE(closed());
    EXPECT_TRUE(w->isVisible());
    // No event may be left pointing at a record that was not stored.
    EXPECT_EQ(contactEvents(), 0);
    run(u"drop trigger refuse"_s);
    // Drops the first message, so the comparison below sees the one from the second save.
    boxes->clear();
    boxes->expect();
    w->BB_saveClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成。"_s});
    EXPECT_TRUE(closed());
    // One row after two attempts: the refused save left nothing behind and the repeated one
    // inserted once.
    EXPECT_EQ(one(u"select count(*) from S_CustomHistory"_s).toInt(), 1);
    EXPECT_EQ(contactEvents(), 1);
}

// What the user types into the record's text boxes stops at their columns' lengths and
// loses its control characters; the save stores what the boxes show.
TEST_F(EditHisWindow, TextBoxesAreHeldToTheirColumns)
{
    openNew();
    // Pairs a box with the column its text is stored in and the length allowed there. combo says
    // that the line edit sits inside a QComboBox and has to be fetched from it.
    const struct {
        const char* box;
        bool combo;
        const char* column;
        int limit;
    } held[] = {{"DBE_whoDO", false, "whoDo", 50},
                {"cbbSubject", true, "recSubject", 255},
                {"cbbHowDo", true, "howDo", 255},
                {"cbbNext", true, "NextContent", 255}};
    for (const auto& h : held) {
        SCOPED_TRACE(h.box);
        QLineEdit* e = h.combo ? qvtest::child<QComboBox>(w, h.box)->lineEdit() : qvtest::child<QLineEdit>(w, h.box);
        ASSERT_TRUE(e);
        e->setFocus();
        // DBE_whoDO already holds the proposed 张三. Without the selection the new text would be
        // added to it and the expected length would be wrong.
        e->selectAll();
        QInputMethodEvent commit;
        // With limit 50 this commits 53 characters: three, one of them a NUL, then 50 times 长.
        // Dropping the NUL leaves 52 and cutting leaves 记录 and 48 times 长. Cutting before dropping
        // would leave 49 characters, so the expected text also fixes the order of the two steps.
        commit.setCommitString(u"记\u0000录"_s + QString(h.limit, u'长'));
        QApplication::sendEvent(e, &commit);
        EXPECT_EQ(e->text(), u"记录"_s + QString(h.limit - 2, u'长'));
    }
    // The messages of this save are not what is tested, so they are let through unnamed;
    // expectAny(false) ends that once the save is done.
    boxes->expectAny();
    w->BB_saveClick();
    boxes->expectAny(false);
    for (const auto& h : held)
        EXPECT_EQ(one(u"select "_s + QLatin1StringView(h.column) + u" from S_CustomHistory where CustomId = 7"_s).toString(),
                  u"记录"_s + QString(h.limit - 2, u'长'))
            << h.column;
}

TEST_F(EditHisWindow, CloseAndAppendGuardUnsavedChanges)
{
    run(u"insert into S_CustomHistory (CHistoryID, CustomId, recNo, recSubject) values (5, 7, '0000001', '旧')"_s);
    openExisting(5);
    // untouched: closes without a question
    w->bb_exitClick();
    EXPECT_TRUE(closed());

    openExisting(5);
    qvtest::child<QComboBox>(w, "cbbSubject")->setEditText(u"新"_s);
    boxes->expect();
    w->BB_appendClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"交流记录已修改，请保存！"_s});
    // The refused append leaves the editor on record 5 with the typed text; it does not switch to
    // a new record.
    EXPECT_FALSE(w->isNewRecord());
    boxes->clear();
    boxes->answer(qv::MbResult::No);
    w->bb_exitClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"交流记录已修改，不保存退出吗？"_s});
    EXPECT_FALSE(closed());
    boxes->answer(qv::MbResult::Yes);
    // Qt also calls reject() when Escape is pressed, so this is the way out without the button.
    // With the answer Yes it closes as Rejected and the edit is dropped.
    w->reject();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_TRUE(closed());
    EXPECT_EQ(one(u"select recSubject from S_CustomHistory where CHistoryID = 5"_s).toString(), u"旧"_s);
}

TEST_F(EditHisWindow, ARecordWithoutCustomerIsStoredWithItsNotices)
{
    // This box is raised while openNew runs, so it has to be expected first.
    boxes->expect();
    openNew(-1);
    EXPECT_EQ(boxes->texts(), QStringList{u"请重新选择客户，请检查！"_s});
    boxes->clear();
    // One save raises three messages in this order. The row is stored all the same, under CustomId
    // -1, and the window closes.
    boxes->expect(3);
    w->BB_saveClick();
    EXPECT_EQ(boxes->texts(),
              (QStringList{u"没有保存上，请检查！"_s, u"保存完成。"_s, u"保存后客户姓名丢失，请检查！"_s}));
    EXPECT_TRUE(closed());
    EXPECT_EQ(one(u"select CustomId from S_CustomHistory"_s).toInt(), -1);
}

TEST_F(EditHisWindow, WarningRulesAreEditedInTheirDialog)
{
    TFSetupHis d;
    EXPECT_EQ(d.windowTitle(), u"跟踪提醒设置"_s);
    qvtest::child<QSpinBox>(&d, "edt_nextnum")->setValue(4);
    qvtest::child<QCheckBox>(&d, "chk_sun")->setChecked(true);
    boxes->expect();
    d.BB_saveClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"设置完成！"_s});
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Reading the file back with the loader checks what was written and not what the widgets show.
    // The Saturday box was left alone and must come back unset.
    const auto r = qv::history::loadWarningRules(path(u"hissetup.ini"_s));
    EXPECT_EQ(r.nextNum, 4);
    EXPECT_FALSE(r.sat);
    EXPECT_TRUE(r.sun);
}

// A next-contact time that is no date: refused by name, and the stored record and its
// reminder stay as they were.
class EditHisBadNextTime : public EditHisWindow, public ::testing::WithParamInterface<const char16_t*> {};

TEST_P(EditHisBadNextTime, IsRefusedAndNothingIsSavedOrDeleted)
{
    qv::history::ContactRecord r;
    r.CustomId = 7;
    r.recTime = QDate(2024, 3, 1);
    r.nextTime = QDateTime(QDate(2024, 3, 8), QTime(9, 0));
    qv::history::SaveRequest req;
    req.isNew = req.reminderChanged = true;
    req.shownName = u"王芳"_s;
    req.today = QDate(2024, 3, 1);
    qv::history::saveContactRecord(dm->ADOConn(), r, req);
    ASSERT_EQ(contactEvents(), 1);
    openExisting(r.CHistoryID);
    // A second, valid edit goes with the bad date, so a save that stored part of the record would
    // show up in recContent.
    qvtest::child<QPlainTextEdit>(w, "DBMemo1")->setPlainText(u"改过的内容"_s);
    boxes->expect();
    // The text is put in with insert() and the save follows while the box still has the focus, so
    // the text has to be judged as part of saving.
    qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->setFocus();
    qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->selectAll();
    qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->insert(QString::fromUtf16(GetParam()));
    w->BB_saveClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"下次联系日期不是有效的日期，请重新输入。"_s});
    EXPECT_FALSE(closed());
    // The focus is in the refused box, ready for the text to be corrected.
    EXPECT_EQ(w->focusWidget(), qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next"));
    // recContent may be NULL, which would turn the joined string into NULL, so coalesce makes it
    // empty. Nothing after the '|' means the changed memo was not stored.
    EXPECT_EQ(one(u"select nextTime || '|' || coalesce(recContent, '') from S_CustomHistory where CHistoryID = ?"_s,
                  {r.CHistoryID})
                  .toString(),
              u"2024-03-08 09:00:00|"_s);
    EXPECT_EQ(contactEvents(), 1);
}

// A day past the end of the month, a date without a year, 29 February in a common year, a time
// without a date, and a word.
INSTANTIATE_TEST_SUITE_P(Texts, EditHisBadNextTime,
                         ::testing::Values(u"2026-12-32 10:00", u"12-20 10:00", u"2027-2-29", u"10:00", u"明天"));

TEST_F(EditHisWindow, TypedDatesAreTakenAndMidnightBecomesNine)
{
    openNew();
    qvtest::typeInto(qvtest::child<qv::ui::DateBox>(w, "DBE_recTime"), u"2024-2-28"_s);
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "DBE_recTime")->date(), QDate(2024, 2, 28));
    // Midnight counts as no time given and becomes 09:00, just as a bare date does.
    typeNext(u"2024-3-6 0:00"_s);
    EXPECT_EQ(qvtest::child<qv::ui::DateBox>(w, "cxDBDE_next")->text(), u"2024-03-06 09:00:00"_s);
    EXPECT_EQ(qvtest::child<QLabel>(w, "lblRemind")->text(), u"系统将于2024-03-06 09:00:00到期提醒"_s);
    // the record date cleared: stored empty
    qvtest::typeInto(qvtest::child<qv::ui::DateBox>(w, "DBE_recTime"), QString());
    boxes->expect();
    w->BB_saveClick();
    EXPECT_EQ(boxes->texts(), QStringList{u"保存完成。"_s});
    // 'none' appears when recTime is NULL; an empty string would come out as nothing before the
    // '|'. The save goes through although the record has no date.
    EXPECT_EQ(one(u"select coalesce(recTime, 'none') || '|' || nextTime from S_CustomHistory where CustomId = 7"_s)
                  .toString(),
              u"none|2024-03-06 09:00:00"_s);
}

} // namespace
