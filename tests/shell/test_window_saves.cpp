// The rules every window folder keeps, read from the sources: windows call their
// subsystem's save function, which owns the transaction (no source file that defines
// members of a window opens a transaction, in any spelling); a window's controls are
// private (found by objectName in tests); windows are opened by their typed openings,
// never by a class name in a string; no window calls another by a method name, in a
// string or in a variable. A window is any class derived from a Qt window class,
// directly or through the program's own bases. No file includes a header of another
// top folder by a path: headers are found through the include folders of the libraries
// a target links. Each rule is a function over a file's text, shown first to catch
// planted faults and to pass a clean text, then run over every folder of the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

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

// The text with its comments blanked (line breaks kept), so a rule reads the code only;
// with blankTexts the insides of strings, raw strings and characters too.
QString codeWithoutComments(const QString& s, bool blankTexts = false)
{
    QString out = s;
    const auto at = [&s](qsizetype i) { return i < s.size() ? s[i] : QChar(); };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'/' && at(i + 1) == u'/') {
            for (; i < s.size() && s[i] != u'\n'; ++i)
                out[i] = u' ';
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype close = s.indexOf(u"*/"_s, i + 2);
            const qsizetype stop = close < 0 ? s.size() : close + 2;
            for (; i < stop; ++i)
                if (s[i] != u'\n')
                    out[i] = u' ';
            --i;
        } else if (c == u'"' && i > 0 && s[i - 1] == u'R') {
            // R"delim( ... )delim"
            const qsizetype open = s.indexOf(u'(', i);
            if (open < 0)
                break;
            const QString close = u')' + s.mid(i + 1, open - i - 1) + u'"';
            const qsizetype end = s.indexOf(close, open);
            const qsizetype stop = end < 0 ? s.size() : end + close.size() - 1;
            for (++i; blankTexts && i < stop; ++i)
                if (s[i] != u'\n')
                    out[i] = u' ';
            i = stop;
        } else if (c == u'"' || c == u'\'') {
            for (++i; i < s.size() && s[i] != c && s[i] != u'\n'; ++i) {
                if (s[i] == u'\\' && blankTexts)
                    out[i++] = u' ';
                else if (s[i] == u'\\')
                    ++i;
                if (blankTexts && i < s.size())
                    out[i] = u' ';
            }
        }
    }
    return out;
}

// A class or struct declared with bases: its name and the names of its bases without
// namespaces ("class TFRecieveList : public qv::ui::BillMoneyList {": TFRecieveList,
// BillMoneyList), and where its declaration ends.
struct DeclaredClass {
    QString name;
    QStringList bases;
    qsizetype end = 0;
};

QList<DeclaredClass> declaredClasses(const QString& text)
{
    static const QRegularExpression decl(
        uR"re(\b(?:class|struct)\s+(?:\w+\s+)??((?:\w+::)*\w+)\s*(?:final\s*)?:(?!:)\s*([^{;]*)\{)re"_s);
    static const QRegularExpression templateArgs(uR"re(<[^<>]*>)re"_s);
    QList<DeclaredClass> out;
    const QString code = codeWithoutComments(text);
    auto m = decl.globalMatch(code);
    while (m.hasNext()) {
        const auto x = m.next();
        if (code.lastIndexOf(u"enum"_s, x.capturedStart()) == x.capturedStart() - 5)
            continue; // enum class E : int {
        DeclaredClass c{x.captured(1).section(u"::"_s, -1), {}, x.capturedEnd() - 1};
        QString bases = x.captured(2);
        for (QString before; before != bases;) {
            before = bases;
            bases.remove(templateArgs);
        }
        for (QString b : bases.split(u',', Qt::SkipEmptyParts)) {
            b = b.trimmed();
            for (const QString& word : {u"virtual "_s, u"public "_s, u"protected "_s, u"private "_s, u"virtual "_s})
                if (b.startsWith(word))
                    b = b.mid(word.size()).trimmed();
            c.bases << b.section(u"::"_s, -1).trimmed();
        }
        out << c;
    }
    return out;
}

// The classes of the headers derived from a base isRoot accepts, directly or through
// other classes of the headers, whatever header declares the base.
template <class IsRoot>
QSet<QString> classesDerivedFrom(const QStringList& headers, IsRoot isRoot)
{
    QList<DeclaredClass> all;
    for (const QString& h : headers)
        all << declaredClasses(h);
    QSet<QString> out;
    for (bool grew = true; grew;) {
        grew = false;
        for (const DeclaredClass& c : all)
            if (!out.contains(c.name) && std::any_of(c.bases.begin(), c.bases.end(), [&](const QString& b) {
                    return isRoot(b) || out.contains(b);
                })) {
                out.insert(c.name);
                grew = true;
            }
    }
    return out;
}

// The windows among the classes of the headers: every class derived from a Qt window
// class, directly or through classes of the program (TFSaleList : TFHowSendList :
// QDialog).
QSet<QString> windowClasses(const QStringList& headers)
{
    static const QSet<QString> qtWindows{u"QDialog"_s, u"QWidget"_s, u"QMainWindow"_s, u"QFrame"_s, u"QGroupBox"_s};
    return classesDerivedFrom(headers, [](const QString& b) { return qtWindows.contains(b); });
}

// Whether a Qt class is a widget or an action a window shows: every Qt class but the
// objects behind the screen (models, timers, layouts, links ...).
bool isQtControl(const QString& name)
{
    static const QRegularExpression qt(uR"re(^Q[A-Z]\w*$)re"_s);
    static const QRegularExpression behind(
        uR"re(^Q(?:Object|Thread|Timer|ElapsedTimer|EventLoop|IODevice|File|Process|Settings|Translator|\w*Model|\w*Delegate|\w*Layout|\w*Validator|\w*Socket|\w*Server|\w*Reply|NetworkAccessManager|SerialPort|ButtonGroup|ActionGroup|Shortcut|SystemTrayIcon|FileSystemWatcher|Movie|SyntaxHighlighter|TextDocument|MimeData)$)re"_s);
    return qt.match(name).hasMatch() && !behind.match(name).hasMatch();
}

// The program's own widget classes among the classes of the headers (TDirTree :
// QTreeWidget, qv::grid::GridView : QWidget, the windows).
QSet<QString> widgetClasses(const QStringList& headers)
{
    return classesDerivedFrom(headers, [](const QString& b) { return isQtControl(b); });
}

// Whether a source file defines members of one of the windows: a member defined at
// the start of a line, "void TFEditPerson::save(", "TFLogin::TFLogin(".
bool definesWindowMembers(const QString& source, const QSet<QString>& windows)
{
    // one expression for all the windows, kept while the same windows are asked about
    static QSet<QString> madeFor;
    static QRegularExpression member;
    if (madeFor != windows || !member.isValid() || member.pattern().isEmpty()) {
        QStringList names(windows.begin(), windows.end());
        for (QString& n : names)
            n = QRegularExpression::escape(n);
        member.setPattern(u"(^|\\n)[A-Za-z_][^\\n=;(]*\\b(?:"_s + names.join(u'|') + u")::~?\\w+\\("_s);
        madeFor = windows;
    }
    return !windows.isEmpty() && source.contains(member);
}

// The places where a source opens a transaction of its own: a qv::db::Transaction made
// in any spelling ("Transaction t(db)", "auto t = Transaction(db)",
// "std::make_unique<db::Transaction>(db)", "std::optional<Transaction>"), Qt's
// transaction on the connection ("db.transaction()", "QSqlDatabase::transaction"), or
// a BEGIN statement of its own.
QStringList transactionOpenings(const QString& source)
{
    static const QRegularExpression tx(
        uR"re(\bTransaction\b\s*(?:\w+\s*)?(?:[({]|=(?!=))|<\s*(?:\w+::)*Transaction\s*>|(?:\.|->)\s*transaction\s*\(|\bQSqlDatabase\s*::\s*transaction\b|=\s*(?:\w+::)*Transaction\s*;|\bbeginTransaction\s*\()re"_s);
    static const QRegularExpression begin(
        uR"re("\s*(?:begin|savepoint)\b(?:\s+(?:immediate|exclusive|deferred))?(?:\s+transaction)?\b)re"_s,
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    auto m = tx.globalMatch(codeWithoutComments(source, true));
    while (m.hasNext())
        out << m.next().captured(0);
    auto b = begin.globalMatch(codeWithoutComments(source));
    while (b.hasNext())
        out << b.next().captured(0);
    return out;
}

bool opensTransaction(const QString& source) { return !transactionOpenings(source).isEmpty(); }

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
// widgets or to the program's own (widgets: its widget classes), "QLineEdit* E_num;",
// "qv::grid::GridView* DBG_list = nullptr;", "TDirTree* tree;", "QLineEdit* x{};", held
// or guarded by a smart pointer ("std::unique_ptr<QLineEdit> E_x;", "QPointer<QLabel> lbl;").
QHash<QString, QStringList> publicControls(const QString& header, const QSet<QString>& windows,
                                           const QSet<QString>& widgets)
{
    static const QRegularExpression access(uR"re(^\s*(public|protected|private)(?:\s+(?:slots|Q_SLOTS))?\s*:)re"_s,
                                           QRegularExpression::MultilineOption);
    static const QRegularExpression inlineBody(uR"re(\{[^{}]*\})re"_s);
    static const QString init = uR"re((?:=[^;,]*|\{\s*\}))re"_s;
    static const QRegularExpression member(
        uR"re(^\s*(?:(?:static|mutable|inline)\s+)*(?:const\s+)?(?:(?<raw>(?:\w+::)*\w+)\s*\*\s*(?:const\s+)?|(?:std::unique_ptr|std::shared_ptr|QPointer|QScopedPointer|QSharedPointer)\s*<\s*(?<held>(?:\w+::)*\w+)\s*>\s*)(?<name>\w+)\s*)re"_s +
            init + uR"re(?(?<more>(?:,\s*\*?\s*\w+\s*)re"_s + init + uR"re(?)*);)re"_s,
        QRegularExpression::MultilineOption);
    // held in a container or an array: "QList<QCheckBox*> boxes;", "std::array<QLineEdit*, 2> edits{};"
    static const QRegularExpression held(
        uR"re(^\s*(?:(?:static|mutable|inline)\s+)*(?:const\s+)?(?:\w+::)*\w+\s*<(?<args>[^;]*)>\s*(?<name>\w+)\s*)re"_s +
            init + uR"re(?;)re"_s,
        QRegularExpression::MultilineOption);
    static const QRegularExpression pointee(
        uR"re((?:\w+::)*(\w+)\s*\*|(?:std::unique_ptr|std::shared_ptr|QPointer|QScopedPointer|QSharedPointer)\s*<\s*(?:\w+::)*(\w+))re"_s);
    QHash<QString, QStringList> out;
    const QString code = codeWithoutComments(header);
    for (const DeclaredClass& decl : declaredClasses(header)) {
        if (!windows.contains(decl.name))
            continue;
        QString body = classBody(code, decl.end);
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
                const QString type = (x.captured(u"raw") + x.captured(u"held")).section(u"::"_s, -1);
                if (!isQtControl(type) && !widgets.contains(type))
                    continue;
                out[decl.name] << x.captured(u"name");
                for (const QString& more : x.captured(u"more").split(u',', Qt::SkipEmptyParts))
                    out[decl.name] << more.trimmed().remove(u'*').section(u'=', 0, 0).section(u'{', 0, 0).trimmed();
            }
            auto hm = held.globalMatch(text);
            while (hm.hasNext()) {
                const auto x = hm.next();
                auto p = pointee.globalMatch(x.captured(u"args"));
                while (p.hasNext()) {
                    const auto t = p.next();
                    const QString type = t.captured(1) + t.captured(2);
                    if (isQtControl(type) || widgets.contains(type)) {
                        out[decl.name] << x.captured(u"name");
                        break;
                    }
                }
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

// The arguments of the call whose "(" stands at open, split at its own commas.
QStringList callArguments(const QString& code, qsizetype open)
{
    QStringList args;
    QString arg;
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype close = code.indexOf(u'"', i + 1);
            arg += code.mid(i, close < 0 ? -1 : close - i + 1);
            if (close < 0)
                break;
            i = close;
            continue;
        }
        if (c == u'(' || c == u'[' || c == u'{')
            if (++depth == 1)
                continue;
        if (c == u')' || c == u']' || c == u'}') {
            if (--depth == 0) {
                args << arg.trimmed();
                break;
            }
        }
        if (c == u',' && depth == 1) {
            args << arg.trimmed();
            arg.clear();
            continue;
        }
        arg += c;
    }
    return args;
}

// Calls of a method by its name: invokeMethod with the name in a string
// (invokeMethod(owner, "SetGoodsLibId", ...)) or in a variable or expression that holds
// one (a const char*, a QByteArray, qPrintable(name), name.toLatin1()), a method looked
// up by its name (indexOfMethod, indexOfSlot) and the named slots of SLOT(...).
QStringList callsByMethodName(const QString& source)
{
    static const QRegularExpression invoke(uR"re(\binvokeMethod\s*(?=\())re"_s);
    static const QRegularExpression literal(uR"re(^(?:QByteArray(?:Literal)?\s*\(\s*)?(?:u8|u|U|L)?"(\w*)")re"_s);
    static const QRegularExpression byFunction(uR"re(^(?:\[|&|std::(?:move|forward)\b))re"_s);
    static const QRegularExpression textExpression(
        uR"re("|\b(?:qPrintable|qUtf8Printable|toLatin1|toUtf8|toLocal8Bit|constData|QByteArray)\b|\bdata\s*\(\s*\))re"_s);
    static const QRegularExpression lookUp(uR"re(\b(?:indexOfMethod|indexOfSlot|indexOfSignal|SLOT|SIGNAL)\s*(?=\())re"_s);
    const QString code = codeWithoutComments(source);
    QStringList out;
    auto m = invoke.globalMatch(code);
    while (m.hasNext()) {
        const QStringList args = callArguments(code, m.next().capturedEnd());
        if (args.size() < 2)
            continue;
        const QString how = args[1];
        if (const auto lit = literal.match(how); lit.hasMatch()) {
            out << lit.captured(1);
            continue;
        }
        if (how.contains(byFunction))
            continue;
        if (how.contains(textExpression)) {
            out << how;
            continue;
        }
        // a variable: one declared as text or given a text
        static const QRegularExpression name(uR"re(^\w+$)re"_s);
        if (!name.match(how).hasMatch())
            continue;
        const QString n = QRegularExpression::escape(how);
        const QRegularExpression textual(
            uR"re(\b(?:char|QByteArray|QByteArrayView|QString|QStringView|QLatin1String|QLatin1StringView|std::string|std::string_view)\b[\s&*]*(?:const\s*)?[\s&*]*)re"_s +
            n + uR"re(\b\s*[=;{(\[,)]|\b)re"_s + n + uR"re(\s*(?:=|\{|\()\s*(?:u8|u|U|L)?")re"_s);
        if (code.contains(textual))
            out << how;
    }
    auto l = lookUp.globalMatch(code);
    while (l.hasNext())
        out << callArguments(code, l.next().capturedEnd()).value(0);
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
    const QSet<QString> windows = windowClasses({header});
    EXPECT_EQ(windows, QSet<QString>{u"TFPlanted"_s});
    const QSet<QString> widgets{u"GridView"_s};
    EXPECT_EQ(publicControls(header, windows, widgets).value(u"TFPlanted"_s),
              (QStringList{u"E_num"_s, u"DBG_list"_s, u"BB_ok"_s, u"BB_cancel"_s}));
    EXPECT_EQ(publicControls(header, windows, widgets).size(), 1);
    // the same window with its controls in its private part
    QString tidy = header;
    tidy.replace(u"public:\n    explicit"_s, u"private:\n    int x;\npublic:\n    explicit"_s);
    tidy.replace(u"    QLineEdit* E_num;\n"_s, QString()).replace(u"    qv::grid::GridView* DBG_list = nullptr;\n"_s, QString());
    tidy.replace(u"    QPushButton *BB_ok, *BB_cancel;\n"_s, QString());
    EXPECT_TRUE(publicControls(tidy, windows, widgets).isEmpty());

    const QString source = uR"fx(
void TFPlanted::BB_okClick()
{
    qv::db::Transaction t(db);
    QMetaObject::invokeMethod(owner, "SetGoodsLibId", Q_ARG(QString, id));
    qv::openWindow(u"TFSendOneSms"_s, this, {{u"mobileNo"_s, n}});
    qv::registerOpener(QStringLiteral("TFabout"), opener);
}
)fx"_s;
    EXPECT_TRUE(definesWindowMembers(source, windows));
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

// A window is a window whatever its base: a Qt window class, or a class of the program
// that is one, declared in the same header or in another, in a namespace or not.
TEST(WindowRules, WindowsOnProgramBasesAreWindows)
{
    const QString kit = uR"fx(
namespace qv::ui {
class BillMoneyList : public QDialog {
    int m_rows = 0;
};
} // namespace qv::ui
class TFHowSendList : public QDialog {};
enum class Kind : int { A, B };
class TDirTree : public QTreeWidget {};
)fx"_s;
    const QString header = uR"fx(
#include "BillMoneyList.h"
class TFBuyPayList : public qv::ui::BillMoneyList {
public:
    QLineEdit* E_money = nullptr;
};
class TFSaleList final : public TFHowSendList, private Other {
public:
    TDirTree* tree;
};
class TFStatPayoutMonth : public TFStatPayoutBase {
public:
    QLabel* lblMonth;
};
class TFStatPayoutBase : public QDialog {};
// class TFCommented : public QDialog {};
class TFSmsState::LoopHost : public qv::SendLoopHost {
public:
    QLabel* notAControlOfAWindow;
};
class TTableModel : public QAbstractTableModel {
public:
    QLabel* notAWindow;
};
)fx"_s;
    const QSet<QString> windows = windowClasses({header, kit});
    EXPECT_EQ(windows, (QSet<QString>{u"BillMoneyList"_s, u"TFHowSendList"_s, u"TFBuyPayList"_s, u"TFSaleList"_s,
                                      u"TFStatPayoutMonth"_s, u"TFStatPayoutBase"_s}));
    const QHash<QString, QStringList> controls = publicControls(header, windows, widgetClasses({header, kit}));
    EXPECT_EQ(controls.value(u"TFBuyPayList"_s), QStringList{u"E_money"_s});
    EXPECT_EQ(controls.value(u"TFSaleList"_s), QStringList{u"tree"_s});
    EXPECT_EQ(controls.value(u"TFStatPayoutMonth"_s), QStringList{u"lblMonth"_s});
    EXPECT_EQ(controls.size(), 3);
    EXPECT_TRUE(definesWindowMembers(u"void TFRecieveList::BB_saveClick()\n{\n}\n"_s,
                                     windowClasses({u"class TFRecieveList : public qv::ui::BillMoneyList {};"_s, kit})));
}

// Each spelling of a public control is found; the same line in the private part is not.
TEST(WindowRules, EverySpellingOfAPublicControlIsFound)
{
    struct Case {
        const char16_t* line;
        QStringList names;
    };
    const Case cases[] = {
        {u"QLineEdit* E_num;", {u"E_num"_s}},
        {u"TDirTree* tree;", {u"tree"_s}},
        {u"qv::tel::TDialSetupGroup* setup = nullptr;", {u"setup"_s}},
        {u"QLineEdit* x{};", {u"x"_s}},
        {u"QLineEdit* x{nullptr};", {u"x"_s}},
        {u"QLineEdit* x = new QLineEdit;", {u"x"_s}},
        {u"QLineEdit *a{}, *b = nullptr;", {u"a"_s, u"b"_s}},
        {u"QLineEdit* const fixed = nullptr;", {u"fixed"_s}},
        {u"std::unique_ptr<QLineEdit> E_owned;", {u"E_owned"_s}},
        {u"std::unique_ptr<TDirTree> tree{};", {u"tree"_s}},
        {u"QPointer<QLabel> lbl;", {u"lbl"_s}},
        {u"static QLabel* shared;", {u"shared"_s}},
        {u"QList<QCheckBox*> boxes;", {u"boxes"_s}},
        {u"std::array<QLineEdit*, 2> edits{};", {u"edits"_s}},
        {u"QHash<int, TDirTree*> trees;", {u"trees"_s}},
        {u"std::vector<std::unique_ptr<QLabel>> labels;", {u"labels"_s}},
    };
    const QSet<QString> windows{u"TFPlanted"_s};
    const QSet<QString> widgets = widgetClasses({uR"fx(
class TDirTree : public QTreeWidget {};
namespace qv::tel {
class TDialSetupGroup : public QGroupBox {};
}
class TPhoneUdpLink : public QObject {};
)fx"_s});
    EXPECT_EQ(widgets, (QSet<QString>{u"TDirTree"_s, u"TDialSetupGroup"_s}));
    for (const Case& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        const QString open = u"class TFPlanted : public QDialog {\npublic:\n    TFPlanted();\n    "_s + line +
                             u"\n    QLineEdit* field(const char* name);\n    bool changed() const { return x; }\n};\n"_s;
        EXPECT_EQ(publicControls(open, windows, widgets).value(u"TFPlanted"_s), c.names) << line.toStdString();
        const QString tidy = u"class TFPlanted : public QDialog {\npublic:\n    TFPlanted();\n"_s +
                             u"    QLineEdit* field(const char* name);\nprivate:\n    "_s + line + u"\n};\n"_s;
        EXPECT_TRUE(publicControls(tidy, windows, widgets).isEmpty()) << line.toStdString();
    }
    // what a public part may hold: the methods, a value, objects behind the screen; the
    // private struct's pointer kept private
    const QString clean = uR"fx(
class TFPlanted : public QDialog {
public:
    explicit TFPlanted(QWidget* parent = nullptr);
    TPhoneUdpLink* PhoneLink = nullptr;
    QPointer<QObject> FDialupHandle;
    QTimer* tmr_Hand = nullptr;
    QStandardItemModel* model{};
    QLineEdit* field(const char* name);
    std::unique_ptr<QLineEdit> takeField();
    static TFPlanted* current();
    int count = 0;
    QList<QObject*> helpers;
    QList<QWidget*> pages() const;
    // QLineEdit* E_old;
private:
    struct Controls;
    std::unique_ptr<Controls> d;
};
)fx"_s;
    EXPECT_TRUE(publicControls(clean, windows, widgets).isEmpty());
}

// Each way of opening a transaction is found; the save functions' calls are not.
TEST(WindowRules, EverySpellingOfATransactionIsFound)
{
    const char16_t* const opened[] = {
        u"qv::db::Transaction t(db);",
        u"db::Transaction t{qv::programDb()};",
        u"auto t = Transaction(db);",
        u"auto t = qv::db::Transaction{db};",
        u"const qv::db::Transaction tx = qv::db::Transaction(db);",
        u"auto t = std::make_unique<qv::db::Transaction>(db);",
        u"std::optional<db::Transaction> t; t.emplace(db);",
        u"qv::programDb().transaction();",
        u"QSqlDatabase db = qv::programDb(); db.transaction();",
        u"conn->transaction();",
        u"if (!QSqlDatabase::database().transaction()) return;",
        u"q.exec(u\"BEGIN IMMEDIATE\"_s);",
        u"qv::db::exec(db, u\"begin transaction\"_s);",
        u"q.exec(QStringLiteral(\"SAVEPOINT s1\"));",
        u"using Tx = qv::db::Transaction; Tx t(db);",
        u"qv::programDb().driver()->beginTransaction();",
    };
    for (const char16_t* line : opened)
        EXPECT_TRUE(opensTransaction(u"void TFPlanted::save()\n{\n    "_s + QString::fromUtf16(line) + u"\n}\n"_s))
            << QString::fromUtf16(line).toStdString();
    const QString clean = uR"fx(
// the save opens its Transaction (BEGIN IMMEDIATE) and commits it
void TFPlanted::save()
{
    /* a qv::db::Transaction t(db) would be the save's business */
    qv::goods::saveGoods(qv::programDb(), record);
    if (qv::db::inTransaction(db)) return;
    const bool transaction = true;
    d->E_begin->setText(u"beginDate"_s);
    lbl->setText(u"Transaction(db) is not ours"_s.isEmpty() ? QString() : QString());
}
)fx"_s;
    EXPECT_EQ(transactionOpenings(clean), QStringList{});
}

// Each way of calling a method by its name is found; calls through a function are not.
TEST(WindowRules, EverySpellingOfACallByNameIsFound)
{
    struct Case {
        const char16_t* text;
        const char16_t* found;
    };
    const Case cases[] = {
        {u"QMetaObject::invokeMethod(owner, \"SetGoodsLibId\", Q_ARG(int, id));", u"SetGoodsLibId"},
        {u"QMetaObject::invokeMethod(\n    owner,\n    \"save\");", u"save"},
        {u"const char* method = \"save\";\nQMetaObject::invokeMethod(owner, method);", u"method"},
        {u"const QByteArray how = m_saver;\nQMetaObject::invokeMethod(owner, how, Qt::QueuedConnection);", u"how"},
        {u"void f(const char *name) { QMetaObject::invokeMethod(owner, name); }", u"name"},
        {u"QMetaObject::invokeMethod(owner, qPrintable(m_method));", u"qPrintable(m_method)"},
        {u"QMetaObject::invokeMethod(owner, m_method.toLatin1().constData());", u"m_method.toLatin1().constData()"},
        {u"QMetaObject::invokeMethod(owner, QByteArray(\"save\"));", u"save"},
        {u"const int i = owner->metaObject()->indexOfMethod(\"save()\");", u"\"save()\""},
        {u"QTimer::singleShot(0, owner, SLOT(save()));", u"save()"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(callsByMethodName(QString::fromUtf16(c.text)), QStringList{QString::fromUtf16(c.found)})
            << QString::fromUtf16(c.text).toStdString();
    const QString clean = uR"fx(
auto reload = [this] { load(); };
QMetaObject::invokeMethod(this, reload, Qt::QueuedConnection);
QMetaObject::invokeMethod(this, [this, text = u"a, b"_s] { show(text); }, Qt::QueuedConnection);
QMetaObject::invokeMethod(this, &ChangeWatch::flush, Qt::QueuedConnection);
QMetaObject::invokeMethod(m_context, std::forward<F>(f), Qt::BlockingQueuedConnection);
QMetaObject::invokeMethod(this, std::move(f));
// QMetaObject::invokeMethod(owner, "save");
)fx"_s;
    EXPECT_EQ(callsByMethodName(clean), QStringList{});
}

// ---- includes ----

// The includes of a file (its path from the source root) that reach into another top
// folder of the tree by a path: "../sales/SaleSave.h", or a folder named from the root,
// "sales/SaleSave.h". A library's headers are found through its include folder, by their
// bare names, so the links between the libraries are what the build says they are.
QStringList crossFolderIncludes(const QString& path, const QString& text, const QStringList& topFolders)
{
    static const QRegularExpression include(uR"re(^\s*#\s*include\s*"([^"]+)")re"_s,
                                            QRegularExpression::MultilineOption);
    const QString top = path.section(u'/', 0, 0);
    const QString dir = QFileInfo(path).path();
    QStringList out;
    auto m = include.globalMatch(codeWithoutComments(text));
    while (m.hasNext()) {
        const QString named = m.next().captured(1);
        if (!named.contains(u'/'))
            continue;
        const QString first = named.section(u'/', 0, 0);
        const QString reached = QDir::cleanPath(dir + u'/' + named);
        if (topFolders.contains(first) || reached.startsWith(u"../"_s) || reached.section(u'/', 0, 0) != top)
            out << named;
    }
    return out;
}

TEST(IncludeRules, APathIntoAnotherFolderIsFound)
{
    const QStringList tops{u"customers"_s, u"sales"_s, u"shell"_s, u"telephony"_s, u"tests"_s};
    struct Case {
        const char16_t* file;
        const char16_t* include;
        bool crosses;
    };
    const Case cases[] = {
        {u"customers/EditPerson.cpp", u"../sales/SaleSave.h", true},
        {u"customers/EditPerson.cpp", u"sales/SaleSave.h", true},
        {u"customers/EditPerson.cpp", u"shell/UnitDM.h", true},
        {u"telephony/media/QtMedia.cpp", u"../../shell/UnitDM.h", true},
        {u"telephony/media/QtMedia.cpp", u"../../../outside.h", true},
        {u"tests/customers/test_x.cpp", u"../../customers/EditPerson_p.h", true},
        {u"customers/EditPerson.cpp", u"EditPerson_p.h", false},
        {u"telephony/media/QtMedia.cpp", u"../Recorder.h", false},
        {u"tests/customers/test_x.cpp", u"../fixtures/CustomerGenerator.h", false},
        {u"tests/app/test_x.cpp", u"../telephony/FakeCapture.h", false},
    };
    for (const Case& c : cases) {
        const QString file = QString::fromUtf16(c.file);
        const QString include = QString::fromUtf16(c.include);
        const QString text = u"#include \"Own.h\"\n#include <QString>\n#  include \""_s + include + u"\"\n"_s;
        EXPECT_EQ(crossFolderIncludes(file, text, tops), c.crosses ? QStringList{include} : QStringList{})
            << file.toStdString() << " " << include.toStdString();
    }
    EXPECT_TRUE(crossFolderIncludes(u"customers/A.cpp"_s, u"// #include \"../sales/SaleSave.h\"\n"_s, tops).isEmpty());
}

TEST(IncludeRules, NoFileIncludesAnotherFolderByAPath)
{
    QStringList tops;
    const QDir root(sourceRoot());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (!name.startsWith(u"build"_s) && !name.startsWith(u'.'))
            tops << name;
    QStringList scanned = programFolders();
    scanned << u"tests"_s;
    QStringList offenders;
    int files = 0;
    for (const QString& folder : scanned) {
        QDirIterator it(sourceRoot() + u'/' + folder, {u"*.cpp"_s, u"*.h"_s, u"*.c"_s}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = root.relativeFilePath(it.next());
            ++files;
            if (const QStringList found = crossFolderIncludes(path, readAll(root.filePath(path)), tops); !found.isEmpty())
                offenders << path + u": "_s + found.join(u", "_s);
        }
    }
    EXPECT_GT(files, 500);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
}

// ---- drop-downs ----

// The places a file hears a drop-down's choice by a signal that misses some way of
// choosing: QComboBox's activated (or textActivated), a close of the list (a closeUp
// signal, an override of hidePopup), a mouse press in the list's view. A window hears
// a choice through the kit's qv::ui::onValueChanged alone (platform/ComboKit).
QStringList partialChoiceSignals(const QString& source)
{
    static const QRegularExpression partial(
        uR"re((QComboBox|QFontComboBox|[A-Za-z_]*Box)::(text)?[Aa]ctivated\b|\bcloseUp\b|\bhidePopup\s*\(\s*\)\s*override|(QTreeView|QAbstractItemView|QListView)::pressed\b)re"_s);
    QStringList out;
    auto m = partial.globalMatch(codeWithoutComments(source));
    while (m.hasNext())
        out << m.next().captured(0);
    return out;
}

TEST(ComboRules, EverySpellingOfAPartialChoiceIsFound)
{
    const QString planted = uR"fx(
connect(box, &QComboBox::activated, this, &W::chosen);
connect(box, &QComboBox::textActivated, this, [this] {});
connect(font, &QFontComboBox::activated, this, [this] {});
connect(d->E_className, &TDirTreeBox::closeUp, this, &W::classCloseUp);
void hidePopup() override;
connect(m_tree, &QTreeView::pressed, this, &TDirTreeBox::choose);
)fx"_s;
    EXPECT_EQ(partialChoiceSignals(planted).size(), 6) << partialChoiceSignals(planted).join(u' ').toStdString();
    const QString clean = uR"fx(
// connect(box, &QComboBox::activated, ...) in a comment
qv::ui::onValueChanged(box, this, [this] { chosen(); });
connect(box, &QComboBox::currentIndexChanged, this, &W::shown);
connect(s, &QShortcut::activated, this, &W::save);
connect(tray, &QSystemTrayIcon::activated, this, &W::tray);
)fx"_s;
    EXPECT_EQ(partialChoiceSignals(clean), QStringList{});
}

TEST(ComboRules, NoFileHearsADropDownByAPartialSignal)
{
    QStringList offenders;
    const QHash<QString, QString> files = programFiles({u"*.cpp"_s, u"*.h"_s});
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key().endsWith(u"/ComboKit.cpp"_s) || it.key().endsWith(u"/ComboKit.h"_s))
            continue;
        if (const QStringList found = partialChoiceSignals(it.value()); !found.isEmpty())
            offenders << it.key() + u": "_s + found.join(u", "_s);
    }
    EXPECT_GT(files.size(), 300);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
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

// The windows of every program header.
QSet<QString> programWindows()
{
    return windowClasses(programFiles({u"*.h"_s}).values());
}

TEST(WindowRules, WindowsOnProgramBasesAreScanned)
{
    const QSet<QString> windows = programWindows();
    for (const char* w : {"TFStatPayout", "TFBuyPayList", "TFRecieveList", "TFSaleList", "TFEditSNotice",
                          "TFDownFlexPB", "TFEditPerson"})
        EXPECT_TRUE(windows.contains(QLatin1StringView(w))) << w;
    EXPECT_FALSE(windows.contains(u"TDM_ADOConn"_s));
}

TEST(WindowRules, NoWindowFileOpensATransaction)
{
    const QSet<QString> windows = programWindows();
    QStringList offenders;
    int windowFiles = 0;
    const QHash<QString, QString> sources = programFiles({u"*.cpp"_s});
    for (auto it = sources.begin(); it != sources.end(); ++it) {
        if (!definesWindowMembers(it.value(), windows))
            continue;
        ++windowFiles;
        if (const QStringList found = transactionOpenings(it.value()); !found.isEmpty())
            offenders << it.key() + u": "_s + found.join(u" | "_s);
    }
    EXPECT_GT(windowFiles, 100); // the scan found the windows of every folder
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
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
    const QSet<QString> windows = programWindows();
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
    const QHash<QString, QString> headers = programFiles({u"*.h"_s});
    const QSet<QString> windows = windowClasses(headers.values());
    const QSet<QString> widgets = widgetClasses(headers.values());
    QStringList offenders;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QHash<QString, QStringList> found = publicControls(it.value(), windows, widgets);
        for (auto w = found.begin(); w != found.end(); ++w)
            if (!w.value().isEmpty())
                offenders << it.key() + u": "_s + w.key() + u" "_s + w.value().join(u", "_s);
    }
    EXPECT_GT(windows.size(), 150);
    EXPECT_TRUE(offenders.isEmpty()) << offenders.join(u"\n"_s).toStdString();
}

} // namespace
