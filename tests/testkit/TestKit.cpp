#include "TestKit.h"

#include "Clock.h"
#include "Db.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>

namespace qvtest {

ScriptedBoxes::ScriptedBoxes()
{
    qv::setMessageBoxResponder([this](const qv::MessageBoxCall& c) {
        m_calls.push_back(c);
        const bool yesNo = c.buttons == qv::MbButtons::YesNo || c.buttons == qv::MbButtons::YesNoCancel;
        if (!m_answers.empty()) {
            const auto r = m_answers.front();
            m_answers.pop_front();
            return r ? *r : yesNo ? qv::MbResult::Yes : qv::MbResult::Ok;
        }
        if (m_any)
            return yesNo ? qv::MbResult::Yes : qv::MbResult::Ok;
        ADD_FAILURE() << "unexpected message box \"" << c.caption.toStdString() << "\": " << c.text.toStdString();
        return c.buttons == qv::MbButtons::Ok ? qv::MbResult::Ok
               : c.buttons == qv::MbButtons::YesNo ? qv::MbResult::No
                                                   : qv::MbResult::Cancel;
    });
}

ScriptedBoxes::~ScriptedBoxes() { qv::clearMessageBoxResponder(); }

QStringList ScriptedBoxes::texts() const
{
    QStringList out;
    for (const auto& c : m_calls)
        out << c.text;
    return out;
}

bool ScriptedBoxes::saw(const QString& text) const { return texts().contains(text); }

void ProgramFolderTest::SetUp()
{
    if (m_folderInMemory && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/qvtest-XXXXXX"));
    else
        m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    QDir().mkpath(m_dir->path() + QStringLiteral("/home"));
    qputenv("QUORVIA_HOME", (m_dir->path() + QStringLiteral("/home")).toLocal8Bit());
    qputenv("QUORVIA_SETTINGS", (m_dir->path() + QStringLiteral("/settings/BVCRM.conf")).toLocal8Bit());
    qputenv("QUORVIA_RUNTIME_DIR", (m_dir->path() + QStringLiteral("/run")).toLocal8Bit());
    qputenv("QUORVIA_SHARE", QByteArray(QUORVIA_SHIPPED_DIR));
    qputenv("XDG_CONFIG_HOME", (m_dir->path() + QStringLiteral("/xdg")).toLocal8Bit());
    boxes = std::make_unique<ScriptedBoxes>();
    qv::Clock::reset();
}

void ProgramFolderTest::TearDown()
{
    boxes.reset();
    qv::Clock::reset();
}

QString ProgramFolderTest::folder() const { return m_dir->path() + QStringLiteral("/home/"); }

void ProgramFolderTest::putTemplate(const QString& asName)
{
    QFile::remove(path(asName));
    ASSERT_TRUE(QFile::copy(builtTemplatePath(), path(asName))) << builtTemplatePath().toStdString();
    QFile(path(asName)).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void ProgramFolderTest::writeFile(const QString& name, const QByteArray& bytes)
{
    QFile f(path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString builtTemplatePath() { return QStringLiteral(QUORVIA_SHIPPED_DIR) + QStringLiteral("/MassNote.emp"); }
QString binDir() { return QStringLiteral(QUORVIA_BIN_DIR); }

void shot(QWidget* window, const char* name, const QList<QWidget*>& popups)
{
    const QByteArray dir = qgetenv("QUORVIA_SHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QRect all(QPoint(0, 0), window->size());
    for (QWidget* popup : popups)
        if (popup && popup->isVisible())
            all |= QRect(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->size());
    QPixmap pm(all.size());
    pm.fill(Qt::darkGray);
    {
        QPainter p(&pm);
        p.drawPixmap(-all.topLeft(), window->grab());
        for (QWidget* popup : popups)
            if (popup && popup->isVisible())
                p.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - origin - all.topLeft(), popup->grab());
    }
    pm.save(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
}

void typeInto(QWidget* box, const QString& text, Qt::Key leaveWith)
{
    box->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(box))
        e->selectAll();
    if (text.isEmpty())
        QTest::keyClick(box, Qt::Key_Delete);
    else
        QTest::keyClicks(box, text);
    if (leaveWith != Qt::Key_unknown)
        QTest::keyClick(box, leaveWith);
}

int countRowsIn(const QString& dbFile, const QString& table)
{
    const QString name = QStringLiteral("countRowsIn");
    int n = -1;
    {
        QString error;
        if (!qv::db::openExisting(name, dbFile, &error)) {
            ADD_FAILURE() << error.toStdString();
            return -1;
        }
        n = qv::db::scalar(QSqlDatabase::database(name), QStringLiteral("select count(*) from ") + table).toInt();
        QSqlDatabase::database(name).close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

bool runKilledAtRandom(const QString& program, const QStringList& args, qint64 span, QRandomGenerator& rng)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << program.toStdString() << " did not start";
        return false;
    }
    const int after = int(rng.bounded(quint32(span + span / 4)));
    if (p.waitForFinished(after))
        return false;
    p.kill();
    p.waitForFinished(10000);
    return true;
}

int msFromStartLineToEnd(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return -1;
    }
    while (!p.canReadLine() && p.state() == QProcess::Running)
        p.waitForReadyRead(5000);
    QElapsedTimer work;
    work.start();
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " did not end well: " << p.exitCode();
        p.kill();
        p.waitForFinished();
        return -1;
    }
    return static_cast<int>(work.elapsed());
}

int killUntilFinished(const QString& program, const QStringList& args, QRandomGenerator& rng, int killRounds,
                      int maxDelay, const std::function<void(int round)>& afterKill)
{
    int kills = 0;
    for (int round = 0; round < killRounds + 35; ++round) {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted()) {
            ADD_FAILURE() << "cannot start " << program.toStdString();
            return -1;
        }
        const bool kill = round < killRounds;
        if (kill)
            while (!p.canReadLine() && p.state() == QProcess::Running)
                p.waitForReadyRead(5000);
        if (!p.waitForFinished(kill ? static_cast<int>(rng.bounded(maxDelay)) : 120000)) {
            p.kill();
            p.waitForFinished();
            ++kills;
            afterKill(round);
            continue;
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << " ended with " << p.exitCode() << " in round " << round;
            return -1;
        }
        return kills;
    }
    ADD_FAILURE() << program.toStdString() << " never finished";
    return -1;
}

void withDatabaseFile(const QString& dbFile, const std::function<void(const QSqlDatabase&)>& fn)
{
    static int serial = 0;
    const QString name = QStringLiteral("qvtest-file-%1").arg(++serial);
    {
        QString error;
        if (!qv::db::openExisting(name, dbFile, &error)) {
            ADD_FAILURE() << error.toStdString();
            return;
        }
        fn(QSqlDatabase::database(name));
        QSqlDatabase::database(name).close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace qvtest
