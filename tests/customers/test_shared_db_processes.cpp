// Two programs on one shared database file, each in its own program folder and
// switched to the file: both save customers with a contact record at the same
// time; every save of both stays, none fails on the other's lock, and the file is
// sound.
#include "DatabaseTest.h"
#include "Db.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

class SharedDbProcesses : public qvtest::DatabaseTest {
protected:
    // two thousand saves, each a commit: what is tested is how the two programs take
    // turns at the file, not how long a loaded machine's disk takes to flush
    SharedDbProcesses() { keepFolderInMemory(); }
    static QString answer(QProcess& p, int ms)
    {
        while (!p.canReadLine() && p.state() == QProcess::Running)
            if (!p.waitForReadyRead(ms))
                break;
        return QString::fromUtf8(p.readLine()).trimmed();
    }
};

TEST_F(SharedDbProcesses, TwoProgramsSavingAtOnceKeepEverySave)
{
    const QString share = m_dir->path() + u"/share/"_s;
    ASSERT_TRUE(QDir().mkpath(share));
    putTemplate(u"shared.tmp"_s);
    const QString shared = share + u"MassNote.mdb"_s;
    ASSERT_TRUE(QFile::rename(path(u"shared.tmp"_s), shared));

    const int count = 1000;
    const QString child = qvtest::binDir() + u"/shared_db_child"_s;
    QProcess programs[2];
    const QString prefixes[2] = {u"甲"_s, u"乙"_s};
    for (int i = 0; i < 2; ++i) {
        const QString own = m_dir->path() + u"/program"_s + QString::number(i);
        ASSERT_TRUE(QDir().mkpath(own + u"/home"_s));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"QUORVIA_HOME"_s, own + u"/home"_s);
        env.insert(u"QUORVIA_SETTINGS"_s, own + u"/settings/BVCRM.conf"_s);
        env.insert(u"QUORVIA_RUNTIME_DIR"_s, own + u"/run"_s);
        env.insert(u"XDG_CONFIG_HOME"_s, own + u"/xdg"_s);
        env.insert(u"XDG_STATE_HOME"_s, own + u"/state"_s);
        programs[i].setProcessEnvironment(env);
        programs[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        programs[i].start(child, {shared, QString::number(count), prefixes[i]});
        ASSERT_TRUE(programs[i].waitForStarted());
    }
    for (QProcess& p : programs)
        ASSERT_EQ(answer(p, 60000), u"ready"_s);
    for (QProcess& p : programs)
        p.write("go\n");
    for (QProcess& p : programs) {
        EXPECT_EQ(answer(p, 280000), u"saved 1000 busy 0 failed 0"_s);
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 0);
    }

    QString error;
    ASSERT_TRUE(qv::db::openExisting(u"check"_s, shared, &error)) << error.toStdString();
    {
        const QSqlDatabase db = QSqlDatabase::database(u"check"_s, false);
        for (const QString& prefix : prefixes) {
            EXPECT_EQ(qv::db::scalar(db, u"select count(*) from S_CustomInfo where CustomName like ?"_s, {prefix + u'%'})
                          .toInt(),
                      count);
            EXPECT_EQ(qv::db::scalar(db, u"select count(*) from S_CustomHistory h join S_CustomInfo c "
                                         u"on c.CustomId = h.CustomId where c.CustomName like ?"_s,
                                     {prefix + u'%'})
                          .toInt(),
                      count);
        }
        EXPECT_EQ(qv::db::scalar(db, u"pragma integrity_check"_s).toString(), u"ok"_s);
        EXPECT_EQ(qv::db::scalar(db, u"pragma journal_mode"_s).toString(), u"delete"_s);
    }
    QSqlDatabase::database(u"check"_s, false).close();
    QSqlDatabase::removeDatabase(u"check"_s);
}

} // namespace
