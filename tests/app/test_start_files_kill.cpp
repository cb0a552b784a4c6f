// The program's start killed before each call that changes a file of its folders (the
// program folder, the settings folder, the lock folder and the log's), counted from outside the
// program by a preloaded library (tests/crash/file_call_kill.c): every write, sync,
// truncation, rename, link, removal and folder or file made. After each kill the next
// start must reach its main window without a box, with every shipped file whole and
// the database whole, nothing left of the killed start in the settings and lock folders, on a fresh folder, one already used and one whose database an
// older program left; right after the kill, nothing in sight in the settings folder
// that a whole start does not leave there.
#include "DatabaseFiles.h"
#include "TestKit.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

namespace {

// What a start left and what the start after it showed.
struct KilledRound {
    long call = 0;           // the call the start was killed before
    QString killedCall;      // that call as the library logged it ("rename MassNote.emp")
    bool killed = false;     // killed there (else it ran to its end)
    bool nextReachedMain = false;
    QString problem;         // what is wrong after the next start; empty when nothing
    qint64 nextMs = 0;       // how long the next start took, for the table only
};

class StartFilesKillBase : public qvtest::ProgramFolderTest {
protected:
    // A set of the start's folders below root: home (the program folder), settings,
    // run (the lock folder), and beside them the logs of one run.
    struct Folders {
        QString root;
        QString home() const { return root + QStringLiteral("/home"); }
        QString settings() const { return root + QStringLiteral("/settings"); }
        QString run() const { return root + QStringLiteral("/run"); }
    };

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        // the library compares paths as the kernel names them
        base = QFileInfo(folder() + QStringLiteral("..")).canonicalFilePath() + QStringLiteral("/kill");
        ASSERT_TRUE(QDir().mkpath(base));
        start = makeFolders(QStringLiteral("start"));
        share = QFileInfo(qEnvironmentVariable("QUORVIA_SHARE")).canonicalFilePath();
        ASSERT_FALSE(share.isEmpty());
        ASSERT_TRUE(QFileInfo::exists(library)) << library.toStdString();
    }

    Folders makeFolders(const QString& name) const
    {
        Folders f{base + QLatin1Char('/') + name};
        QDir(f.root).removeRecursively();
        for (const QString& d : {f.home(), f.settings(), f.run(), f.root + QStringLiteral("/log")})
            QDir().mkpath(d);
        // the folders the program makes are the user's alone; made here, they are too
        for (const QString& d : {f.home(), f.settings(), f.run()})
            QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return f;
    }

    QProcessEnvironment environmentFor(const Folders& f) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QUORVIA_HOME"), f.home());
        env.insert(QStringLiteral("QUORVIA_SETTINGS"), f.settings() + QStringLiteral("/BVCRM.conf"));
        env.insert(QStringLiteral("QUORVIA_RUNTIME_DIR"), f.run());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), f.root + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("QUORVIA_MSGBOX_LOG"), f.root + QStringLiteral("/boxes.log"));
        env.insert(QStringLiteral("QUORVIA_LOG_DIR"), f.root + QStringLiteral("/log"));
        env.remove(QStringLiteral("QV_KILL_STEP"));
        return env;
    }

    // One start in the folders: with killAt > 0 killed before its killAt-th call that
    // changes a file there (the calls logged to root/calls.log); 0 runs it whole,
    // counting. Its output; *killed tells whether it died of the kill, *ended whether
    // it ended with exit code 0.
    QByteArray startIn(const Folders& f, long killAt, bool counted, bool* killed, bool* ended) const
    {
        QProcessEnvironment env = environmentFor(f);
        if (counted) {
            const QString preload = env.value(QStringLiteral("LD_PRELOAD"));
            env.insert(QStringLiteral("LD_PRELOAD"), preload.isEmpty() ? library : library + u':' + preload);
            env.insert(QStringLiteral("QV_FILE_CALL_DIRS"),
                       f.home() + u':' + f.settings() + u':' + f.run() + u':' + f.root + QStringLiteral("/log"));
            env.insert(QStringLiteral("QV_FILE_CALL_LOG"), f.root + QStringLiteral("/calls.log"));
            if (killAt > 0)
                env.insert(QStringLiteral("QV_FILE_CALL_KILL"), QString::number(killAt));
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(child, {});
        *killed = *ended = false;
        // no limit on the clock, which a busy machine stretches: a start that stops
        // working is found by the test main's watchdog, which counts its CPU too
        if (!p.waitForStarted() || !p.waitForFinished(-1)) {
            p.kill();
            p.waitForFinished();
            return p.readAll() + "\n(could not be waited for)";
        }
        *killed = p.exitStatus() == QProcess::CrashExit && p.exitCode() == SIGKILL;
        *ended = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        return p.readAll();
    }

    static QByteArray readAll(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Copies the folders of the starting state into those given, modes kept.
    static bool copyFolders(const Folders& from, const Folders& to)
    {
        for (const auto& [a, b] : {std::pair{from.home(), to.home()}, std::pair{from.settings(), to.settings()},
                                   std::pair{from.run(), to.run()}}) {
            QDir(b).removeRecursively();
            if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), a, b}) != 0)
                return false;
        }
        return true;
    }

    // The names below a folder, hidden ones too, but for the upgrade's safety copies
    // ("MassNote.mdb.v<version>-<time>.bak"), which go to *copies: a start killed in
    // the chain leaves the one of its starting version, and the next start takes one of
    // the version it starts from.
    static QStringList namesBelow(const QString& dir, QStringList* copies = nullptr)
    {
        static const QRegularExpression copy(QStringLiteral("^MassNote\\.mdb\\.v[0-9.]+-\\d{8}-\\d{6}(-\\d+)?\\.bak$"));
        QStringList out;
        QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(dir).relativeFilePath(it.next());
            if (!copy.match(rel).hasMatch())
                out << rel;
            else if (copies)
                *copies << dir + u'/' + rel;
        }
        out.sort();
        return out;
    }

    // PRAGMA integrity_check of a database file ("ok" when whole) and its version.
    static std::pair<QString, QString> checkDatabase(const QString& db)
    {
        sqlite3* h = nullptr;
        QString check, version;
        if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            auto text = [h](const char* sql) {
                sqlite3_stmt* st = nullptr;
                QString out;
                if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK)
                    while (sqlite3_step(st) == SQLITE_ROW)
                        out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                else
                    out = QString::fromUtf8(sqlite3_errmsg(h));
                sqlite3_finalize(st);
                return out;
            };
            check = text("PRAGMA integrity_check");
            version = text("select DBVersion from s_DBInfo");
        } else {
            check = QString::fromUtf8(sqlite3_errmsg(h));
        }
        sqlite3_close(h);
        return {check, version};
    }

    // What is wrong with the folders after a start that should have come up: the boxes
    // it showed, a shipped file not equal to its source (or, for the file the shop
    // edited, not as edited), the template left, the database damaged or not at the
    // program's version, names a whole start does not leave.
    QString problemsIn(const Folders& f) const
    {
        QStringList wrong;
        if (const QByteArray shown = readAll(f.root + QStringLiteral("/boxes.log")); !shown.isEmpty())
            wrong << QStringLiteral("boxes: ") + QString::fromUtf8(shown).trimmed();
        QDirIterator it(share, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString rel = QDir(share).relativeFilePath(src);
            if (rel == QLatin1String("MassNote.emp"))
                continue;
            const QByteArray want = editedByTheShop.contains(rel) ? editedByTheShop.at(rel) : readAll(src);
            if (!QFileInfo::exists(f.home() + u'/' + rel))
                wrong << rel + QStringLiteral(" missing");
            else if (readAll(f.home() + u'/' + rel) != want)
                wrong << rel + QStringLiteral(" not whole or not as the shop left it");
        }
        if (QFileInfo::exists(f.home() + QStringLiteral("/MassNote.emp")))
            wrong << QStringLiteral("MassNote.emp left");
        const QString db = f.home() + QStringLiteral("/MassNote.mdb");
        if (!QFileInfo::exists(db)) {
            wrong << QStringLiteral("no MassNote.mdb");
        } else {
            const auto [check, version] = checkDatabase(db);
            if (check != QLatin1String("ok"))
                wrong << QStringLiteral("integrity_check: ") + check;
            if (version != programVersion)
                wrong << QStringLiteral("database at version ") + version;
        }
        QStringList copies;
        const QStringList names = namesBelow(f.home(), &copies);
        for (const QString& copy : copies)
            if (const QString check = checkDatabase(copy).first; check != QLatin1String("ok"))
                wrong << QFileInfo(copy).fileName() + QStringLiteral(": ") + check;
        if (names != wholeStartNames) {
            QStringList extra, missing;
            for (const QString& n : names)
                if (!wholeStartNames.contains(n))
                    extra << n;
            for (const QString& n : wholeStartNames)
                if (!names.contains(n))
                    missing << n;
            wrong << QStringLiteral("names left: ") + extra.join(u' ') + QStringLiteral("; missing: ") +
                         missing.join(u' ');
        }
        // the settings and lock folders hold what a whole start leaves there, nothing of a
        // killed save (its new file, its lock) or a killed start
        for (const auto& [dir, want] : {std::pair{f.settings(), wholeSettingsNames}, std::pair{f.run(), wholeRunNames}})
            if (const QStringList left = namesBelow(dir); left != want)
                wrong << QDir(f.root).relativeFilePath(dir) + QStringLiteral(" holds ") + left.join(u' ') +
                             QStringLiteral(" (a whole start leaves ") + want.join(u' ') + u')';
        return wrong.join(QStringLiteral("; "));
    }

    // The starting state is in `start`: counts a whole start's calls from there, then
    // kills a start from there before each kill point (below) and starts again; prints
    // the table of the rounds by the call killed before.
    void killBeforeEachCall(const char* name)
    {
        // a whole start, counted
        Folders whole = makeFolders(QStringLiteral("whole"));
        ASSERT_TRUE(copyFolders(start, whole));
        bool killed = false, ended = false;
        const QByteArray out = startIn(whole, 0, true, &killed, &ended);
        ASSERT_TRUE(ended && out.contains("main window at step")) << out.toStdString();
        wholeStartNames = namesBelow(whole.home());
        wholeSettingsNames = namesBelow(whole.settings());
        wholeRunNames = namesBelow(whole.run());
        const QStringList calls =
            QString::fromUtf8(readAll(whole.root + QStringLiteral("/calls.log"))).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_FALSE(calls.isEmpty());
        ASSERT_EQ(problemsIn(whole).toStdString(), "") << "a whole start";

        // The kill points: every call. Where a whole start makes hundreds of them (the
        // upgrade chain's page writes), of each run of writes to one file its first,
        // middle and last only: the ones between leave the same kind of half-written
        // journal or page. Under the sanitizers, where each start is several times
        // slower, every call that makes, names or removes a file, and of the others a
        // spread of about thirty (every fourth at least).
        const auto callOf = [&](long n) { return calls[n - 1].section(u' ', 1, 1); };
        const auto pathOf = [&](long n) { return calls[n - 1].section(u' ', 2); };
        const auto isWrite = [&](long n) { return n >= 1 && n <= calls.size() && callOf(n).contains(u"write"); };
        const bool thin = calls.size() > 250;
        const auto namesAFile = [&](long n) {
            const QString call = callOf(n);
            return call == QLatin1String("rename") || call == QLatin1String("link") ||
                   call == QLatin1String("unlink") || call == QLatin1String("mkdir") || call == QLatin1String("open");
        };
        QList<long> all;
        for (long n = 1; n <= calls.size(); ++n) {
            if (thin && isWrite(n)) {
                long first = n, last = n;
                while (isWrite(first - 1) && pathOf(first - 1) == pathOf(n))
                    --first;
                while (isWrite(last + 1) && pathOf(last + 1) == pathOf(n))
                    ++last;
                if (n != first && n != last && n != (first + last) / 2)
                    continue;
            }
            all << n;
        }
        const qsizetype others = std::count_if(all.begin(), all.end(), [&](long n) { return !namesAFile(n); });
        const qsizetype stride = std::max<qsizetype>(4, others / 30);
        QList<long> points;
        qsizetype other = 0;
        for (long n : all)
            if (!qvtest::kSanitized || namesAFile(n) || other++ % stride == 0)
                points << n;

        // the rounds, a few at a time, each in folders of its own
        std::vector<KilledRound> rounds(std::size_t(points.size()));
        std::atomic<int> next{0};
        auto work = [&](int worker) {
            const Folders f = makeFolders(QStringLiteral("round%1").arg(worker));
            for (int i = next++; i < points.size(); i = next++) {
                KilledRound& r = rounds[std::size_t(i)];
                r.call = points[i];
                if (!copyFolders(start, f)) {
                    r.problem = QStringLiteral("folders not copied");
                    continue;
                }
                QFile::remove(f.root + QStringLiteral("/calls.log"));
                QFile::remove(f.root + QStringLiteral("/boxes.log"));
                bool k = false, e = false;
                const QByteArray killedOut = startIn(f, r.call, true, &k, &e);
                r.killed = k;
                for (const QString& line : QString::fromUtf8(readAll(f.root + QStringLiteral("/calls.log")))
                                               .split(u'\n', Qt::SkipEmptyParts))
                    if (line.startsWith(QStringLiteral("kill ")))
                        r.killedCall = line.section(u' ', 2, 2) + u' ' +
                                       QDir(f.root).relativeFilePath(line.section(u' ', 3));
                if (!k && !e) {
                    r.problem = QStringLiteral("the killed start failed: ") + QString::fromUtf8(killedOut.right(2000));
                    continue;
                }
                // nothing in sight beside the settings store that a whole start does not
                // leave: what the killed start left there is hidden
                QStringList shown =
                    QDir(f.settings()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
                shown.removeIf([&](const QString& n) { return wholeSettingsNames.contains(n); });
                if (!shown.isEmpty())
                    r.problem = QStringLiteral("after the kill the settings folder shows ") + shown.join(u' ') +
                                QStringLiteral("; ");
                QFile::remove(f.root + QStringLiteral("/boxes.log"));
                QElapsedTimer took;
                took.start();
                const QByteArray nextOut = startIn(f, 0, false, &k, &e);
                r.nextMs = took.elapsed();
                r.nextReachedMain = e && nextOut.contains("main window at step");
                r.problem += problemsIn(f);
                if (!r.nextReachedMain)
                    r.problem += QStringLiteral(" (the next start: ") + QString::fromUtf8(nextOut.right(2000)) + u')';
            }
        };
        const int workers = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back(work, w);
        for (auto& t : threads)
            t.join();

        // the table: each kind of call killed before, how often, and how the next start went
        std::map<QString, std::pair<int, int>> byCall; // call -> rounds, next start up and whole
        int killedRounds = 0, good = 0;
        const KilledRound* slowest = nullptr;
        for (const KilledRound& r : rounds) {
            if (!slowest || r.nextMs > slowest->nextMs)
                slowest = &r;
            SCOPED_TRACE(QStringLiteral("killed before call %1 (%2)").arg(r.call).arg(r.killedCall).toStdString());
            EXPECT_TRUE(r.nextReachedMain);
            EXPECT_TRUE(r.problem.isEmpty()) << r.problem.toStdString();
            const QString kind = r.killed ? r.killedCall.section(u' ', 0, 0) + u' ' +
                                                r.killedCall.section(u' ', 1).section(u'/', 0, 0)
                                          : QStringLiteral("(ran to its end)");
            auto& [n, ok] = byCall[kind];
            ++n;
            killedRounds += r.killed ? 1 : 0;
            if (r.nextReachedMain && r.problem.isEmpty()) {
                ++ok;
                ++good;
            }
        }
        std::printf("%s: a whole start makes %lld file calls; %lld kill points, %d killed, next start up and "
                    "whole after %d\n",
                    name, static_cast<long long>(calls.size()), static_cast<long long>(points.size()), killedRounds,
                    good);
        if (slowest)
            std::printf("  the slowest next start: %.1f s, after the kill before call %ld (%s)\n",
                        double(slowest->nextMs) / 1000.0, slowest->call, slowest->killedCall.toUtf8().constData());
        for (const auto& [kind, counts] : byCall)
            std::printf("  %-40s %4d killed, next start good %4d\n", kind.toUtf8().constData(), counts.first,
                        counts.second);
        std::fflush(stdout);
    }

    // A whole start from an empty folder into `into`.
    void startOnce(const Folders& into)
    {
        bool killed = false, ended = false;
        const QByteArray out = startIn(into, 0, false, &killed, &ended);
        ASSERT_TRUE(ended && out.contains("main window at step")) << out.toStdString();
        ASSERT_EQ(readAll(into.root + QStringLiteral("/boxes.log")), QByteArray());
    }

    const QString child = qvtest::binDir() + QStringLiteral("/app_start_child");
    const QString library = qvtest::binDir() + QStringLiteral("/file_call_kill.so");
    QString base;
    QString share;
    Folders start;
    QStringList wholeStartNames;
    QStringList wholeSettingsNames;
    QStringList wholeRunNames;
    std::map<QString, QByteArray> editedByTheShop; // shipped files the shop changed, as changed
    const QString programVersion = qv::schema::readFileVersion(qvtest::builtTemplatePath()).value_or(QString());
};

// A new install: nothing in the folders yet.
class FreshFolderStartKill : public StartFilesKillBase {};

TEST_F(FreshFolderStartKill, TheNextStartComesUpWholeAfterAKillBeforeAnyFileCall)
{
    killBeforeEachCall("fresh folder");
}

// A folder the program has started in before, one of whose forms the shop changed.
class UsedFolderStartKill : public StartFilesKillBase {};

TEST_F(UsedFolderStartKill, TheNextStartComesUpWholeAfterAKillBeforeAnyFileCall)
{
    startOnce(start);
    QFile::remove(start.root + QStringLiteral("/boxes.log"));
    editedByTheShop[QStringLiteral("SaleBill.rmf")] = "the shop's own sale bill\n";
    QFile form(start.home() + QStringLiteral("/SaleBill.rmf"));
    ASSERT_TRUE(form.open(QIODevice::WriteOnly | QIODevice::Truncate));
    form.write(editedByTheShop[QStringLiteral("SaleBill.rmf")]);
    form.close();
    killBeforeEachCall("used folder");
}

// A folder of an older program: its database at the first version of the upgrade
// chain, and two forms that program did not ship yet.
class UpgradedFolderStartKill : public StartFilesKillBase {};

TEST_F(UpgradedFolderStartKill, TheNextStartComesUpWholeAfterAKillBeforeAnyFileCall)
{
    startOnce(start);
    QFile::remove(start.root + QStringLiteral("/boxes.log"));
    const QString db = start.home() + QStringLiteral("/MassNote.mdb");
    ASSERT_TRUE(QFile::remove(db));
    ASSERT_NO_FATAL_FAILURE(qvtest::makeOldDatabase(db, QStringLiteral("3.0")));
    ASSERT_EQ(qv::schema::readFileVersion(db).value_or(QString()), QStringLiteral("3.0"));
    // the shop checked for a new version a few days ago: the start asks nothing
    const QByteArray checked = "update s_DBInfo set UserDefField1 = '" +
                               QDate::currentDate().addDays(-3).toString(QStringLiteral("yyyy-M-d")).toUtf8() + "'";
    qvtest::onFile(db, checked.constData());
    for (const QString& added : {QStringLiteral("SaleBill4.rmf"), QStringLiteral("信封/信封模板.dot")})
        ASSERT_TRUE(QFile::remove(start.home() + u'/' + added));
    killBeforeEachCall("upgraded folder");
}

} // namespace
