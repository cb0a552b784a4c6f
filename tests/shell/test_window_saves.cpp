// The rules every window folder keeps, read from the sources: windows call their
// subsystem's save function, which owns the transaction (no source file that defines
// members of a window class opens a qv::db::Transaction); a window's controls are
// private (found by objectName in tests); windows are opened by their typed openings,
// never by a class name in a string; no window calls another by a method name in a
// string. Each rule is a function over a file's text, shown first to catch a planted
// fault and then run over every folder of the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

QString sourceRoot()
{
    const QString set = qEnvironmentVariable("QUORVIA_SOURCE_DIR");
    return set.isEmpty() ? QStringLiteral(QUORVIA_SOURCE_ROOT) : set;
}

QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Every folder of the program: a folder of the source root with its own CMakeLists.txt,
// but the tests, the benchmarks and the build's own folders.
QStringList programFolders()
{
    static const QSet<QString> notProgram{u"tests"_s, u"bench"_s, u"cmake"_s, u"docs"_s, u"scripts"_s};
    QStringList out;
    const QDir root(sourceRoot());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!notProgram.contains(name) && !name.startsWith(u"build"_s) && QFile::exists(root.filePath(name) + u"/CMakeLists.txt"_s))
            out << name;
    return out;
}

// The files of the program's folders with one of the suffixes: path, text.
QHash<QString, QString> programFiles(const QStringList& patterns)
{
    QHash<QString, QString> out;
    for (const QString& name : programFolders()) {
        QDirIterator it(sourceRoot() + u'/' + name, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out.insert(QDir(sourceRoot()).relativeFilePath(path), readAll(path));
        }
    }
    return out;
}

// ---- the rules, over a file's text ----

const QRegularExpression kWindowDecl(
    uR"re(class\s+(\w+)\s*(?:final\s*)?:\s*public\s+(?:QDialog|QWidget|QMainWindow|QFrame)\b)re"_s);

// The classes of a header that are windows (derived from a Qt window class).
QSet<QString> windowClasses(const QString& header)
{
    QSet<QString> out;
    auto m = kWindowDecl.globalMatch(header);
    while (m.hasNext())
        out.insert(m.next().captured(1));
    return out;
}

// Whether a source file defines members of one of the windows: a member defined at
// the start of a line, "void TFEditPerson::save(", "TFLogin::TFLogin(".
bool definesWindowMembers(const QString& source, const QSet<QString>& windows)
{
    for (const QString& w : windows)
        if (source.contains(QRegularExpression(u"(^|\\n)[A-Za-z_][^\\n=;(]*\\b"_s + w + u"::~?\\w+\\("_s)))
            return true;
    return false;
}

bool opensTransaction(const QString& source)
{
    static const QRegularExpression tx(uR"re(\bTransaction\s+\w+\s*[({])re"_s);
    return tx.match(source).hasMatch();
}

// The body of the class whose declaration ends at from (the text between its braces).
QString classBody(const QString& header, qsizetype from)
{
    const qsizetype open = header.indexOf(u'{', from);
    if (open < 0)
        return {};
    int depth = 0;
    for (qsizetype i = open; i < header.size(); ++i) {
        if (header[i] == u'{')
            ++depth;
        else if (header[i] == u'}' && --depth == 0)
            return header.mid(open + 1, i - open - 1);
    }
    return {};
}

// The controls each window of a header declares in its public part: pointers to Qt
// or program widgets ("QLineEdit* E_num;", "qv::grid::GridView* DBG_list = nullptr;").
QHash<QString, QStringList> publicControls(const QString& header)
{
    static const QRegularExpression access(uR"re(^\s*(public|protected|private)(?:\s+(?:slots|Q_SLOTS))?\s*:)re"_s,
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression inlineBody(uR"re(\{[^{}]*\})re"_s);
    static const QRegularExpression member(
        uR"re(^\s*(?:Q\w+|qv::[\w:]+)\s*\*\s*(\w+)\s*(?:=\s*nullptr\s*)?((?:,\s*\*?\s*\w+\s*(?:=\s*nullptr\s*)?)*);)re"_s,
        QRegularExpression::MultilineOption);
    QHash<QString, QStringList> out;
    auto m = kWindowDecl.globalMatch(header);
    while (m.hasNext()) {
        const auto decl = m.next();
        QString body = classBody(header, decl.capturedEnd());
        // inline member functions say nothing of the members
        for (QString before; before != body;) {
            before = body;
            body.replace(inlineBody, u"{}"_s);
        }
        QString part = u"private"_s; // a class starts private
        qsizetype at = 0;
        const auto scan = [&](const QString& text) {
            if (part != u"public"_s)
                return;
            auto mm = member.globalMatch(text);
            while (mm.hasNext()) {
                const auto x = mm.next();
                out[decl.captured(1)] << x.captured(1);
                for (const QString& more : x.captured(2).split(u',', Qt::SkipEmptyParts))
                    out[decl.captured(1)] << more.trimmed().remove(u'*').section(u'=', 0, 0).trimmed();
            }
        };
        auto a = access.globalMatch(body);
        while (a.hasNext()) {
            const auto s = a.next();
            scan(body.mid(at, s.capturedStart() - at));
            part = s.captured(1);
            at = s.capturedEnd();
        }
        scan(body.mid(at));
    }
    return out;
}

// Openings by a class name in a string: openWindow(u"TFSendOneSms"_s, ...),
// registerOpener(QStringLiteral("TFabout"), ...).
QStringList stringOpenings(const QString& source)
{
    static const QRegularExpression byName(
        uR"re(\b(?:openWindow|registerOpener|hasOpener)\s*\(\s*(?:(?:QStringLiteral|QString|QLatin1String|QLatin1StringView)\s*\(\s*)?u?")re"_s);
    QStringList out;
    auto m = byName.globalMatch(source);
    while (m.hasNext())
        out << m.next().captured(0);
    return out;
}

// Calls of a method by its name in a string: invokeMethod(owner, "SetGoodsLibId", ...).
QStringList callsByMethodName(const QString& source)
{
    static const QRegularExpression byName(uR"re(\binvokeMethod\s*\([^;"]*?,\s*"(\w+)")re"_s);
    QStringList out;
    auto m = byName.globalMatch(source);
    while (m.hasNext())
        out << m.next().captured(1);
    return out;
}

// Questions whether another window can be opened (hasOpener) and the hint of a window
// "not yet provided": every window is registered at start, so a window opens what it
// needs and never greys a button for a missing opener.
QStringList opennessChecks(const QString& source)
{
    static const QRegularExpression asks(uR"re(\b(?:hasOpener\s*(?:<[\w:]+>)?\s*\(|notYetBuiltTip\s*\())re"_s);
    QStringList out;
    auto m = asks.globalMatch(source);
    while (m.hasNext())
        out << m.next().captured(0);
    return out;
}

// ---- each rule catches a planted fault ----

TEST(WindowRules, EachRuleCatchesAPlantedFault)
{
    const QString header = uR"fx(
class TFPlanted : public QDialog {
public:
    explicit TFPlanted(QWidget* parent = nullptr);
    int count() const { QLabel* notAMember = nullptr; return 0; }
    QLineEdit* E_num;
    qv::grid::GridView* DBG_list = nullptr;
    QPushButton *BB_ok, *BB_cancel;
signals:
    void done();
private:
    QLabel* lblHidden;
};
class Helper {
public:
    QLineEdit* notAWindow;
};
)fx"_s;
    EXPECT_EQ(windowClasses(header), QSet<QString>{u"TFPlanted"_s});
    EXPECT_EQ(publicControls(header).value(u"TFPlanted"_s),
              (QStringList{u"E_num"_s, u"DBG_list"_s, u"BB_ok"_s, u"BB_cancel"_s}));
    EXPECT_EQ(publicControls(header).size(), 1);
    // the same window with its controls in its private part
    QString tidy = header;
    tidy.replace(u"public:\n    explicit"_s, u"private:\n    int x;\npublic:\n    explicit"_s);
    tidy.replace(u"    QLineEdit* E_num;\n"_s, QString()).replace(u"    qv::grid::GridView* DBG_list = nullptr;\n"_s, QString());
    tidy.replace(u"    QPushButton *BB_ok, *BB_cancel;\n"_s, QString());
    EXPECT_TRUE(publicControls(tidy).isEmpty());

    const QString source = uR"fx(
void TFPlanted::BB_okClick()
{
    qv::db::Transaction t(db);
    QMetaObject::invokeMethod(owner, "SetGoodsLibId", Q_ARG(QString, id));
    qv::openWindow(u"TFSendOneSms"_s, this, {{u"mobileNo"_s, n}});
    qv::registerOpener(QStringLiteral("TFabout"), opener);
}
)fx"_s;
    EXPECT_TRUE(definesWindowMembers(source, windowClasses(header)));
    EXPECT_FALSE(definesWindowMembers(source, {u"TFOther"_s}));
    EXPECT_TRUE(opensTransaction(source));
    EXPECT_EQ(callsByMethodName(source), QStringList{u"SetGoodsLibId"_s});
    EXPECT_EQ(stringOpenings(source).size(), 2);
    const QString greyed = uR"fx(
    d->BB_sms->setEnabled(qv::hasOpener<qv::OpenSendOneSms>());
    if (!qv::hasOpener(u"TFCnCal"_s))
        b->setToolTip(qv::notYetBuiltTip());
)fx"_s;
    EXPECT_EQ(opennessChecks(greyed).size(), 3);

    const QString clean = uR"fx(
void TFPlanted::BB_okClick()
{
    qv::goods::saveGoods(db, record);
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
    qv::openWindow(qv::OpenSendOneSms{.mobileNo = n}, this);
    qv::registerOpener<qv::OpenAbout>(opener);
    return qv::hasOpener(QLatin1StringView(Open::window));
}
)fx"_s;
    EXPECT_FALSE(opensTransaction(clean));
    EXPECT_TRUE(callsByMethodName(clean).isEmpty());
    EXPECT_TRUE(stringOpenings(clean).isEmpty());
    EXPECT_TRUE(opennessChecks(uR"fx(qv::openWindow(qv::OpenCnCal{}, this);)fx"_s).isEmpty());
}

// ---- over every folder ----

TEST(WindowRules, EveryWindowFolderIsScanned)
{
    ASSERT_FALSE(sourceRoot().isEmpty());
    const QStringList folders = programFolders();
    for (const char* f : {"app", "customers", "devicelink", "finance", "goods", "history", "sales", "shell", "telephony",
                          "updater"})
        EXPECT_TRUE(folders.contains(QLatin1StringView(f))) << f;
    EXPECT_FALSE(folders.contains(u"tests"_s));
}

TEST(WindowRules, NoWindowFileOpensATransaction)
{
    const QHash<QString, QString> headers = programFiles({u"*.h"_s});
    QSet<QString> windows;
    for (const QString& text : headers)
        windows.unite(windowClasses(text));
    QStringList offenders;
    int windowFiles = 0;
    const QHash<QString, QString> sources = programFiles({u"*.cpp"_s});
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        if (!definesWindowMembers(it.value(), windows))
            continue;
        ++windowFiles;
        if (opensTransaction(it.value()))
            offenders << it.key();
    }
    EXPECT_GT(windowFiles, 100); // the scan found the windows of every folder
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u", "_s).toStdString();
}

TEST(WindowRules, NoWindowIsOpenedByAClassNameInAString)
{
    QStringList offenders;
    const QHash<QString, QString> files = programFiles({u"*.cpp"_s, u"*.h"_s});
    for (auto it = files.begin(); it != files.end(); ++it)
        if (const QStringList found = stringOpenings(it.value()); !found.isEmpty())
            offenders << it.key() + u": "_s + found.join(u" | "_s);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
}

TEST(WindowRules, NoWindowAsksWhetherAnotherCanBeOpened)
{
    // the registry itself (shell/WindowOpeners) answers the tests of the registrations
    QStringList offenders;
    const QHash<QString, QString> files = programFiles({u"*.cpp"_s, u"*.h"_s});
    for (auto it = files.begin(); it != files.end(); ++it)
        if (const QStringList found = opennessChecks(it.value());
            !found.isEmpty() && !it.key().startsWith(u"shell/WindowOpeners"_s))
            offenders << it.key() + u": "_s + found.join(u" | "_s);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
}

TEST(WindowRules, NoWindowCallsAnotherByAMethodName)
{
    // the window files (a kit below them may signal Qt's own views by name)
    const QHash<QString, QString> headers = programFiles({u"*.h"_s});
    QSet<QString> windows;
    for (const QString& text : headers)
        windows.unite(windowClasses(text));
    QStringList offenders;
    const QHash<QString, QString> files = programFiles({u"*.cpp"_s});
    for (auto it = files.begin(); it != files.end(); ++it)
        if (const QStringList found = callsByMethodName(it.value());
            !found.isEmpty() && definesWindowMembers(it.value(), windows))
            offenders << it.key() + u": "_s + found.join(u", "_s);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
}

// Every window keeps its controls private.
TEST(WindowRules, NoWindowHasPublicControls)
{
    QStringList offenders;
    int windows = 0;
    const QHash<QString, QString> headers = programFiles({u"*.h"_s});
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        windows += int(windowClasses(it.value()).size());
        const QHash<QString, QStringList> found = publicControls(it.value());
        for (auto w = found.begin(); w != found.end(); ++w)
            if (!w.value().isEmpty())
                offenders << it.key() + u": "_s + w.key() + u" "_s + w.value().join(u", "_s);
    }
    EXPECT_GT(windows, 150);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
}

} // namespace
