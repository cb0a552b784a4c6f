// The calendar's and the notebook's saves announce what they changed: each one's
// notice goes out at the commit with the ids it wrote, and none after a rollback.
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "NoticeLog.h"
#include "NotesRules.h"
#include "ScheduleRules.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Gives each test the base class's database with the program clock pinned to 2024-03-01 09:00, so
// results don't depend on when the tests run. reminder() builds the input of a save, and
// eventIds() reads back the ids that its notice has to name.
class HistorySaveNotices : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        qv::Clock::setFixed(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        db = dm->ADOConn();
    }
    void TearDown() override
    {
        qv::Clock::reset();
        // Qt expects no copy of a connection to be held when the connection is removed, so the
        // member lets go of its handle before the base class tears down.
        db = QSqlDatabase();
        DatabaseTest::TearDown();
    }
    // With add false the same arguments only remove the reminder of that kind and key; nothing is
    // stored in its place.
    static qv::sched::ReminderArgs reminder(const QString& kind, const QString& key, bool add = true)
    {
        qv::sched::ReminderArgs a;
        a.sFlag = kind;
        a.sKeyId = key;
        a.sDescription = u"提醒"_s;
        a.beginTime = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
        a.endTime = a.beginTime.addSecs(1800);
        a.checkboxState = add;
        return a;
    }
    // Looks events up by origin, kind in UserField0 and key in UserField1, for saves that don't
    // hand back their ids. Gives an empty list if there are none.
    QList<int> eventIds(const QString& kind, const QString& key) const
    {
        QList<int> out;
        QSqlQuery q = qv::db::run(db, u"select RecordID from Events where UserField0 = ? and UserField1 = ?"_s,
                                  {kind, key});
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
    QSqlDatabase db;
};

// The rows share one database and run in the order written, and some need what an earlier one
// stored: "deleteEvent" looks for the 1/3 reminder that "doMyEvent adds" left. Moving or dropping
// a row can break those after it.
TEST_F(HistorySaveNotices, EverySaveNoticesItsIdsAtTheCommitAndNoneOnARollback)
{
    using namespace qv::sched;
    using namespace qv::history;
    using qv::ChangeKind;
    using qv::Entity;
    const QDate today(2024, 3, 1);
    // what the rows below find stored
    const int birthday = int(doMyEvent(db, reminder(u"2"_s, u"7"_s), today));
    const int once = int(doMyEvent(db, reminder(u"4"_s, u"9"_s), today));
    // doMyEvent returns 0 when it stores no event, and the rows below would then work on an id
    // that doesn't exist.
    ASSERT_GT(birthday, 0);
    // Id 0 marks a folder not yet stored; saveFolder writes the new id back into the struct, and
    // the rows below use it.
    NotesFolder folder{0, u"客户"_s};
    saveFolder(db, folder);
    // Stays without notes, because deleteFolder refuses a folder that still has some.
    NotesFolder empty{0, u"空"_s};
    saveFolder(db, empty);
    Note note;
    note.NotesTypeId = folder.NotesTypeId;
    note.NotesSubject = u"拜访"_s;
    saveNote(db, note, std::nullopt);

    // Each row holds a label, the entity and kind of change its notice must carry, and a save that
    // returns the ids expected in that notice.
    const qvtest::NoticedSave rows[] = {
        {"insertEvent", Entity::Reminder, ChangeKind::Added,
         [](const QSqlDatabase& d) {
             Event e;
             e.StartTime = QDateTime(QDate(2024, 3, 2), QTime(8, 0));
             e.EndTime = e.StartTime.addSecs(600);
             return QList<int>{int(insertEvent(d, e))};
         }},
        {"updateEvent", Entity::Reminder, ChangeKind::Changed,
         [birthday](const QSqlDatabase& d) {
             Event e = *loadEvent(d, birthday);
             e.Description = u"改"_s;
             updateEvent(d, e);
             return QList<int>{birthday};
         }},
        {"updateEvent as loaded", Entity::Reminder, ChangeKind::Changed,
         [birthday](const QSqlDatabase& d) {
             // Hands over the event as it was loaded along with the edited one; the notice must be
             // the same as without it.
             const Event loaded = *loadEvent(d, birthday);
             Event e = loaded;
             e.Note = u"另一个备注"_s;
             updateEvent(d, e, loaded);
             return QList<int>{birthday};
         }},
        {"clearEvent", Entity::Reminder, ChangeKind::Changed,
         [once](const QSqlDatabase& d) {
             // A reminder of kind 4 doesn't repeat, so clearing turns its alarm off and keeps the
             // row: a change, not a removal.
             clearEvent(d, once);
             return QList<int>{once};
         }},
        {"snoozeEvent", Entity::Reminder, ChangeKind::Changed,
         [birthday](const QSqlDatabase& d) {
             snoozeEvent(d, birthday, QDateTime(QDate(2024, 3, 1), QTime(9, 10)));
             return QList<int>{birthday};
         }},
        {"doMyEvent adds", Entity::Reminder, ChangeKind::Added,
         [today](const QSqlDatabase& d) { return QList<int>{int(doMyEvent(d, reminder(u"1"_s, u"3"_s), today))}; }},
        {"deleteEvent", Entity::Reminder, ChangeKind::Removed,
         [this](const QSqlDatabase& d) {
             // Read before the delete, since afterwards the query would find nothing to compare
             // the notice with.
             const QList<int> ids = eventIds(u"1"_s, u"3"_s);
             EXPECT_EQ(ids.size(), 1);
             // value(0) yields 0 on an empty list, so a failed size check above doesn't turn into
             // an out-of-range access.
             deleteEvent(d, ids.value(0));
             return ids;
         }},
        {"doMyEvents removes", Entity::Reminder, ChangeKind::Removed,
         [birthday, once, today](const QSqlDatabase& d) {
             // Kind 5 with key 9 also replaces the kind 4 reminder of that key, so the ids removed
             // are both of those stored at the top. The call stores two new events as well, but
             // this row is about the removed ones.
             doMyEvents(d, {reminder(u"2"_s, u"7"_s), reminder(u"5"_s, u"9"_s)}, today);
             return QList<int>{birthday, once};
         }},
        {"doMyEvents adds", Entity::Reminder, ChangeKind::Added,
         [this, today](const QSqlDatabase& d) {
             // 2/7 is replaced once more and 1/8 is new, so the ids can only be read after the
             // save. They are joined in the order of the arguments.
             doMyEvents(d, {reminder(u"2"_s, u"7"_s), reminder(u"1"_s, u"8"_s)}, today);
             return eventIds(u"2"_s, u"7"_s) + eventIds(u"1"_s, u"8"_s);
         }},
        {"doMyEvent removes", Entity::Reminder, ChangeKind::Removed,
         [this, today](const QSqlDatabase& d) {
             const QList<int> ids = eventIds(u"2"_s, u"7"_s);
             doMyEvent(d, reminder(u"2"_s, u"7"_s, false), today);
             return ids;
         }},
        {"saveFolder new", Entity::Notebook, ChangeKind::Added,
         [](const QSqlDatabase& d) {
             NotesFolder f{0, u"家事"_s};
             saveFolder(d, f);
             return QList<int>{f.NotesTypeId};
         }},
        {"saveFolder renamed", Entity::Notebook, ChangeKind::Changed,
         [folder](const QSqlDatabase& d) {
             // The old name goes along as the third argument, next to the folder carrying the new
             // one.
             NotesFolder f{folder.NotesTypeId, u"老客户"_s};
             saveFolder(d, f, folder.NotesTypeName);
             return QList<int>{f.NotesTypeId};
         }},
        {"deleteFolder", Entity::Notebook, ChangeKind::Removed,
         [empty](const QSqlDatabase& d) {
             EXPECT_EQ(deleteFolder(d, empty.NotesTypeId), FolderDelete::Deleted);
             return QList<int>{empty.NotesTypeId};
         }},
        {"saveNote new", Entity::Notebook, ChangeKind::Added,
         [folder](const QSqlDatabase& d) {
             Note n;
             n.NotesTypeId = folder.NotesTypeId;
             n.NotesSubject = u"报价"_s;
             saveNote(d, n, std::nullopt);
             return QList<int>{int(n.NotesDesId)};
         }},
        {"saveNote changed", Entity::Notebook, ChangeKind::Changed,
         [note](const QSqlDatabase& d) {
             // A copy is edited, so that the captured note can still be passed as the state before
             // the change.
             Note n = note;
             n.NotesSubject = u"回访"_s;
             saveNote(d, n, note);
             return QList<int>{int(n.NotesDesId)};
         }},
        {"deleteNote", Entity::Notebook, ChangeKind::Removed,
         [note](const QSqlDatabase& d) {
             EXPECT_TRUE(deleteNote(d, note.NotesDesId));
             return QList<int>{int(note.NotesDesId)};
         }},
    };
    for (const auto& row : rows)
        qvtest::expectNoticeAtCommitOnly(db, row);
}

// What finds nothing to do writes nothing and leaves a caller's transaction to commit.
TEST_F(HistorySaveNotices, ASaveThatFindsNothingNeitherNoticesNorDoomsTheCallersTransaction)
{
    using namespace qv::sched;
    // Holds one note, which makes deleteFolder answer HasNotes further down.
    NotesFolder full{0, u"客户"_s};
    qv::history::saveFolder(db, full);
    qv::history::Note n;
    n.NotesTypeId = full.NotesTypeId;
    qv::history::saveNote(db, n, std::nullopt);
    // Created after the folder and the note are saved, so their own notices don't count against
    // the empty log expected at the end.
    qvtest::NoticeLog log;
    // Plays the caller's transaction: the four calls below run inside it.
    qv::db::Transaction t(db);
    // No event here has the id 98765, so each of the three event calls must report false rather
    // than throw.
    EXPECT_FALSE(clearEvent(db, 98765));
    EXPECT_FALSE(snoozeEvent(db, 98765, QDateTime(QDate(2024, 3, 1), QTime(9, 10))));
    EXPECT_FALSE(deleteEvent(db, 98765));
    EXPECT_EQ(qv::history::deleteFolder(db, full.NotesTypeId), qv::history::FolderDelete::HasNotes);
    EXPECT_NO_THROW(t.commit());
    EXPECT_TRUE(log.notices.isEmpty());
}

} // namespace
