// The saves of the outbox and of the chat phrases announce what they changed: each
// notice goes out at the commit with the ids written, none after a rollback; and the
// chat window follows a save made elsewhere.
#include "ChatRules.h"
#include "Clock.h"
#include "DatabaseTest.h"
#include "Db.h"
#include "NoticeLog.h"
#include "QuickChat.h"
#include "SmsCompose.h"
#include "SmsLists.h"
#include "SmsOutbox.h"
#include "SmsStaging.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Runs each save of the outbox and of the chat phrases through expectNoticeAtCommitOnly, as a
// table of rows naming the entity, the kind of change and a function that performs the save and
// returns the ids its notice must carry. The fixture supplies raw outbox rows and reads back the
// ids that a save added. The outbox rows rebuild their data before each save, while the chat rows
// share two folders and so depend on their order. The last test checks the receiving side: an open
// chat window that picks up saves made through the rules.
class DeviceSaveNotices : public qvtest::DatabaseTest {
protected:
    QSqlDatabase db() const { return dm->ADOConn(); }
    int queueRaw(const QString& number, const QString& text, const QString& mark = {})
    {
        // An empty mark is stored as NULL, which leaves the row unclaimed; any other text makes it
        // a row held by the run of that name.
        qv::db::run(db(),
                    u"insert into Ready_sms (SmsInfo, MobileNo, MobileType, sendMark) values (?, ?, '移动', ?)"_s,
                    {text, number, mark.isEmpty() ? QVariant() : QVariant(mark)});
        // Takes the row just inserted to be the one with the highest id.
        return qv::db::scalar(db(), u"select max(readySmsId) from Ready_sms"_s).toInt();
    }
    // The ids strictly above the given one, ascending. With the last row of a fresh outbox as the
    // bound, these are exactly the rows a save has added.
    QList<int> outboxIdsFrom(int after) const
    {
        QList<int> out;
        QSqlQuery q = qv::db::run(db(), u"select readySmsId from Ready_sms where readySmsId > ? order by 1"_s, {after});
        while (q.next())
            out << q.value(0).toInt();
        return out;
    }
};

TEST_F(DeviceSaveNotices, OutboxSavesNoticeTheirIdsAtTheCommitAndNoneOnARollback)
{
    using qv::ChangeKind;
    using qv::Entity;
    namespace sms = qv::sms;
    const QString oldRun = u"2024-01-01 00:00:00 old-run"_s;
    // Each save starts from its own outbox, written before its transaction: none sees
    // what the one before it committed.
    struct Outbox {
        int first, copy, other, newer, killed;
    };
    // Deletes the whole outbox and writes five rows, so the ids differ from one call to the next
    // and have to be taken from the returned struct. The killed row is written last, which makes
    // its id the bound for finding added rows.
    const auto fresh = [this, oldRun] {
        qv::db::run(db(), u"delete from Ready_sms"_s);
        Outbox o;
        o.first = queueRaw(u"13900000001"_s, u"你好"_s);
        o.copy = queueRaw(u"13900000001"_s, u"你好"_s); // the same number and text: the older goes
        o.other = queueRaw(u"13900000002"_s, u"一"_s);
        o.newer = queueRaw(u"13900000002"_s, u"二"_s); // the same number: the older goes
        o.killed = queueRaw(u"13900000003"_s, u"三"_s, oldRun); // claimed by a run that was killed
        return o;
    };
    Outbox o{};
    // Refills o in place. The functions in the table capture o by reference, so they see the ids
    // of the outbox just written and not those present when the table was built.
    const auto fromFresh = [&](const QSqlDatabase&) { o = fresh(); };
    qv::db::run(db(), u"insert into s_smslog (isOk, SmsInfo, MobileNo, SmsText) values ('否', '失败', '13900000004', '失败')"_s);
    const int failed = qv::db::scalar(db(), u"select max(SmsLogID) from s_smslog"_s).toInt();

    const qvtest::NoticedSave rows[] = {
        {"queueMessages", Entity::Outbox, ChangeKind::Added,
         [&](const QSqlDatabase& d) {
             sms::queueMessages(d, {{.text = u"a"_s, .number = u"13900000011"_s}, {.text = u"b"_s, .number = u"13900000012"_s}},
                                u"默认"_s);
             return outboxIdsFrom(o.killed);
         },
         fromFresh},
        {"queueNumberList", Entity::Outbox, ChangeKind::Added,
         [&](const QSqlDatabase& d) {
             sms::queueNumberList(d, u"c"_s, {u"13900000013"_s});
             return outboxIdsFrom(o.killed);
         },
         fromFresh},
        {"confirmGroupSend", Entity::Outbox, ChangeKind::Added,
         [&](const QSqlDatabase& d) {
             // The recipients are staged inside the save itself, so each run of it has its own two
             // to copy.
             qv::staging::addRecipients(d, {{.mobileNo = u"13900000014"_s, .customName = u"甲"_s},
                                            {.mobileNo = u"13900000015"_s, .customName = u"乙"_s}});
             EXPECT_EQ(sms::confirmGroupSend(d, u"通知"_s, 0, true, u"默认"_s).copied, 2);
             return outboxIdsFrom(o.killed);
         },
         fromFresh},
        {"requeueFailed", Entity::Outbox, ChangeKind::Added,
         [&](const QSqlDatabase& d) {
             EXPECT_EQ(sms::requeueFailed(d, {failed}), 1);
             return outboxIdsFrom(o.killed);
         },
         fromFresh},
        {"updateWaitingText", Entity::Outbox, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             // The first row carries no mark and can be edited; the refused edit of the killed row
             // must add no id to the notice.
             EXPECT_TRUE(sms::updateWaitingText(d, o.first, u"改过"_s));
             EXPECT_FALSE(sms::updateWaitingText(d, o.killed, u"改过"_s)); // a run holds it
             return QList<int>{o.first};
         },
         fromFresh},
        {"removeExactDuplicates", Entity::Outbox, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             // Only the first pair agrees in both number and text. The second pair shares a number
             // but has different texts, so it stays and the count is 1.
             EXPECT_EQ(sms::removeExactDuplicates(d), 1);
             return QList<int>{o.first};
         },
         fromFresh},
        {"removeNumberDuplicates", Entity::Outbox, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             // Here the number alone decides, so each pair loses its older row: 2 removed, and the
             // killed row has a number of its own.
             EXPECT_EQ(sms::removeNumberDuplicates(d), 2);
             return QList<int>{o.first, o.other};
         },
         fromFresh},
        {"deleteRows", Entity::Outbox, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             // 98765 is an id that no row of the fresh outbox is expected to have; the notice
             // lists the rows really deleted, not the ids asked for.
             sms::deleteRows(d, {o.copy, o.newer, 98765});
             return QList<int>{o.copy, o.newer};
         },
         fromFresh},
        {"clearOutbox", Entity::Outbox, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             sms::clearOutbox(d); // the row a run holds stays
             return QList<int>{o.first, o.copy, o.other, o.newer};
         },
         fromFresh},
        {"claimNext", Entity::Outbox, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             // The oldest unclaimed row is the one handed out, and claiming changes it without
             // removing it.
             const auto row = sms::claimNext(d, u"全部"_s, u"run"_s);
             EXPECT_TRUE(row && row->id == o.first);
             return QList<int>{o.first};
         },
         fromFresh},
        {"releaseClaim", Entity::Outbox, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             // The mark passed is the one the row carries, as a claim belongs to the run that made
             // it.
             sms::releaseClaim(d, o.killed, oldRun);
             return QList<int>{o.killed};
         },
         fromFresh},
        {"markParts", Entity::Outbox, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             sms::PartsState p;
             p.device = u"modem"_s;
             p.total = 1;
             p.handed = {1};
             EXPECT_TRUE(sms::markParts(d, o.killed, oldRun, p));
             return QList<int>{o.killed};
         },
         fromFresh},
        {"recordHandled", Entity::Outbox, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             // Built by hand to match the stored row, with no claim before it; handling it takes
             // the row out of the outbox, hence Removed.
             sms::OutboxRow row;
             row.id = o.other;
             row.number = u"13900000002"_s;
             row.text = u"一"_s;
             sms::recordHandled(d, row, true, 3, u"默认"_s, QDate(2024, 3, 1));
             return QList<int>{o.other};
         },
         fromFresh},
        {"requeueInterrupted", Entity::Outbox, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             // The run named here differs from the mark on the killed row, which is what makes
             // that row count as interrupted. The four unmarked rows are not counted, so the
             // result is 1.
             EXPECT_EQ(sms::requeueInterrupted(d, u"this-run"_s), 1);
             return QList<int>{o.killed};
         },
         fromFresh},
        {"settleInterrupted", Entity::Outbox, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             // No parts are recorded for the killed row in this outbox, and it is requeued: it
             // stays, so the kind is Changed. The next entry takes the same row out and expects
             // Removed.
             EXPECT_EQ(sms::settleInterrupted(d, u"this-run"_s, u"默认"_s, QDate(2024, 3, 1)).requeued, 1);
             return QList<int>{o.killed};
         },
         fromFresh},
        {"logInterruptedAsFailed", Entity::Outbox, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             EXPECT_EQ(sms::logInterruptedAsFailed(d, u"this-run"_s, u"默认"_s), 1);
             return QList<int>{o.killed};
         },
         fromFresh},
    };
    for (const auto& row : rows)
        qvtest::expectNoticeAtCommitOnly(db(), row);
}

TEST_F(DeviceSaveNotices, ChatPhraseSavesNoticeTheirIdsAtTheCommitAndNoneOnARollback)
{
    using qv::ChangeKind;
    using qv::Entity;
    namespace chat = qv::chat;
    const chat::Folder top = chat::addSibling(db(), -1);
    const chat::Folder leaf = chat::addChild(db(), top.id);
    // The highest ClassId before the table runs; a folder added later must get a greater one.
    const int last = leaf.id;
    // Called inside the save, so it has to see a folder that is not committed yet.
    const auto newest = [this] { return qv::db::scalar(db(), u"select max(ClassId) from S_ChatType"_s).toInt(); };

    // The order matters: deleteFolder comes last because renameFolder and savePhrase write to the
    // leaf it removes. New folders go beside or under top and never under leaf, so leaf stays
    // childless and can be deleted.
    const qvtest::NoticedSave rows[] = {
        {"addSibling", Entity::ChatPhrase, ChangeKind::Added,
         [&](const QSqlDatabase& d) {
             EXPECT_GT(chat::addSibling(d, top.id).id, last);
             return QList<int>{newest()};
         }},
        {"addChild", Entity::ChatPhrase, ChangeKind::Added,
         [&](const QSqlDatabase& d) {
             EXPECT_GT(chat::addChild(d, top.id).id, last);
             return QList<int>{newest()};
         }},
        {"renameFolder", Entity::ChatPhrase, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             chat::renameFolder(d, leaf.id, u"问候"_s);
             return QList<int>{leaf.id};
         }},
        {"savePhrase", Entity::ChatPhrase, ChangeKind::Changed,
         [&](const QSqlDatabase& d) {
             chat::savePhrase(d, leaf.id, u"您好！"_s, std::nullopt);
             return QList<int>{leaf.id};
         }},
        {"deleteFolder", Entity::ChatPhrase, ChangeKind::Removed,
         [&](const QSqlDatabase& d) {
             EXPECT_EQ(chat::deleteFolder(d, leaf.id), chat::DeleteResult::Deleted);
             return QList<int>{leaf.id};
         }},
    };
    for (const auto& row : rows)
        qvtest::expectNoticeAtCommitOnly(db(), row);

    // a folder with a child is kept: nothing noticed, a caller's transaction commits
    qvtest::NoticeLog log;
    // The log is set up before the transaction begins, so a notice sent at any point up to the
    // commit would be caught. Even with leaf deleted, top has a child, since the addChild entry
    // puts another one under it.
    qv::db::Transaction t(db());
    EXPECT_EQ(chat::deleteFolder(db(), top.id), chat::DeleteResult::HasChildren);
    EXPECT_NO_THROW(t.commit());
    EXPECT_TRUE(log.notices.isEmpty());
}

// Folders and phrases saved elsewhere (the rules, as another counter saves) show in
// the open chat window once the event loop turns; the folder shown stays current.
TEST_F(DeviceSaveNotices, TheChatWindowFollowsSavesMadeElsewhereKeepingItsFolder)
{
    const qv::chat::Folder greet = qv::chat::addSibling(db(), -1);
    qv::chat::renameFolder(db(), greet.id, u"问候"_s);
    const qv::chat::Folder thanks = qv::chat::addSibling(db(), greet.id);
    qv::chat::renameFolder(db(), thanks.id, u"感谢"_s);
    QPointer<TFQuickChat> w = new TFQuickChat;
    w->show();
    QCoreApplication::processEvents();
    auto* tree = qvtest::child<QTreeWidget>(w, "TV_chat");
    // Reads the names afresh at each call and keeps no item pointers, which would dangle if the
    // window rebuilt its tree.
    const auto topNames = [tree] {
        QStringList out;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            out << tree->topLevelItem(i)->text(0);
        return out;
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == u"感谢"_s)
            tree->setCurrentItem(tree->topLevelItem(i));
    // Checked before the saves, since the later check that the folder stays current means nothing
    // unless it was current to begin with.
    ASSERT_EQ(w->currentFolder(), thanks.id);

    // Added as a sibling of the first folder, yet expected at the end of the level, after 感谢, and
    // not directly behind 问候.
    const qv::chat::Folder added = qv::chat::addSibling(db(), greet.id);
    qv::chat::renameFolder(db(), added.id, u"道别"_s);
    // Written to the folder on display, so the text box has to be reloaded as well as the tree.
    qv::chat::savePhrase(db(), thanks.id, u"谢谢惠顾！"_s, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(topNames(), (QStringList{u"问候"_s, u"感谢"_s, u"道别"_s}));
    EXPECT_EQ(w->currentFolder(), thanks.id);
    // The folder id and the highlighted item are checked separately, as a refresh could keep one
    // and lose the other.
    EXPECT_EQ(tree->currentItem()->text(0), u"感谢"_s);
    EXPECT_EQ(qvtest::child<QPlainTextEdit>(w, "M_chat")->toPlainText(), u"谢谢惠顾！"_s);
    // The window must be gone before the fixture's teardown, which this class does not extend to
    // delete it. An ASSERT that fails earlier returns without reaching this line.
    delete w.data();
}

} // namespace
