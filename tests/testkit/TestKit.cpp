/*
 * Gives tests their surroundings and drives child processes that are killed partway through their
 * work. The fixture points the program at a temporary folder through environment variables and
 * installs a responder that answers message boxes from a queue. The kill helpers all go through
 * runToStep, which passes the step to the child in its environment and sorts the outcome into
 * killed, ended or failed; StepKills gathers those outcomes round by round. Callers usually
 * measure a whole run first, draw steps from its length, and print the record at the end. The
 * database helpers open a named connection and remove it once its handles are gone.
 */
#include "TestKit.h"

#include <atomic>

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

#include "ChildSteps.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace qvtest {

namespace {
// A count and not a flag, so that waits may overlap: the answer turns false only when the last one
// ends.
std::atomic<int> g_waitsForAnotherProgram{0};
}

WaitForAnotherProgram::WaitForAnotherProgram() { ++g_waitsForAnotherProgram; }
WaitForAnotherProgram::~WaitForAnotherProgram() { --g_waitsForAnotherProgram; }
bool waitingForAnotherProgram() { return g_waitsForAnotherProgram.load() > 0; }

ScriptedBoxes::ScriptedBoxes()
{
    // The responder holds this object's address, which is why the destructor takes it away again.
    qv::setMessageBoxResponder([this](const qv::MessageBoxCall& c) {
        m_calls.push_back(c);
        const bool yesNo = c.buttons == qv::MbButtons::YesNo || c.buttons == qv::MbButtons::YesNoCancel;
        // Queued answers are used up first, in order, even when expectAny is on. An entry without
        // a value comes from expect and stands for the default, Yes or Ok by the box's buttons.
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
    // The choice is made here, so keepFolderInMemory has to be called before SetUp runs.
    if (m_folderInMemory && QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/qvtest-XXXXXX"));
    else
        m_dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_dir->isValid());
    QDir().mkpath(m_dir->path() + QStringLiteral("/home"));
    // Set for the whole process and not restored in TearDown; the next fixture's SetUp overwrites
    // them with its own folder.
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
    // Takes the responder away while the folder still exists; m_dir itself lives until the fixture
    // is destroyed.
    boxes.reset();
    qv::Clock::reset();
}

QString ProgramFolderTest::folder() const { return m_dir->path() + QStringLiteral("/home/"); }

void ProgramFolderTest::putTemplate(const QString& asName)
{
    // QFile::copy refuses to overwrite, so an earlier copy has to go first. It also carries the
    // source's permissions over, and a read-only template would give a database that cannot be
    // written, hence the owner rights set below.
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
    // Grows the picture to hold popups that reach past the window, in window coordinates. With a
    // window of 800 x 600 and a popup of 200 x 100 at (-20, 580), the picture is 820 x 680, the
    // window is drawn at (20, 0) and the popup at (0, 580).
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
    // With the old text selected, the first key typed replaces it, and Delete clears it when the
    // new text is empty.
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

StepRun runToStep(const QString& program, const QStringList& args, long step, const QProcessEnvironment& env)
{
    StepRun r;
    QProcess p;
    // An empty environment means the test's own, not a child without variables.
    QProcessEnvironment e = env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env;
    if (step > 0)
        e.insert(QString::fromLatin1(kKillStepVariable), QString::number(step));
    else
        e.remove(QString::fromLatin1(kKillStepVariable));
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return r;
    }
    // no limit on the clock, which a busy machine stretches: a child that stops working
    // is found by the test main's watchdog, which counts the child's CPU too
    const bool done = p.waitForFinished(-1);
    r.output = p.readAll();
    // SIGKILL counts as the planned death only when a step was asked for, by number or through the
    // other variable; otherwise it is reported as a failure below. On Unix, QProcess gives the
    // signal's number as the exit code of a crashed process.
    const bool toBeKilled = step > 0 || e.contains(QString::fromLatin1(kKillAtVariable));
    if (done && p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL && toBeKilled) {
        r.killed = true;
        return r;
    }
    if (done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
        r.ended = true;
        // The last match is taken, and only at the start of a line: output ending in a line "steps
        // 412" gives 412. Without such a line steps stays -1, which stepsOfWholeRun reports as a
        // child that counted nothing.
        const qsizetype at = r.output.lastIndexOf("steps ");
        if (at >= 0 && (at == 0 || r.output.at(at - 1) == '\n'))
            r.steps = r.output.mid(at + 6).split('\n').first().trimmed().toLong();
        return r;
    }
    ADD_FAILURE() << program.toStdString() << (done ? "" : " could not be waited for and")
                  << (p.exitStatus() == QProcess::CrashExit ? " died of signal " : " ended with exit code ")
                  << p.exitCode() << (step > 0 ? " (to be killed at step " + std::to_string(step) + ")" : "")
                  << "; its output:\n"
                  << r.output.right(4000).toStdString();
    return r;
}

long stepsOfWholeRun(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    const StepRun r = runToStep(program, args, 0, env);
    if (!r.ended)
        return -1;
    if (r.steps < 1) {
        ADD_FAILURE() << program.toStdString() << " counted no step (does it call qvtest::countStepsAndDie?)";
        return -1;
    }
    return r.steps;
}

// A run that neither was killed nor ended well counts as a round only, so kills and ranToEnd can
// add up to less than rounds.
void StepKills::add(long step, const StepRun& run)
{
    ++rounds;
    steps << step;
    killedInRound << run.killed;
    if (run.killed)
        ++kills;
    else if (run.ended)
        ++ranToEnd;
}

StepKills killAtSteps(const char* name, const QString& program, const QStringList& args, QRandomGenerator& rng,
                      int rounds, long maxStep, const std::function<void(int round)>& afterRound,
                      const QProcessEnvironment& env)
{
    StepKills k;
    maxStep = std::max(maxStep, 1L);
    for (int round = 0; round < rounds; ++round) {
        // bounded(n) gives 0 to n - 1, so with maxStep 40 the step lies in 1 to 40. Step 0 must
        // not come up, as runToStep takes it for a run without a kill; raising maxStep to at least
        // 1 keeps the range from being empty.
        const long step = 1 + long(rng.bounded(quint32(maxStep)));
        const StepRun run = runToStep(program, args, step, env);
        k.add(step, run);
        if (!run.killed && !run.ended)
            break; // the failure is reported
        afterRound(round);
    }
    // Shows that the work can still be completed after the kills; it also runs when a failed round
    // broke the loop.
    k.finished = runToStep(program, args, 0, env).ended;
    EXPECT_TRUE(k.finished) << name << ": the last run did not end well";
    return k;
}

// The child gets the test's own environment. False also comes back for a run that failed, which
// runToStep has by then reported as a test failure.
bool runKilledAtStep(const QString& program, const QStringList& args, long maxStep, QRandomGenerator& rng,
                     StepKills& record)
{
    const long step = 1 + long(rng.bounded(quint32(std::max(maxStep, 1L))));
    const StepRun run = runToStep(program, args, step);
    record.add(step, run);
    return run.killed;
}

void printStepKills(const char* name, const StepKills& k, long wholeRun, long maxStep)
{
    std::string line = std::string(name) + ": " + std::to_string(k.rounds) + " rounds, " + std::to_string(k.kills) +
                       " killed, " + std::to_string(k.ranToEnd) + " ran to the end (a whole run " +
                       std::to_string(wholeRun) + " steps, drawn from 1.." + std::to_string(maxStep) + "); steps:";
    // Steps 12, 87 and 40 with only the second not killed print as "12 87+ 40".
    for (int i = 0; i < k.steps.size(); ++i)
        line += ' ' + std::to_string(k.steps[i]) + (k.killedInRound[i] ? "" : "+");
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void withDatabaseFile(const QString& dbFile, const std::function<void(const QSqlDatabase&)>& fn)
{
    // A new name for each call lets fn call this function again without replacing the connection
    // it is using.
    static int serial = 0;
    const QString name = QStringLiteral("qvtest-file-%1").arg(++serial);
    {
        QString error;
        if (!qv::db::openExisting(name, dbFile, &error)) {
            ADD_FAILURE() << error.toStdString();
            return;
        }
        // The handle is meant for the length of the call: a copy kept by fn would still be in use
        // when the connection is closed and removed below.
        fn(QSqlDatabase::database(name));
        QSqlDatabase::database(name).close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace qvtest
