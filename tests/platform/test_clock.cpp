// The program's clock: the monotonic reading that bounds how long things take goes
// only forward, whatever is done to the wall clock.
#include "Clock.h"

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class MonotonicClock : public ::testing::Test {
protected:
    void TearDown() override { qv::Clock::reset(); }
};

TEST_F(MonotonicClock, MovesOnlyForwardWhateverIsDoneToTheWallClock)
{
    const QDateTime at(QDate(2026, 12, 14), QTime(9, 0));
    qv::Clock::setFixed(at);
    const qint64 start = qv::Clock::monotonicMs();
    // fixed, it stands still while real time goes on
    QElapsedTimer real;
    real.start();
    while (!real.hasExpired(2)) {
    }
    EXPECT_EQ(qv::Clock::monotonicMs(), start);
    qv::Clock::advance(5000);
    EXPECT_EQ(qv::Clock::monotonicMs(), start + 5000);
    // the wall clock set back, by a fixing or a step back: the reading stays
    qv::Clock::setFixed(at.addDays(-1));
    EXPECT_EQ(qv::Clock::now(), at.addDays(-1));
    EXPECT_EQ(qv::Clock::monotonicMs(), start + 5000);
    qv::Clock::advance(-3600 * 1000);
    EXPECT_EQ(qv::Clock::monotonicMs(), start + 5000);
    qv::Clock::advance(1000);
    EXPECT_EQ(qv::Clock::monotonicMs(), start + 6000);
    // let go after a large advance: the real reading carries on from there
    qv::Clock::advance(3600 * 1000);
    const qint64 fixedLast = qv::Clock::monotonicMs();
    qv::Clock::reset();
    const qint64 afterReset = qv::Clock::monotonicMs();
    EXPECT_GE(afterReset, fixedLast);
    EXPECT_TRUE(QTest::qWaitFor([&] { return qv::Clock::monotonicMs() > afterReset; }, 60000));
}

} // namespace
