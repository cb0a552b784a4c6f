// The customer editor's save as one rule: the row, its earlier calls and received
// SMS and its reminders in one transaction, and one notice after the commit.
#include "Changes.h"
#include "CustomerRecord.h"
#include "CustomerSave.h"
#include "DatabaseTest.h"
#include "Db.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;
using qv::customers::EditorDraft;

namespace {

// Starts each case with a call and an SMS from 13700000000 that belong to no customer, and records
// the customer notices sent during the case. The cases save a draft with the same number and then
// compare three things that must agree: the stored row, the re-filed records and the notices.
class CustomerSave : public qvtest::DatabaseTest {
protected:
    void SetUp() override
    {
        // The base class goes first, because the inserts below need its database connection.
        DatabaseTest::SetUp();
        // The notifier outlives the test object and the lambda captures this, so the connection is
        // kept for TearDown() to cut.
        m_connection = QObject::connect(&qv::changes(), &qv::ChangeNotifier::changed,
                                        [this](qv::Entity e, const QList<qint64>& ids, qv::ChangeKind k) {
                                            // Notices about other entities are ignored, so the
                                            // expected counts concern customers only.
                                            if (e == qv::Entity::Customer)
                                                notices << std::make_pair(ids, k);
                                        });
        // a call and an SMS of the number before the customer existed
        qv::db::run(db(), u"insert into s_telRecord (customId, userDefField5) values (-1, '13700000000')"_s);
        qv::db::run(db(), u"insert into receive_Sms (MobileNo, CustomName) values ('13700000000', '未知')"_s);
    }
    void TearDown() override
    {
        // Disconnected before the fixture goes away; a later notice would otherwise reach a
        // destroyed object.
        QObject::disconnect(m_connection);
        DatabaseTest::TearDown();
    }
    QSqlDatabase db() const { return dm->ADOConn(); }
    // A draft that passes the checks, which each case then spoils in one respect. The fixed date
    // keeps the expected reminder independent of the clock, and mobileChanged is set because the
    // number is new to this customer.
    EditorDraft draft() const
    {
        EditorDraft d;
        d.record.nodeId = 1;
        d.record.customName = u"来电客户"_s;
        d.record.mobileNo = u"13700000000"_s;
        d.nodeName = u"我的朋友"_s;
        d.mobileChanged = true;
        d.today = QDate(2026, 3, 4);
        return d;
    }
    int customers() const { return qv::db::scalar(db(), u"select count(*) from S_CustomInfo"_s).toInt(); }
    // Needs no where clause: the table holds just the one call from SetUp(). The same goes for the
    // SMS below.
    QVariant callOwner() const { return qv::db::scalar(db(), u"select customId from s_telRecord"_s); }
    QVariant smsName() const { return qv::db::scalar(db(), u"select CustomName from receive_Sms"_s); }

    QList<std::pair<QList<qint64>, qv::ChangeKind>> notices;
    QMetaObject::Connection m_connection;
};

// Three tables are touched, yet only one notice may come, carrying the new id. It is expected as
// soon as the save returns, without turning the event loop.
TEST_F(CustomerSave, RowCallsAndSmsAreStoredTogetherAndAnnouncedOnce)
{
    const auto saved = qv::customers::saveFromEditor(db(), draft());
    ASSERT_GT(saved.record.customId, 0);
    EXPECT_TRUE(saved.added);
    EXPECT_EQ(saved.callsRefiled, 1);
    EXPECT_EQ(callOwner().toInt(), saved.record.customId);
    EXPECT_EQ(smsName().toString(), u"来电客户"_s);
    EXPECT_EQ(saved.record.alarmDate, QDateTime(QDate(2026, 3, 4), QTime(0, 0))); // no last contact: today
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].first, QList<qint64>{saved.record.customId});
    EXPECT_EQ(notices[0].second, qv::ChangeKind::Added);
}

// The trigger makes any update of the calls fail, which breaks the save while it is moving the
// earlier call. The customer row and the SMS name must then be as they were before.
TEST_F(CustomerSave, AFailedRefilingStoresNothingAndAnnouncesNothing)
{
    // the earlier calls cannot be given to the customer
    qv::db::run(db(), u"create trigger no_refile before update on s_telRecord begin select raise(abort, 'locked'); end"_s);
    EXPECT_THROW(qv::customers::saveFromEditor(db(), draft()), qv::db::DbError);
    EXPECT_EQ(customers(), 0);
    EXPECT_EQ(callOwner().toInt(), -1);
    EXPECT_EQ(smsName().toString(), u"未知"_s);
    EXPECT_TRUE(notices.isEmpty());
    // A depth of 0 means the failed save closed its transaction; one left open would take in
    // whatever is written next.
    EXPECT_EQ(qv::db::Transaction::depth(db()), 0);
}

TEST_F(CustomerSave, ADraftWithoutDirectoryIsRefusedAndChangesNothing)
{
    EditorDraft d = draft();
    d.noDirectory = true;
    EXPECT_EQ(qv::customers::checkDraft(d), qv::customers::DraftProblem::NoDirectory);
    // The save refuses the draft by itself, so a caller that skips checkDraft() cannot store it
    // either.
    EXPECT_THROW(qv::customers::saveFromEditor(db(), d), qv::db::DbError);
    EXPECT_EQ(customers(), 0);
    EXPECT_TRUE(notices.isEmpty());
}

// An empty address is fine, as is a list separated by semicolons, where each part must look like
// an address. a@b is suspect for having no dot after the @, and a.b.cn for having no @ at all.
TEST_F(CustomerSave, AnAddressThatIsNoEmailIsAskedAbout)
{
    const struct {
        const char16_t* mail;
        qv::customers::DraftProblem problem;
    } cases[] = {
        {u"", qv::customers::DraftProblem::None},
        {u"a@b.cn", qv::customers::DraftProblem::None},
        {u"a@b.cn; c.d@e.com", qv::customers::DraftProblem::None},
        {u"a@b", qv::customers::DraftProblem::SuspectEmail},
        {u"a.b.cn", qv::customers::DraftProblem::SuspectEmail},
    };
    for (const auto& c : cases) {
        EditorDraft d = draft();
        d.record.contactEmail = QString::fromUtf16(c.mail);
        EXPECT_EQ(qv::customers::checkDraft(d), c.problem) << QString::fromUtf16(c.mail).toStdString();
    }
}

} // namespace
