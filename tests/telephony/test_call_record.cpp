// The call record's fields written for an incoming call and by the recorder.
#include "CallRecording.h"
#include "DatabaseTest.h"

#include "Db.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using namespace qv::tel;

class CallRecord : public qvtest::DatabaseTest {};

TEST_F(CallRecord, AppendAndRecordingFields)
{
    const QSqlDatabase db = dm->ADOConn();
    const QDateTime now(QDate(2024, 3, 5), QTime(9, 7, 2));
    // In order these are the customer, area, desk number, mobile, full number and direction, as
    // the checks below read them back.
    const qint64 id = appendCallRecord(
        db, {u"-1"_s, u"0571"_s, u"88001234"_s, u""_s, u"057188001234"_s, u"座机来电"_s}, now);
    ASSERT_GT(id, 0);
    // Three seconds after the call, so the check of userDefField10 can tell that recordingStarted
    // replaced the call's own time.
    const QDateTime start = now.addSecs(3);
    recordingStarted(db, id, u"/p/Record/x.ogg"_s, start);
    // The path given on stopping replaces the one from the start, and FileName must end up with
    // the copy.
    recordingStopped(db, id, u"/copies/x.ogg"_s, u"0:01:05"_s);
    // The quote and the SQL after it must come back unchanged as text, with the table still there
    // to read.
    storeSubject(db, id, u"询价'); drop table s_telRecord; --"_s);
    QSqlQuery q = qv::db::run(db,
                              u"select customId, userDefField1, userDefField2, userDefField3, userDefField4, "
                              u"userDefField5, userDefField10, FileName, RecordTime, userDefField6 "
                              u"from s_telRecord where TelRecordID = ?"_s,
                              {id});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), u"-1"_s);
    EXPECT_EQ(q.value(1).toString(), u"057188001234"_s);
    EXPECT_EQ(q.value(2).toString(), u"座机来电"_s);
    EXPECT_EQ(q.value(3).toString(), u"0571"_s);
    EXPECT_EQ(q.value(4).toString(), u"88001234"_s);
    EXPECT_EQ(q.value(5).toString(), u""_s);
    EXPECT_EQ(q.value(6).toString(), qv::db::toDbText(start));
    EXPECT_EQ(q.value(7).toString(), u"/copies/x.ogg"_s);
    EXPECT_EQ(q.value(8).toString(), u"0:01:05"_s);
    EXPECT_EQ(q.value(9).toString(), u"询价'); drop table s_telRecord; --"_s);

    clearRecording(db, id);
    // In SQLite, joining with NULL gives NULL, so a lone bar proves that both fields hold empty
    // text.
    EXPECT_EQ(qv::db::scalar(db, u"select FileName || '|' || RecordTime from s_telRecord where TelRecordID = ?"_s, {id})
                  .toString(),
              u"|"_s);
}
