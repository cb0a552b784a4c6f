// Two programs on one database file each take the other manager's right to manage
// users at the same moment, round after round: one of the saves must be refused,
// so that somebody may still manage users.
#include "DatabaseTest.h"
#include "Db.h"
#include "UnitDM.h"
#include "UserRules.h"

#include <QProcess>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

class UsersRace : public qvtest::DatabaseTest {
protected:
    // The next answer line of a child, empty when none came.
    static QString answer(QProcess& p)
    {
        while (!p.canReadLine() && p.state() == QProcess::Running)
            if (!p.waitForReadyRead(60000))
                break;
        return QString::fromUtf8(p.readLine()).trimmed();
    }
};

TEST_F(UsersRace, TwoProgramsTakingEachOthersRightLeaveAManager)
{
    const QSqlDatabase db = dm->ADOConn();
    qv::db::run(db, u"insert into S_User (User_Id, user_name) values (2, 'second')"_s);
    const QString file = dm->databaseFile();
    const QString child = qvtest::binDir() + u"/user_rights_child"_s;
    // the first program edits user 2, the second user 1
    QProcess first, second;
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(child, {file, u"2"_s});
    second.start(child, {file, u"1"_s});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(second.waitForStarted());

    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        qv::db::run(db, u"update S_User set L11 = 0"_s);
        // both start at one moment a little ahead
        const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        const QByteArray go = "go " + QByteArray::number(qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count())) + '\n';
        first.write(go);
        second.write(go);
        // QProcess sends only from its event loop or a wait: both lines leave now
        ASSERT_TRUE(first.waitForBytesWritten(5000));
        ASSERT_TRUE(second.waitForBytesWritten(5000));
        QStringList answers{answer(first), answer(second)};
        answers.sort();
        ASSERT_EQ(answers, QStringList({u"refused"_s, u"saved"_s}));
        EXPECT_EQ(qv::users::managerCount(db), 1);
    }
    first.closeWriteChannel();
    second.closeWriteChannel();
    for (QProcess* p : {&first, &second}) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
}

} // namespace
