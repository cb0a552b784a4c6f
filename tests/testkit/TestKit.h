#pragma once
#include <QSqlDatabase>
#include <functional>
// Shared test helpers: a fresh program folder, scripted message boxes, the clock.
#include "MsgBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace qvtest {

// Whether this build runs under AddressSanitizer (GCC says so by a macro, clang by
// __has_feature).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// AddressSanitizer keeps freed memory in quarantine (256 MB) and maps its shadow, so
// under it a process's size says nothing of what the program holds: memory bounds
// are checked in the plain build, and the sanitizer build says it skipped them.
inline constexpr bool kProcessSizeTells = !kSanitized;

// How many rounds a kill test kills its child, each round the same write killed at
// another point. The plain build's suite runs them all. Under the sanitizers a child
// runs several times slower, and what that suite looks for is a memory fault on the
// paths of a killed and a resumed write, not one more kill point: it runs a quarter
// of the rounds, never fewer than four.
constexpr int killRounds(int rounds)
{
    return kSanitized ? std::max(4, rounds / 4) : rounds;
}

// A wait for something that one test program at a time holds (the private X server):
// while one of these lives, the hung-test watchdog takes the wait as progress, as the
// program that holds the thing is watched by its own watchdog; the limit on the clock
// still holds.
class WaitForAnotherProgram {
public:
    WaitForAnotherProgram();
    ~WaitForAnotherProgram();
    WaitForAnotherProgram(const WaitForAnotherProgram&) = delete;
    WaitForAnotherProgram& operator=(const WaitForAnotherProgram&) = delete;
};
// True while a test waits for another program (WaitForAnotherProgram).
bool waitingForAnotherProgram();

// Serves events until the condition holds; true when it did. Loopback, a pty and a
// second process answer at once on an idle machine; the bound is on the clock and
// generous, because a loaded two-core machine running other tests beside this one
// can hold a process off the processor for seconds.
template <class Pred>
bool pumpUntil(Pred done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        QThread::usleep(250);
    }
    return done();
}

// Serves the events already queued, a few passes over them.
inline void pumpEvents(int passes = 5)
{
    for (int i = 0; i < passes; ++i)
        QCoreApplication::processEvents();
}

// Runs a nested event loop for one pass, as a shown box or a modal window does until
// it is answered: for tests that check nothing resumes on a widget gone meanwhile.
inline void runAsAModalLoop()
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

// Records every message box and answers from a script. A box is expected when the
// test queued an answer for it (answer) or announced it (expect: answered Ok, or
// Yes on a yes/no box). A box nobody expected fails the test that raised it and is
// answered Cancel (No on a yes/no box), so that it never blocks and never agrees.
class ScriptedBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes();
    void answer(qv::MbResult r) { m_answers.push_back(r); }
    // Announces n boxes answered with their default button.
    void expect(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            m_answers.push_back(std::nullopt);
    }
    // Answers every further box with its default button: for tests that only
    // look at which boxes came.
    void expectAny(bool on = true) { m_any = on; }
    // Boxes announced but not raised.
    size_t pending() const { return m_answers.size(); }
    const std::vector<qv::MessageBoxCall>& calls() const { return m_calls; }
    QStringList texts() const;
    bool saw(const QString& text) const;
    void clear() { m_calls.clear(); }

private:
    std::deque<std::optional<qv::MbResult>> m_answers;
    bool m_any = false;
    std::vector<qv::MessageBoxCall> m_calls;
};

// A test with its own program folder, settings store, lock folder and clock.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString folder() const; // with trailing '/'
    QString path(const QString& name) const { return folder() + name; }
    // Copies the built template database into the program folder.
    void putTemplate(const QString& asName = QStringLiteral("MassNote.emp"));
    void writeFile(const QString& name, const QByteArray& bytes);
    // Called from a fixture's constructor: the program folder is made on a memory file
    // system where there is one (/dev/shm), for tests that commit thousands of times
    // and would spend their time (and a loaded machine's disk queue) on the flushes,
    // which they do not test.
    void keepFolderInMemory() { m_folderInMemory = true; }

    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_folderInMemory = false;
    std::unique_ptr<ScriptedBoxes> boxes;
};

// The child of a window with that object name and class; fails the test loudly
// (and returns nullptr) when there is none.
template <class T>
T* child(const QObject* window, const char* objectName)
{
    if (!window) {
        ADD_FAILURE() << "no window to look for " << objectName << " in";
        return nullptr;
    }
    T* found = window->findChild<T*>(QLatin1StringView(objectName));
    if (!found)
        ADD_FAILURE() << window->metaObject()->className() << " has no " << T::staticMetaObject.className() << " named "
                      << objectName;
    return found;
}

// A control on a page that is made when first shown (the customer editor's upper
// tabs, PC_editPerson): found as child() finds it, else each page of the tab widget
// named tabs is shown in turn, as the user clicks its tab, until the control is made;
// the page shown before is shown again. Fails the test loudly when there is none.
template <class T>
T* pagedChild(const QObject* window, const char* objectName, const char* tabs = "PC_editPerson")
{
    if (!window)
        return child<T>(window, objectName);
    const QLatin1StringView name(objectName);
    if (T* found = window->findChild<T*>(name))
        return found;
    if (auto* pages = window->findChild<QTabWidget*>(QLatin1StringView(tabs))) {
        const int shown = pages->currentIndex();
        T* found = nullptr;
        for (int i = 0; i < pages->count() && !found; ++i) {
            pages->setCurrentIndex(i);
            found = window->findChild<T*>(name);
        }
        pages->setCurrentIndex(shown);
        if (found)
            return found;
    }
    return child<T>(window, objectName);
}

// Types a text into a box as the user does (replacing what it shows; an empty
// text clears it) and leaves it with the key given (Tab, or Return; Key_unknown
// leaves the text typed and the focus in the box).
void typeInto(QWidget* box, const QString& text, Qt::Key leaveWith = Qt::Key_Tab);

// Saves a picture of the window as <name>.png into $QUORVIA_SHOT_DIR when that is
// set (to look at a window by eye); popups given are painted over it where they
// stand on the screen.
void shot(QWidget* window, const char* name, const QList<QWidget*>& popups = {});

// The template database built with the program.
QString builtTemplatePath();
// The folder of the built programs.
QString binDir();

// The rows of a table in a database file, read on a connection of its own; -1 (and
// a test failure) when the file cannot be opened.
int countRowsIn(const QString& dbFile, const QString& table);

// ---- kill tests: the child killed at a step of its own work ----
// The child counts the steps of its work and kills itself with SIGKILL at the one its
// test drew (ChildSteps.h, its side): each round kills once, at a step drawn from the
// steps of a whole run, however fast or busy the machine is. How many rounds kill and
// where is fixed by the seed; a round whose step lies past the end of its run runs to
// the end and is counted as such.

// One run of a kill test's child with QV_KILL_STEP=step (0: none; env may name a step by
// QV_KILL_AT instead). A run that is neither killed at its step nor ends with exit code
// 0 fails the test; one that stops working is ended by the test main's watchdog.
struct StepRun {
    bool killed = false; // killed at its step
    bool ended = false;  // ran to its end, exit code 0
    long steps = -1;     // the steps of a run that ended, as it printed them
    QByteArray output;   // standard output and error
};
StepRun runToStep(const QString& program, const QStringList& args, long step,
                  const QProcessEnvironment& env = QProcessEnvironment());

// The steps of a whole run of the child (run it on a scratch copy of the test's data);
// -1, and a test failure, when it does not end with exit code 0.
long stepsOfWholeRun(const QString& program, const QStringList& args,
                     const QProcessEnvironment& env = QProcessEnvironment());

// What the rounds of a kill test did.
struct StepKills {
    int rounds = 0;
    int kills = 0;
    int ranToEnd = 0;
    QList<long> steps;           // the step drawn for each round
    QList<bool> killedInRound;   // whether that round was killed
    bool finished = false;       // the last run, unkilled, ended with exit code 0
    void add(long step, const StepRun& run);
};

// Runs the child rounds times with the same arguments, each round killed at a step rng
// draws from 1 to maxStep, and afterRound(round) after each; then runs it once more to
// its end, which must end with exit code 0.
// maxStep: a whole run's steps for work that a run does whole or not at all; a share
// of them for work that each killed run takes further, so that work is left for every
// round.
StepKills killAtSteps(const char* name, const QString& program, const QStringList& args, QRandomGenerator& rng,
                      int rounds, long maxStep, const std::function<void(int round)>& afterRound,
                      const QProcessEnvironment& env = QProcessEnvironment());

// One round of a kill test whose rounds differ (other arguments, data reset between
// them): the child killed at a step rng draws from 1 to maxStep, the round added to
// record. True when it was killed, false when it ran to its end (its run had fewer
// steps than the one drawn).
bool runKilledAtStep(const QString& program, const QStringList& args, long maxStep, QRandomGenerator& rng,
                     StepKills& record);

// Prints a kill test's rounds on one line of standard output, for the log: how many were
// killed and how many ran to the end, and each round's step (a '+' after a step past
// the end of its run).
void printStepKills(const char* name, const StepKills& k, long wholeRun, long maxStep);

// Calls fn with a connection of its own on a database file, closed afterwards.
void withDatabaseFile(const QString& dbFile, const std::function<void(const QSqlDatabase&)>& fn);

} // namespace qvtest

// Readable failure messages for date-times (found by lookup in QDateTime's namespace).
inline void PrintTo(const QDateTime& t, std::ostream* os)
{
    *os << t.toString(Qt::ISODateWithMs).toStdString() << " timeSpec " << int(t.timeSpec())
        << (t.isValid() ? "" : " (invalid)");
}
