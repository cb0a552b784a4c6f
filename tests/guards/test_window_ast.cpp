// The window rules as the compiler sees the program: every source file of the program
// is parsed by libclang with the flags of the real build (the build folder's
// compile_commands.json), so types, aliases, templates and callees are the compiler's,
// not the spelling's. A window is a class of the program derived from a Qt window class
// (QWidget, QDialog, QMainWindow, QFrame, QGroupBox), directly or through the program's
// own classes. The rules:
//  - a window has no public data member that holds a widget: a pointer or reference to a
//    QWidget-derived class, a widget by value, a smart or guarded pointer of one, or a
//    container, array, pair or tuple of those at any depth, through any alias;
//  - a source file that defines members of a window names none of the database's write
//    API: qv::db::Transaction (in any spelling), the driver's and QSqlDatabase's
//    transaction calls, QSqlDatabase::exec, a statement that writes run through
//    qv::db::run / scalar / readRows or QSqlQuery::exec / prepare, qv::db::recordChange;
//  - outside platform/ no code reaches another window: no QApplication::topLevelWidgets /
//    allWidgets, QGuiApplication::topLevelWindows / allWindows, no findChild / findChildren
//    on an object returned by a call (window(), parentWidget(), ...) or on a window of the
//    program other than this, no metaObject() of another object, no invokeMethod by a
//    method's name on another object (nor by a function on another window), no
//    QMetaMethod::invoke;
//  - every multi-line text box the program makes is the program's own qv::ui::TextBox,
//    which answers every paste, drop and middle click itself: no QPlainTextEdit or
//    QTextEdit is made (new, the window kit's make, by value), and no class of the program
//    but TextBox derives from one (Qt's read-only viewer QTextBrowser is not a text box).
// Each rule is first shown on a table of planted sources (faults and clean variants),
// parsed by the same code; then the whole program must be clean.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#ifdef QUORVIA_HAVE_LIBCLANG
#include <clang-c/Index.h>
#endif

using namespace Qt::StringLiterals;

namespace {
#ifdef QUORVIA_HAVE_LIBCLANG

QString guardSourceRoot()
{
    const QString set = qEnvironmentVariable("QUORVIA_SOURCE_DIR");
    return QDir::cleanPath(set.isEmpty() ? QStringLiteral(QUORVIA_SOURCE_ROOT) : set);
}

QString guardBuildRoot() { return QDir::cleanPath(QStringLiteral(QUORVIA_BUILD_ROOT)); }

// One thing a rule found: the rule, where (file from the source root and line), the
// declaration it is in (Class::member or the function) and what it is.
struct Finding {
    QString rule;
    QString file;
    unsigned line = 0;
    QString where;
    QString what;
    QString text() const { return file + u':' + QString::number(line) + u" ["_s + rule + u"] "_s + where + u": "_s + what; }
    bool operator<(const Finding& o) const
    {
        return std::tie(file, line, rule, where, what) < std::tie(o.file, o.line, o.rule, o.where, o.what);
    }
};

const QString kPublicControl = u"public control"_s;
const QString kWindowWrite = u"window writes"_s;
const QString kReach = u"reaches another window"_s;
const QString kPlainBox = u"multi-line box outside the guard"_s;

// The compile commands of the build: for each file, its arguments.
struct Command {
    QString directory;
    QString file;
    QStringList args;
};

// Splits a command line as the shell would (quotes and backslashes).
QStringList splitCommand(const QString& line)
{
    QStringList out;
    QString cur;
    bool any = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else if (c == u'\\' && quote == u'"' && i + 1 < line.size())
                cur += line[++i];
            else
                cur += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            any = true;
        } else if (c == u'\\' && i + 1 < line.size()) {
            cur += line[++i];
            any = true;
        } else if (c.isSpace()) {
            if (any || !cur.isEmpty())
                out << cur;
            cur.clear();
            any = false;
        } else {
            cur += c;
        }
    }
    if (any || !cur.isEmpty())
        out << cur;
    return out;
}

QList<Command> readCompileCommands(const QString& buildRoot)
{
    QFile f(buildRoot + u"/compile_commands.json"_s);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Command> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        Command c{o.value(u"directory").toString(), QDir::cleanPath(o.value(u"file").toString()), {}};
        if (o.contains(u"arguments"))
            for (const QJsonValue& a : o.value(u"arguments").toArray())
                c.args << a.toString();
        else
            c.args = splitCommand(o.value(u"command").toString());
        out << c;
    }
    return out;
}

// Whether a path (absolute) is a file of the program: below the source root, in a
// folder of the program (not the tests, benchmarks, build folders).
bool isProgramPath(const QString& path, const QString& root)
{
    if (!path.startsWith(root + u'/'))
        return false;
    const QString top = path.mid(root.size() + 1).section(u'/', 0, 0);
    static const QSet<QString> notProgram{u"tests"_s, u"bench"_s, u"cmake"_s, u"docs"_s, u"scripts"_s};
    return !notProgram.contains(top) && !top.startsWith(u"build"_s) && !top.startsWith(u'.') &&
           path.mid(root.size() + 1).contains(u'/');
}

// The translation units of the program in the build: the folder libraries' unity
// batches (or their files) and the programs' own files; generated code (moc) is not
// the program's.
QList<Command> programCommands(const QList<Command>& all, const QString& root, const QString& build)
{
    QList<Command> out;
    for (const Command& c : all) {
        if (c.file.startsWith(build + u'/')) {
            static const QRegularExpression unity(uR"re(/CMakeFiles/qv_\w+\.dir/Unity/unity_\d+_cxx\.cxx$)re"_s);
            if (c.file.contains(unity) && !c.file.contains(u"/tests/"_s) && !c.file.contains(u"qv_pch"_s))
                out << c;
        } else if (isProgramPath(c.file, root)) {
            out << c;
        }
    }
    return out;
}

// The arguments libclang is given for a command: the compiler, the output and the
// source taken out, the build's precompiled header replaced by ours, warnings off. GCC's
// build names its header with -include; clang's, as CMake writes it, hands it to the
// compiler's front end itself: -Xclang -include-pch -Xclang <file.pch> -Xclang -include
// -Xclang <header>, which are taken out in pairs (a header made by the build's clang with
// other options cannot be read into libclang's parse).
QStringList parseArguments(const Command& c)
{
    QStringList out;
    for (qsizetype i = 1; i < c.args.size(); ++i) {
        const QString& a = c.args[i];
        if (a == u"-o" || a == u"-include" || a == u"-include-pch" || a == u"-MF" || a == u"-MT" || a == u"-MQ") {
            ++i;
            continue;
        }
        if (a == u"-Xclang" && i + 1 < c.args.size() &&
            (c.args[i + 1] == u"-include" || c.args[i + 1] == u"-include-pch")) {
            i += 3; // -Xclang <option> -Xclang <file>
            continue;
        }
        if (a == u"-c" || a == c.file || a.startsWith(u"-W") || a == u"-MD" || a == u"-MMD" || a.startsWith(u"-O") ||
            a.startsWith(u"-g") || QDir::cleanPath(QDir(c.directory).absoluteFilePath(a)) == c.file)
            continue;
        out << a;
    }
    out << u"-Wno-everything"_s;
    return out;
}

QString toQString(CXString s)
{
    const char* c = clang_getCString(s);
    QString out = c ? QString::fromUtf8(c) : QString();
    clang_disposeString(s);
    return out;
}

// The rules over one parsed unit.
class UnitCheck {
public:
    UnitCheck(CXTranslationUnit tu, QString root) : m_tu(tu), m_root(std::move(root)) {}

    void run()
    {
        walk(clang_getTranslationUnitCursor(m_tu));
        // the database API counts in the files that define members of a window only
        for (const Finding& f : m_writes)
            if (m_windowSources.contains(f.file))
                m_found.insert(f);
    }

    const std::set<Finding>& found() const { return m_found; }
    const QSet<QString>& windowSources() const { return m_windowSources; }

private:
    CXTranslationUnit m_tu;
    QString m_root;
    std::set<Finding> m_found;
    QList<Finding> m_writes;
    QSet<QString> m_windowSources;
    std::map<CXFile, QString> m_files; // a file's path from the root; empty: not the program's
    QHash<QString, bool> m_widget, m_window;
    QStringList m_where; // the declarations the walk is in
    CXCursor m_class = clang_getNullCursor();

    // The program file of a cursor (from the root), empty when not the program's.
    QString programFile(CXCursor c)
    {
        CXFile file = nullptr;
        unsigned line = 0;
        clang_getExpansionLocation(clang_getCursorLocation(c), &file, &line, nullptr, nullptr);
        if (!file)
            return {};
        auto it = m_files.find(file);
        if (it == m_files.end()) {
            const QString path = QDir::cleanPath(QFileInfo(toQString(clang_getFileName(file))).absoluteFilePath());
            it = m_files.emplace(file, isProgramPath(path, m_root) ? path.mid(m_root.size() + 1) : QString()).first;
        }
        return it->second;
    }

    unsigned lineOf(CXCursor c)
    {
        unsigned line = 0;
        clang_getExpansionLocation(clang_getCursorLocation(c), nullptr, &line, nullptr, nullptr);
        return line;
    }

    static QString qualifiedName(CXCursor c)
    {
        QStringList parts;
        for (CXCursor p = c; !clang_Cursor_isNull(p) && !clang_isTranslationUnit(clang_getCursorKind(p));
             p = clang_getCursorSemanticParent(p)) {
            const QString s = toQString(clang_getCursorSpelling(p));
            if (!s.isEmpty())
                parts.prepend(s);
        }
        return parts.join(u"::"_s);
    }

    static CXCursor classOf(CXType t)
    {
        CXCursor d = clang_getTypeDeclaration(clang_getCanonicalType(t));
        const CXCursor def = clang_getCursorDefinition(d);
        return clang_Cursor_isNull(def) ? d : def;
    }

    template <class F>
    static void children(CXCursor c, F f)
    {
        clang_visitChildren(
            c,
            [](CXCursor child, CXCursor, CXClientData data) {
                (*static_cast<F*>(data))(child);
                return CXChildVisit_Continue;
            },
            &f);
    }

    static QList<CXCursor> bases(CXCursor cls)
    {
        QList<CXCursor> out;
        children(cls, [&](CXCursor ch) {
            if (clang_getCursorKind(ch) == CXCursor_CXXBaseSpecifier)
                out << classOf(clang_getCursorType(ch));
        });
        return out;
    }

    // Whether the class is QWidget or derived from it.
    bool isWidgetClass(CXCursor cls)
    {
        if (clang_Cursor_isNull(cls))
            return false;
        const QString name = qualifiedName(cls);
        if (name.isEmpty())
            return false;
        if (auto it = m_widget.find(name); it != m_widget.end())
            return *it;
        m_widget.insert(name, false); // a cycle (never in C++) stops here
        bool widget = name == u"QWidget";
        if (!widget)
            for (CXCursor b : bases(cls))
                if (isWidgetClass(b)) {
                    widget = true;
                    break;
                }
        m_widget.insert(name, widget);
        return widget;
    }

    // Whether the class is a window: a class of the program derived from a Qt window
    // class, directly or through classes of the program.
    bool isWindowClass(CXCursor cls)
    {
        if (clang_Cursor_isNull(cls) || programFile(cls).isEmpty())
            return false;
        const QString name = qualifiedName(cls);
        if (auto it = m_window.find(name); it != m_window.end())
            return *it;
        static const QSet<QString> qtWindows{u"QWidget"_s, u"QDialog"_s, u"QMainWindow"_s, u"QFrame"_s, u"QGroupBox"_s};
        m_window.insert(name, false);
        bool window = false;
        for (CXCursor b : bases(cls))
            if (qtWindows.contains(qualifiedName(b)) || isWindowClass(b)) {
                window = true;
                break;
            }
        m_window.insert(name, window);
        return window;
    }

    // Whether a value of the type holds a widget: described in the file's head.
    bool holdsWidget(CXType type, int depth = 0)
    {
        if (depth > 12)
            return false;
        const CXType t = clang_getCanonicalType(type);
        switch (t.kind) {
        case CXType_Pointer:
        case CXType_LValueReference:
        case CXType_RValueReference:
            return holdsWidget(clang_getPointeeType(t), depth + 1);
        case CXType_ConstantArray:
        case CXType_IncompleteArray:
        case CXType_VariableArray:
        case CXType_DependentSizedArray:
            return holdsWidget(clang_getArrayElementType(t), depth + 1);
        case CXType_Record: {
            const CXCursor cls = classOf(t);
            if (isWidgetClass(cls))
                return true;
            const int n = clang_Type_getNumTemplateArguments(t);
            for (int i = 0; i < n; ++i) {
                const CXType arg = clang_Type_getTemplateArgumentAsType(t, unsigned(i));
                if (arg.kind != CXType_Invalid && holdsWidget(arg, depth + 1))
                    return true;
            }
            // a struct of the program held by value: its public members
            if (n <= 0 && !programFile(cls).isEmpty()) {
                bool found = false;
                children(cls, [&](CXCursor ch) {
                    if (!found && clang_getCursorKind(ch) == CXCursor_FieldDecl &&
                        clang_getCXXAccessSpecifier(ch) == CX_CXXPublic && holdsWidget(clang_getCursorType(ch), depth + 1))
                        found = true;
                });
                return found;
            }
            return false;
        }
        default:
            return false;
        }
    }

    void add(QList<Finding>* to, const QString& rule, CXCursor at, const QString& what)
    {
        Finding f{rule, programFile(at), lineOf(at), m_where.join(u"::"_s), what};
        if (to)
            *to << f;
        else
            m_found.insert(f);
    }

    // The expression under casts, parentheses and implicit conversions.
    static CXCursor stripped(CXCursor e)
    {
        for (int guard = 0; guard < 16; ++guard) {
            const CXCursorKind k = clang_getCursorKind(e);
            if (k != CXCursor_UnexposedExpr && k != CXCursor_ParenExpr && k != CXCursor_CStyleCastExpr &&
                k != CXCursor_CXXStaticCastExpr && k != CXCursor_CXXConstCastExpr && k != CXCursor_CXXFunctionalCastExpr)
                return e;
            CXCursor first = clang_getNullCursor();
            children(e, [&](CXCursor ch) {
                if (clang_Cursor_isNull(first) && clang_getCursorKind(ch) != CXCursor_TypeRef &&
                    clang_getCursorKind(ch) != CXCursor_NamespaceRef)
                    first = ch;
            });
            if (clang_Cursor_isNull(first))
                return e;
            e = first;
        }
        return e;
    }

    // The object a member call is made on: null for an implicit this.
    static CXCursor calledObject(CXCursor call)
    {
        CXCursor callee = clang_getNullCursor();
        children(call, [&](CXCursor ch) {
            if (clang_Cursor_isNull(callee))
                callee = ch;
        });
        callee = stripped(callee);
        if (clang_getCursorKind(callee) != CXCursor_MemberRefExpr)
            return clang_getNullCursor();
        CXCursor object = clang_getNullCursor();
        children(callee, [&](CXCursor ch) {
            if (clang_Cursor_isNull(object) && clang_isExpression(clang_getCursorKind(ch)))
                object = ch;
        });
        return clang_Cursor_isNull(object) ? object : stripped(object);
    }

    static bool isThis(CXCursor object)
    {
        return clang_Cursor_isNull(object) || clang_getCursorKind(object) == CXCursor_CXXThisExpr;
    }

    // Whether an object other than this is another window: the result of a call (but an
    // operator's: a container's element, a guarded pointer's), or of a window class of the
    // program other than the one whose code runs (a pointer a window keeps to itself,
    // for a call from another thread, is its own).
    bool isAnotherWindow(CXCursor object)
    {
        if (isThis(object))
            return false;
        if (clang_getCursorKind(object) == CXCursor_CallExpr) {
            const CXCursor f = clang_getCursorReferenced(object);
            if (!toQString(clang_getCursorSpelling(f)).startsWith(u"operator"_s))
                return true;
        }
        CXType t = clang_getCanonicalType(clang_getCursorType(object));
        if (t.kind == CXType_Pointer || t.kind == CXType_LValueReference || t.kind == CXType_RValueReference)
            t = clang_getPointeeType(t);
        const CXCursor cls = classOf(t);
        return isWindowClass(cls) && (m_classes.isEmpty() || qualifiedName(cls) != m_classes.last());
    }

    // Whether an object is this one or one of its members (a member of a member, an
    // element of a member container, through its smart pointer): what this object
    // holds, not what it was handed or what a call returned.
    static bool isOwn(CXCursor object)
    {
        for (int guard = 0; guard < 16; ++guard) {
            object = stripped(object);
            if (isThis(object))
                return true;
            const CXCursorKind k = clang_getCursorKind(object);
            CXCursor inner = clang_getNullCursor();
            children(object, [&](CXCursor ch) {
                if (clang_Cursor_isNull(inner) && clang_isExpression(clang_getCursorKind(ch)))
                    inner = ch;
            });
            if (k == CXCursor_MemberRefExpr) {
                if (clang_Cursor_isNull(inner))
                    return true; // an implicit this
                object = inner;
                continue;
            }
            if (k == CXCursor_ArraySubscriptExpr ||
                (k == CXCursor_CallExpr &&
                 toQString(clang_getCursorSpelling(clang_getCursorReferenced(object))).startsWith(u"operator"_s))) {
                if (clang_Cursor_isNull(inner))
                    return false;
                object = inner;
                continue;
            }
            return false;
        }
        return false;
    }

    // The SQL texts a statement argument names: its literals, or those of the variable it
    // reads (a named statement's name and text).
    QStringList sqlOf(CXCursor arg, int depth = 0)
    {
        QStringList texts;
        QList<CXCursor> refs;
        std::function<void(CXCursor)> scan = [&](CXCursor c) {
            const CXCursorKind k = clang_getCursorKind(c);
            if (k == CXCursor_StringLiteral) {
                texts << literalText(toQString(clang_getCursorSpelling(c)));
                return;
            }
            if (k == CXCursor_DeclRefExpr)
                refs << clang_getCursorReferenced(c);
            children(c, scan);
        };
        if (!clang_Cursor_isNull(arg))
            scan(arg);
        if (!texts.isEmpty() || depth > 2)
            return texts;
        for (CXCursor r : refs) {
            if (clang_getCursorKind(r) != CXCursor_VarDecl)
                continue;
            const CXCursor def = clang_getCursorDefinition(r);
            if (!clang_Cursor_isNull(def))
                texts << sqlOf(def, depth + 1);
        }
        return texts;
    }

    static bool anyWrites(const QStringList& texts)
    {
        return std::any_of(texts.begin(), texts.end(), [](const QString& t) { return writesSql(t); });
    }

    static QString literalText(const QString& spelled)
    {
        static const QRegularExpression raw(uR"re(^(?:u8|u|U|L)?R"([^(]*)\((.*)\)\1"$)re"_s,
                                            QRegularExpression::DotMatchesEverythingOption);
        if (const auto m = raw.match(spelled); m.hasMatch())
            return m.captured(2);
        const qsizetype open = spelled.indexOf(u'"');
        if (open < 0)
            return {};
        QString text = spelled.mid(open + 1, spelled.size() - open - 2);
        static const QRegularExpression escape(uR"re(\\[ntr])re"_s);
        return text.replace(escape, u" "_s);
    }

public:
    // Whether a statement's text writes: its first word, or a WITH that writes, or a
    // PRAGMA that sets a value. Empty text (not known here) is no write.
    static bool writesSql(const QString& sql)
    {
        static const QRegularExpression comments(uR"re(--[^\n]*|/\*.*?\*/)re"_s,
                                                 QRegularExpression::DotMatchesEverythingOption);
        const QString s = QString(sql).remove(comments).trimmed().toLower();
        static const QRegularExpression first(uR"re(^(\w+))re"_s);
        const QString word = first.match(s).captured(1);
        static const QSet<QString> writes{u"insert"_s, u"update"_s, u"delete"_s, u"replace"_s, u"create"_s,
                                          u"drop"_s,   u"alter"_s,  u"begin"_s,  u"commit"_s,  u"end"_s,
                                          u"rollback"_s, u"savepoint"_s, u"release"_s, u"vacuum"_s, u"attach"_s,
                                          u"detach"_s, u"reindex"_s, u"analyze"_s, u"upsert"_s};
        if (writes.contains(word))
            return true;
        static const QRegularExpression writeWord(uR"re(\b(?:insert|update|delete|replace)\b)re"_s);
        if (word == u"with")
            return s.contains(writeWord);
        if (word == u"pragma")
            return s.contains(u'=');
        return false;
    }

private:
    // The call's argument i (null when missing).
    static CXCursor argument(CXCursor call, int i)
    {
        return i < clang_Cursor_getNumArguments(call) ? clang_Cursor_getArgument(call, unsigned(i)) : clang_getNullCursor();
    }

    void checkReference(CXCursor c, const QString& file)
    {
        const CXCursorKind kind = clang_getCursorKind(c);
        if (kind != CXCursor_TypeRef && kind != CXCursor_CallExpr && kind != CXCursor_DeclRefExpr &&
            kind != CXCursor_MemberRefExpr)
            return;
        const CXCursor ref = clang_getCursorReferenced(c);
        if (clang_Cursor_isNull(ref))
            return;
        const QString name = toQString(clang_getCursorSpelling(ref));
        // the names the rules ask about (a type's spelling is its qualified name)
        static const QSet<QString> asked{
            u"Transaction"_s, u"class qv::db::Transaction"_s, u"beginTransaction"_s, u"commitTransaction"_s,
            u"rollbackTransaction"_s, u"transaction"_s, u"commit"_s, u"rollback"_s, u"exec"_s, u"recordChange"_s,
            u"run"_s, u"scalar"_s, u"readRows"_s, u"prepare"_s, u"QSqlQuery"_s, u"topLevelWidgets"_s,
            u"allWidgets"_s, u"topLevelWindows"_s, u"allWindows"_s, u"findChild"_s, u"findChildren"_s,
            u"metaObject"_s, u"invokeMethod"_s, u"invoke"_s, u"invokeOnGadget"_s};
        if (!asked.contains(name))
            return;
        const CXCursor owner = clang_getCursorSemanticParent(ref);
        const QString ownerName = qualifiedName(owner);
        const QString full = qualifiedName(ref);
        const bool platform = file.startsWith(u"platform/"_s);

        // the database's write API, kept for the window files
        if (kind == CXCursor_TypeRef || kind == CXCursor_CallExpr || kind == CXCursor_DeclRefExpr ||
            kind == CXCursor_MemberRefExpr) {
            if (full == u"qv::db::Transaction" || ownerName == u"qv::db::Transaction")
                add(&m_writes, kWindowWrite, c, u"qv::db::Transaction"_s);
            if (kind == CXCursor_CallExpr) {
                static const QSet<QString> driverTx{u"beginTransaction"_s, u"commitTransaction"_s, u"rollbackTransaction"_s};
                static const QSet<QString> dbTx{u"transaction"_s, u"commit"_s, u"rollback"_s, u"exec"_s};
                if (driverTx.contains(name) && derivesFrom(owner, u"QSqlDriver"_s))
                    add(&m_writes, kWindowWrite, c, ownerName + u"::"_s + name);
                else if (ownerName == u"QSqlDatabase" && dbTx.contains(name))
                    add(&m_writes, kWindowWrite, c, u"QSqlDatabase::"_s + name);
                else if (ownerName == u"qv::db" && name == u"recordChange")
                    add(&m_writes, kWindowWrite, c, u"qv::db::recordChange"_s);
                else if (ownerName == u"qv::db" && (name == u"run" || name == u"scalar" || name == u"readRows")) {
                    if (anyWrites(sqlOf(argument(c, 1))))
                        add(&m_writes, kWindowWrite, c, u"qv::db::"_s + name + u" of a write"_s);
                } else if (ownerName == u"QSqlQuery" && (name == u"exec" || name == u"prepare" || name == u"QSqlQuery")) {
                    if (clang_Cursor_getNumArguments(c) > 0 && anyWrites(sqlOf(argument(c, 0))))
                        add(&m_writes, kWindowWrite, c, u"QSqlQuery::"_s + name + u" of a write"_s);
                }
            }
        }

        if (platform)
            return;
        // reaching other windows
        if ((kind == CXCursor_CallExpr || kind == CXCursor_DeclRefExpr) &&
            ((ownerName == u"QApplication" && (name == u"topLevelWidgets" || name == u"allWidgets")) ||
             (ownerName == u"QGuiApplication" && (name == u"topLevelWindows" || name == u"allWindows")))) {
            if (kind == CXCursor_CallExpr || !m_inCall)
                add(nullptr, kReach, c, ownerName + u"::"_s + name);
            return;
        }
        if (kind != CXCursor_CallExpr)
            return;
        if (ownerName == u"QObject" && (name == u"findChild" || name == u"findChildren")) {
            const CXCursor object = calledObject(c);
            if (isAnotherWindow(object))
                add(nullptr, kReach, c, name + u" on another window"_s);
            else if (!isOwn(object))
                add(nullptr, kReach, c, name + u" on an object not this one's own"_s);
        } else if (name == u"metaObject" && derivesFrom(owner, u"QObject"_s)) {
            if (!isThis(calledObject(c)))
                add(nullptr, kReach, c, u"metaObject() of another object"_s);
        } else if (ownerName == u"QMetaObject" && name == u"invokeMethod") {
            const CXCursor target = stripped(argument(c, 0));
            if (isThis(target) || clang_Cursor_isNull(argument(c, 1)))
                return;
            CXType how = clang_getCanonicalType(clang_getCursorType(argument(c, 1)));
            if (how.kind == CXType_Pointer || how.kind == CXType_ConstantArray)
                how = how.kind == CXType_Pointer ? clang_getPointeeType(how) : clang_getArrayElementType(how);
            const bool byName = how.kind == CXType_Char_S || how.kind == CXType_Char_U || how.kind == CXType_SChar ||
                                toQString(clang_getTypeSpelling(clang_getCanonicalType(how))).contains(u"QByteArray"_s);
            if (byName)
                add(nullptr, kReach, c, u"invokeMethod by a method's name on another object"_s);
            else if (isAnotherWindow(target))
                add(nullptr, kReach, c, u"invokeMethod on another window"_s);
        } else if (ownerName == u"QMetaMethod" && (name == u"invoke" || name == u"invokeOnGadget")) {
            add(nullptr, kReach, c, u"QMetaMethod::"_s + name);
        }
    }

    bool derivesFrom(CXCursor cls, const QString& root)
    {
        if (clang_Cursor_isNull(cls))
            return false;
        if (qualifiedName(cls) == root)
            return true;
        const CXCursor def = clang_getCursorDefinition(cls);
        for (CXCursor b : bases(clang_Cursor_isNull(def) ? cls : def))
            if (derivesFrom(b, root))
                return true;
        return false;
    }

    bool m_inCall = false;
    QStringList m_classes; // the classes whose code the walk is in

    // Qt's multi-line boxes, which the program makes only as its own TextBox.
    static bool isQtTextBox(const QString& name) { return name == u"QPlainTextEdit" || name == u"QTextEdit"; }

    // The class a type names, under one pointer at most.
    static QString classNameOf(CXType type, bool throughPointer)
    {
        CXType t = clang_getCanonicalType(type);
        if (throughPointer) {
            if (t.kind != CXType_Pointer)
                return {};
            t = clang_getCanonicalType(clang_getPointeeType(t));
        }
        if (t.kind != CXType_Record)
            return {};
        return qualifiedName(classOf(t));
    }

    void checkTextBox(CXCursor c, CXCursorKind kind, bool isClass)
    {
        if (kind == CXCursor_CXXNewExpr) {
            const QString made = classNameOf(clang_getCursorType(c), true);
            if (isQtTextBox(made))
                add(nullptr, kPlainBox, c, u"new "_s + made);
        } else if (kind == CXCursor_CallExpr) {
            const CXCursor f = clang_getCursorReferenced(c);
            if (qualifiedName(f) != u"qv::ui::make")
                return;
            const QString made = classNameOf(clang_getCursorType(c), true);
            if (isQtTextBox(made))
                add(nullptr, kPlainBox, c, u"qv::ui::make<"_s + made + u'>');
        } else if (kind == CXCursor_VarDecl || kind == CXCursor_FieldDecl) {
            const QString held = classNameOf(clang_getCursorType(c), false);
            if (isQtTextBox(held))
                add(nullptr, kPlainBox, c, u"a "_s + held + u" by value"_s);
        } else if (isClass) {
            const QString name = qualifiedName(c);
            if (name == u"qv::ui::TextBox")
                return;
            for (CXCursor b : bases(c))
                if (isQtTextBox(qualifiedName(b)))
                    add(nullptr, kPlainBox, c, name + u" derives from "_s + qualifiedName(b));
        }
    }

    void checkMember(CXCursor member)
    {
        if (clang_getCXXAccessSpecifier(member) != CX_CXXPublic)
            return;
        if (holdsWidget(clang_getCursorType(member)))
            add(nullptr, kPublicControl, member,
                toQString(clang_getCursorSpelling(member)) + u": "_s +
                    toQString(clang_getTypeSpelling(clang_getCursorType(member))));
    }

    void walk(CXCursor parent)
    {
        children(parent, [this](CXCursor c) {
            const QString file = programFile(c);
            if (file.isEmpty())
                return; // the system's and Qt's declarations
            const CXCursorKind kind = clang_getCursorKind(c);
            const bool isClass = (kind == CXCursor_ClassDecl || kind == CXCursor_StructDecl ||
                                  kind == CXCursor_ClassTemplate) &&
                                 clang_isCursorDefinition(c);
            const bool isFunction = clang_isDeclaration(kind) && kind != CXCursor_Namespace &&
                                    kind != CXCursor_LinkageSpec && !isClass && kind != CXCursor_VarDecl &&
                                    kind != CXCursor_FieldDecl && kind != CXCursor_ParmDecl;
            if (isClass && isWindowClass(c)) {
                m_where << toQString(clang_getCursorSpelling(c));
                children(c, [this](CXCursor m) {
                    const CXCursorKind mk = clang_getCursorKind(m);
                    if (mk == CXCursor_FieldDecl || mk == CXCursor_VarDecl)
                        checkMember(m);
                });
                m_where.removeLast();
            }
            if ((kind == CXCursor_CXXMethod || kind == CXCursor_Constructor || kind == CXCursor_Destructor ||
                 kind == CXCursor_ConversionFunction) &&
                clang_isCursorDefinition(c) && isWindowClass(classOf(clang_getCursorType(clang_getCursorSemanticParent(c)))))
                m_windowSources.insert(file);
            else if ((kind == CXCursor_CXXMethod || kind == CXCursor_Constructor || kind == CXCursor_Destructor) &&
                     clang_isCursorDefinition(c)) {
                const CXCursor owner = clang_getCursorSemanticParent(c);
                if (isWindowClass(clang_getCursorDefinition(owner)))
                    m_windowSources.insert(file);
            }
            checkReference(c, file);
            checkTextBox(c, kind, isClass);
            bool named = false;
            if (isClass || isFunction) {
                const QString n = toQString(clang_getCursorSpelling(c));
                if (!n.isEmpty()) {
                    QStringList scope;
                    if (kind == CXCursor_CXXMethod || kind == CXCursor_Constructor || kind == CXCursor_Destructor) {
                        const CXCursor owner = clang_getCursorSemanticParent(c);
                        scope << toQString(clang_getCursorSpelling(owner));
                    }
                    scope << n;
                    m_where << scope.join(u"::"_s);
                    named = true;
                }
            }
            const bool wasInCall = m_inCall;
            m_inCall = kind == CXCursor_CallExpr;
            const bool member = (kind == CXCursor_CXXMethod || kind == CXCursor_Constructor ||
                                 kind == CXCursor_Destructor) &&
                                clang_isCursorDefinition(c);
            if (member)
                m_classes << qualifiedName(clang_getCursorSemanticParent(c));
            walk(c);
            if (member)
                m_classes.removeLast();
            m_inCall = wasInCall;
            if (named)
                m_where.removeLast();
        });
    }
};

// A parse of the program's units, in parallel: one precompiled header of cmake/pch.h
// made first with the union of the units' definitions and system folders (given to
// every unit, so the header fits them all).
class Parser {
public:
    explicit Parser(QString root) : m_root(std::move(root)) {}

    // Normalises the units' arguments and makes the shared header; false with a reason
    // when it cannot be made.
    bool prepare(QList<Command>& units, QString* why)
    {
        QStringList defs, systems;
        for (const Command& c : units) {
            const QStringList a = parseArguments(c);
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i].startsWith(u"-D") && !defs.contains(a[i]))
                    defs << a[i];
                if (a[i] == u"-isystem" && i + 1 < a.size() && !systems.contains(a[i + 1]))
                    systems << a[i + 1];
            }
        }
        for (Command& c : units) {
            QStringList own;
            const QStringList a = parseArguments(c);
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i].startsWith(u"-D"))
                    continue;
                if (a[i] == u"-isystem") {
                    ++i;
                    continue;
                }
                own << a[i];
            }
            for (const QString& s : systems)
                own << u"-isystem"_s << s;
            own << defs;
            m_args[c.file] = own;
        }
        if (units.isEmpty()) {
            *why = u"no units"_s;
            return false;
        }
        // the header is made with the first unit's arguments (all share the same now)
        QStringList headerArgs = m_args.value(units.first().file);
        headerArgs.removeIf([](const QString& a) { return a.startsWith(u"-I"); });
        if (!m_dir.isValid()) {
            *why = u"no temporary folder"_s;
            return false;
        }
        m_pch = m_dir.filePath(u"pch.h.pch"_s);
        headerArgs << u"-x"_s << u"c++-header"_s;
        CXIndex index = clang_createIndex(0, 0);
        CXTranslationUnit tu = nullptr;
        const QByteArray header = (m_root + u"/cmake/pch.h"_s).toUtf8();
        const std::vector<QByteArray> keep = bytes(headerArgs);
        std::vector<const char*> argv = pointers(keep);
        const CXErrorCode err = clang_parseTranslationUnit2(index, header.constData(), argv.data(), int(argv.size()), nullptr,
                                                           0, CXTranslationUnit_Incomplete | CXTranslationUnit_ForSerialization,
                                                           &tu);
        bool ok = err == CXError_Success && tu &&
                  clang_saveTranslationUnit(tu, m_pch.toUtf8().constData(), clang_defaultSaveOptions(tu)) == CXSaveError_None;
        if (!ok)
            *why = u"the precompiled header could not be made (error "_s + QString::number(int(err)) + u')';
        if (tu)
            clang_disposeTranslationUnit(tu);
        clang_disposeIndex(index);
        return ok;
    }

    // Parses each unit (unsaved: in-memory files by path) and runs the rules over it.
    std::set<Finding> check(const QList<Command>& units, QStringList* errors,
                            const QList<std::pair<QByteArray, QByteArray>>& unsaved = {})
    {
        std::set<Finding> out;
        std::mutex lock;
        std::atomic<int> next{0};
        const int threads = std::max(1, std::min<int>(int(std::thread::hardware_concurrency()), int(units.size())));
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                // the shared header's declarations are the system's and Qt's: not walked
                CXIndex index = clang_createIndex(1, 0);
                for (int i = next++; i < units.size(); i = next++) {
                    const Command& c = units[i];
                    QStringList args = m_args.value(c.file);
                    args << u"-include-pch"_s << m_pch;
                    const std::vector<QByteArray> keep = bytes(args);
                    std::vector<const char*> argv = pointers(keep);
                    std::vector<CXUnsavedFile> files;
                    for (const auto& [path, text] : unsaved)
                        files.push_back({path.constData(), text.constData(), (unsigned long)text.size()});
                    CXTranslationUnit tu = nullptr;
                    const QByteArray file = c.file.toUtf8();
                    CXErrorCode err = clang_parseTranslationUnit2(index, file.constData(), argv.data(), int(argv.size()),
                                                                 files.data(), unsigned(files.size()),
                                                                 CXTranslationUnit_KeepGoing, &tu);
                    if (err != CXError_Success) {
                        // a unit whose flags the shared header does not fit: the header's text
                        args = m_args.value(c.file);
                        args << u"-include"_s << m_root + u"/cmake/pch.h"_s;
                        const std::vector<QByteArray> plain = bytes(args);
                        std::vector<const char*> plainArgv = pointers(plain);
                        err = clang_parseTranslationUnit2(index, file.constData(), plainArgv.data(), int(plainArgv.size()),
                                                          files.data(), unsigned(files.size()), CXTranslationUnit_KeepGoing,
                                                          &tu);
                    }
                    if (err != CXError_Success || !tu) {
                        std::lock_guard g(lock);
                        *errors << c.file + u": not parsed (error "_s + QString::number(int(err)) + u')';
                        continue;
                    }
                    QStringList unitErrors;
                    for (unsigned d = 0, n = clang_getNumDiagnostics(tu); d < n; ++d) {
                        CXDiagnostic diag = clang_getDiagnostic(tu, d);
                        if (clang_getDiagnosticSeverity(diag) >= CXDiagnostic_Error)
                            unitErrors << toQString(clang_formatDiagnostic(diag, clang_defaultDiagnosticDisplayOptions()));
                        clang_disposeDiagnostic(diag);
                    }
                    UnitCheck check(tu, m_root);
                    check.run();
                    clang_disposeTranslationUnit(tu);
                    std::lock_guard g(lock);
                    *errors << unitErrors;
                    out.insert(check.found().begin(), check.found().end());
                    m_windowSources.unite(check.windowSources());
                }
                clang_disposeIndex(index);
            });
        for (std::thread& t : pool)
            t.join();
        return out;
    }

    // A unit parsed with the arguments of another.
    void alias(const QString& from, const QString& to) { m_args[to] = m_args.value(from); }
    // The files that define members of a window, of every check so far.
    QSet<QString> m_windowSources;

private:
    QString m_root;
    QTemporaryDir m_dir;
    QString m_pch;
    QHash<QString, QStringList> m_args;

    static std::vector<QByteArray> bytes(const QStringList& l)
    {
        std::vector<QByteArray> out;
        for (const QString& s : l)
            out.push_back(s.toUtf8());
        return out;
    }
    static std::vector<const char*> pointers(const std::vector<QByteArray>& l)
    {
        std::vector<const char*> out;
        for (const QByteArray& b : l)
            out.push_back(b.constData());
        return out;
    }
};

// The planted sources of a table, parsed as a customers file with the flags of the
// build's customers library: the findings of the rule, as "where: what".
struct PlantedRun {
    std::set<Finding> found;
    QStringList errors;
};

class WindowAst : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_root = guardSourceRoot();
        const QList<Command> all = readCompileCommands(guardBuildRoot());
        if (all.isEmpty()) {
            s_skip = "no compile_commands.json in the build folder " + guardBuildRoot().toStdString();
            return;
        }
        s_units = programCommands(all, s_root, guardBuildRoot());
        s_parser = new Parser(s_root);
        QString why;
        if (!s_parser->prepare(s_units, &why))
            s_failure = why.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete s_parser;
        s_parser = nullptr;
    }
    // Only a build without what the rules are read through skips; with libclang and the
    // build's commands at hand, a parse that cannot start is a fault of the check itself.
    void SetUp() override
    {
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        if (!s_failure.empty())
            GTEST_FAIL() << s_failure;
    }

    // Parses a planted header and source (customers/Planted.h, customers/Planted.cpp).
    static PlantedRun planted(const QString& header, const QString& source)
    {
        const QString h = s_root + u"/customers/PlantedWindow.h"_s;
        const QString cpp = s_root + u"/customers/PlantedWindow.cpp"_s;
        const Command* like = nullptr;
        for (const Command& c : s_units)
            if (c.file.contains(u"qv_customers.dir"_s))
                like = &c;
        PlantedRun run;
        if (!like) {
            run.errors << u"no customers unit in the build"_s;
            return run;
        }
        Command unit = *like;
        const QString shared = unit.file;
        unit.file = cpp;
        s_parser->alias(shared, cpp);
        const QByteArray prelude =
            "#include <QListWidget>\n#include <QSpinBox>\n#include <QStandardItemModel>\n#include <QMetaMethod>\n"
            "#include <QSqlDriver>\n#include <QMap>\n#include <tuple>\n#include \"Db.h\"\n"
            "using namespace Qt::StringLiterals;\n";
        run.found = s_parser->check({unit}, &run.errors,
                                    {{h.toUtf8(), "#pragma once\n" + prelude + header.toUtf8()},
                                     {cpp.toUtf8(), "#include \"PlantedWindow.h\"\n" + source.toUtf8()}});
        return run;
    }

    static QString s_root;
    static QList<Command> s_units;
    static Parser* s_parser;
    static std::string s_skip;
    static std::string s_failure;
};

QString WindowAst::s_root;
QList<Command> WindowAst::s_units;
Parser* WindowAst::s_parser = nullptr;
std::string WindowAst::s_skip;
std::string WindowAst::s_failure;

// The findings of a planted run as "Where: name" (the member or the call's text).
QStringList named(const std::set<Finding>& found, const QString& rule)
{
    QStringList out;
    for (const Finding& f : found)
        if (f.rule == rule)
            out << f.where + u": "_s + (rule == kPublicControl ? f.what.section(u':', 0, 0) : f.what);
    out.sort();
    return out;
}

const QString kPlantedHeader = uR"fx(
class TWideEdit : public QLineEdit {};
using Boxes = QList<QCheckBox*>;
typedef std::array<QLineEdit*, 2> Edits;
struct Pair {
    QLabel* label;
};
class TFClean;
class TFPlanted : public QDialog {
public:
    TFPlanted();
    QList<QCheckBox*> boxes;
    std::array<QLineEdit*, 2> edits;
    std::unique_ptr<QLabel> owned;
    std::shared_ptr<QLabel> shared;
    QPointer<QPushButton> guarded;
    QHash<int, QList<std::shared_ptr<QComboBox>>> nested;
    Boxes aliased;
    Edits typedefed;
    TWideEdit* ownWidget;
    std::pair<int, QLabel*> paired;
    std::tuple<int, QString, QSpinBox*> tupled;
    QLabel* plain[3];
    QMap<QString, QLineEdit*> mapped;
    std::vector<std::vector<QLabel*>> vectors;
    static QLabel* sharedLabel;
    Pair byValue;
public slots:
    QLabel* inSlots;
private:
    QLabel* m_hidden;
    QList<QCheckBox*> m_hiddenBoxes;
    QWidget* m_page = nullptr;
    QObject* m_worker = nullptr;
    QList<QWidget*> m_pages;
    struct Parts {
        QSpinBox* days = nullptr;
    };
    std::unique_ptr<Parts> m_parts;

public:
    void aliasTx(QSqlDatabase db);
    void driverTx(QSqlDatabase db);
    void qtTx(QSqlDatabase db);
    void dbExec(QSqlDatabase db);
    void runWrite(QSqlDatabase db);
    void runStatement(QSqlDatabase db);
    void queryWrite(QSqlDatabase db);
    void prepared(QSqlDatabase db);
    void notice(QSqlDatabase db);
    void heldTx(QSqlDatabase db);
    void reads(QSqlDatabase db);
    void saves(QSqlDatabase db);
    void topLevels();
    void allOf();
    void windows();
    void upAndFind();
    void parentFind();
    void otherWindow(TFClean* other);
    void metaWalk(QObject* other);
    void invokeByName(QObject* other);
    void invokeOnWindow(TFClean* other);
    void ownChildren();
    void handed(QWidget* root);
};
struct TFStruct : QWidget {
    QLineEdit* byStruct;
};
class TFDerived : public TFPlanted {
public:
    QLabel* derived;
};
class TFClean : public QDialog {
public:
    TFClean();
    QList<QObject*> helpers;
    QTimer* timer = nullptr;
    QStandardItemModel* model = nullptr;
    std::unique_ptr<QTimer> ownTimer;
    int count = 0;
    QString text;
    QHash<QString, int> counts;
    QList<QWidget*> pages() const;
    static TFClean* current();
private:
    struct Controls;
    std::unique_ptr<Controls> d;
    QLabel* lbl = nullptr;
};
class Helper {
public:
    QLineEdit* notAWindow;
};
class TLabelList : public QListWidget {
public:
    QLabel* aWidgetNotAWindow;
};
void plantedSave(const QSqlDatabase& db);
)fx"_s;

TEST_F(WindowAst, EveryPlantedPublicControlIsFound)
{
    const PlantedRun run = planted(kPlantedHeader, u"TFPlanted::TFPlanted() {}\n"_s);
    ASSERT_TRUE(run.errors.isEmpty()) << run.errors.join(u"\n"_s).toStdString();
    const QStringList expected{
        u"TFDerived: derived"_s,   u"TFPlanted: aliased"_s,     u"TFPlanted: boxes"_s,   u"TFPlanted: byValue"_s,
        u"TFPlanted: edits"_s,     u"TFPlanted: guarded"_s,     u"TFPlanted: inSlots"_s, u"TFPlanted: mapped"_s,
        u"TFPlanted: nested"_s,    u"TFPlanted: ownWidget"_s,   u"TFPlanted: owned"_s,   u"TFPlanted: paired"_s,
        u"TFPlanted: plain"_s,     u"TFPlanted: shared"_s,      u"TFPlanted: sharedLabel"_s,
        u"TFPlanted: tupled"_s,    u"TFPlanted: typedefed"_s,   u"TFPlanted: vectors"_s, u"TFStruct: byStruct"_s,
    };
    QStringList sorted = expected;
    sorted.sort();
    EXPECT_EQ(named(run.found, kPublicControl).join(u"\n"_s).toStdString(), sorted.join(u"\n"_s).toStdString());
}

const QString kPlantedWrites = uR"fx(
#include "Statement.h"
namespace {
const qv::db::Statement kPlantedUpdate{"planted.update", u"update T set a = ? where id = ?"};
const qv::db::Statement kPlantedSelect{"planted.select", u"  select a from T where id = ?"};
using Tx = qv::db::Transaction;
}
void TFPlanted::aliasTx(QSqlDatabase db) { Tx t(db); }
void TFPlanted::driverTx(QSqlDatabase db) { db.driver()->beginTransaction(); }
void TFPlanted::qtTx(QSqlDatabase db) { if (db.transaction()) db.commit(); }
void TFPlanted::dbExec(QSqlDatabase db) { db.exec(QStringLiteral("update T set a = 1")); }
void TFPlanted::runWrite(QSqlDatabase db) { qv::db::run(db, u"delete from T where id = ?"_s, {1}); }
void TFPlanted::runStatement(QSqlDatabase db) { qv::db::run(db, kPlantedUpdate, {1, 2}); }
void TFPlanted::queryWrite(QSqlDatabase db) { QSqlQuery q(db); q.exec(QStringLiteral("INSERT INTO T VALUES (1)")); }
void TFPlanted::prepared(QSqlDatabase db) { QSqlQuery q(db); q.prepare(u"\n  replace into T values (?)"_s); q.exec(); }
void TFPlanted::notice(QSqlDatabase db) { qv::db::recordChange(db, {}); }
void TFPlanted::heldTx(QSqlDatabase db) { auto t = std::make_unique<qv::db::Transaction>(db); }
void TFPlanted::reads(QSqlDatabase db)
{
    qv::db::run(db, u"select a from T where id = ?"_s, {1});
    qv::db::scalar(db, kPlantedSelect, {});
    qv::db::readRows(db, u"with x as (select 1) select * from x"_s, {}, [](const qv::db::RowView&) {});
    QSqlQuery q(db);
    q.exec(u"select 1"_s);
    const bool transaction = db.isOpen();
    (void)transaction;
}
void TFPlanted::saves(QSqlDatabase db) { plantedSave(db); }
)fx"_s;

TEST_F(WindowAst, EveryPlantedWriteOfAWindowFileIsFound)
{
    const PlantedRun run = planted(kPlantedHeader, kPlantedWrites);
    ASSERT_TRUE(run.errors.isEmpty()) << run.errors.join(u"\n"_s).toStdString();
    QStringList where;
    for (const Finding& f : run.found)
        if (f.rule == kWindowWrite && !where.contains(f.where))
            where << f.where;
    where.sort();
    EXPECT_EQ(where.join(u"\n"_s).toStdString(), (QStringList{u"TFPlanted::aliasTx"_s, u"TFPlanted::dbExec"_s, u"TFPlanted::driverTx"_s,
                                  u"TFPlanted::heldTx"_s, u"TFPlanted::notice"_s, u"TFPlanted::prepared"_s,
                                  u"TFPlanted::qtTx"_s, u"TFPlanted::queryWrite"_s, u"TFPlanted::runStatement"_s,
                                  u"TFPlanted::runWrite"_s, u"Tx"_s}).join(u"\n"_s).toStdString())
        << named(run.found, kWindowWrite).join(u"\n"_s).toStdString();

    // the same file without a window member: a rules file, free to write
    QString rules = kPlantedWrites;
    rules.replace(u"TFPlanted::"_s, u"planted_"_s);
    const PlantedRun below = planted(kPlantedHeader, rules);
    ASSERT_TRUE(below.errors.isEmpty()) << below.errors.join(u"\n"_s).toStdString();
    EXPECT_EQ(named(below.found, kWindowWrite).join(u"\n"_s).toStdString(), "");
}

TEST(WindowAstSql, WritesAreToldFromReads)
{
    const struct {
        const char* sql;
        bool writes;
    } cases[] = {
        {"insert into T values (1)", true},   {"  UPDATE T set a = 1", true},
        {"delete from T", true},              {"replace into T values (1)", true},
        {"-- note\nbegin immediate", true},   {"/* x */ savepoint s1", true},
        {"create temp table X (a)", true},    {"with x as (select 1) insert into T select * from x", true},
        {"pragma user_version = 3", true},    {"select * from T", false},
        {"with x as (select 1) select * from x", false}, {"pragma table_info(T)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnitCheck::writesSql(QString::fromUtf8(c.sql)), c.writes) << c.sql;
}

const QString kPlantedReach = uR"fx(
void TFPlanted::topLevels()
{
    for (QWidget* w : qApp->topLevelWidgets())
        if (w->objectName() == u"FMainFrm"_s)
            if (auto* l = w->findChild<QLabel*>(u"lblTotal"_s))
                l->clear();
}
void TFPlanted::allOf() { (void)QApplication::allWidgets(); }
void TFPlanted::windows() { (void)QGuiApplication::topLevelWindows(); }
void TFPlanted::upAndFind() { window()->findChild<QLabel*>(u"lblTotal"_s)->clear(); }
void TFPlanted::parentFind() { (void)parentWidget()->findChildren<QLabel*>(); }
void TFPlanted::otherWindow(TFClean* other) { (void)other->findChild<QLabel*>(u"lbl"_s); }
void TFPlanted::metaWalk(QObject* other)
{
    const int i = other->metaObject()->indexOfMethod("save()");
    other->metaObject()->method(i).invoke(other);
}
void TFPlanted::handed(QWidget* root)
{
    (void)root->findChildren<QLineEdit*>();
    QWidget* page = root;
    (void)page->findChild<QLineEdit*>();
}
void TFPlanted::invokeByName(QObject* other) { QMetaObject::invokeMethod(other, "save"); }
void TFPlanted::invokeOnWindow(TFClean* other) { QMetaObject::invokeMethod(other, [other] { other->show(); }); }
void TFPlanted::ownChildren()
{
    (void)findChild<QLabel*>(u"lbl"_s);
    (void)this->findChildren<QLabel*>();
    (void)m_page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    (void)m_pages[0]->findChild<QLineEdit*>();
    (void)m_parts->days->findChild<QLineEdit*>();
    (void)metaObject()->className();
    (void)this->metaObject()->indexOfMethod("save()");
    QMetaObject::invokeMethod(this, "save");
    QMetaObject::invokeMethod(m_worker, [] {}, Qt::QueuedConnection);
    const QPointer<TFPlanted> self(this);
    QMetaObject::invokeMethod(self, [self] { self->show(); }, Qt::QueuedConnection);
}
)fx"_s;

TEST_F(WindowAst, EveryPlantedReachIntoAnotherWindowIsFound)
{
    const PlantedRun run = planted(kPlantedHeader, kPlantedReach);
    ASSERT_TRUE(run.errors.isEmpty()) << run.errors.join(u"\n"_s).toStdString();
    EXPECT_EQ(named(run.found, kReach).join(u"\n"_s).toStdString(),
              (QStringList{
                  u"TFPlanted::allOf: QApplication::allWidgets"_s,
                  u"TFPlanted::handed: findChild on an object not this one's own"_s,
                  u"TFPlanted::handed: findChildren on an object not this one's own"_s,
                  u"TFPlanted::invokeByName: invokeMethod by a method's name on another object"_s,
                  u"TFPlanted::invokeOnWindow: invokeMethod on another window"_s,
                  u"TFPlanted::metaWalk: QMetaMethod::invoke"_s,
                  u"TFPlanted::metaWalk: metaObject() of another object"_s,
                  u"TFPlanted::metaWalk: metaObject() of another object"_s,
                  u"TFPlanted::otherWindow: findChild on another window"_s,
                  u"TFPlanted::parentFind: findChildren on another window"_s,
                  u"TFPlanted::topLevels: QApplication::topLevelWidgets"_s,
                  u"TFPlanted::topLevels: findChild on an object not this one's own"_s,
                  u"TFPlanted::upAndFind: findChild on another window"_s,
                  u"TFPlanted::windows: QGuiApplication::topLevelWindows"_s,
              })
                  .join(u"\n"_s)
                  .toStdString());
}

const QString kPlantedBoxesHeader = uR"fx(
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include "TextBox.h"
#include "WindowKit.h"
class TMemo : public QPlainTextEdit {};
class TRichMemo : public QTextEdit {};
class TOwnMemo : public qv::ui::TextBox {};
class TFBoxes : public QDialog {
public:
    TFBoxes();
    QWidget* pick(QWidget* w);
private:
    QPlainTextEdit* m_memo = nullptr;
    QPlainTextEdit m_byValue;
};
)fx"_s;

const QString kPlantedBoxes = uR"fx(
TFBoxes::TFBoxes()
{
    auto* made = new QPlainTextEdit(this);
    QTextEdit* rich = qv::ui::make<QTextEdit>(this, "rich");
    m_memo = qv::ui::make<qv::ui::TextBox>(this, "memo");
    QPlainTextEdit* own = new qv::ui::TextBox(this);
    auto* viewer = qv::ui::make<QTextBrowser>(this, "viewer");
    auto* derived = new TOwnMemo;
    derived->setParent(this);
    for (QWidget* w : {static_cast<QWidget*>(made), static_cast<QWidget*>(rich), static_cast<QWidget*>(own),
                       static_cast<QWidget*>(viewer)})
        w->hide();
}
QWidget* TFBoxes::pick(QWidget* w)
{
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain;
    return findChild<QTextEdit*>();
}
)fx"_s;

TEST_F(WindowAst, EveryPlantedMultiLineBoxOutsideTheGuardIsFound)
{
    const PlantedRun run = planted(kPlantedBoxesHeader, kPlantedBoxes);
    ASSERT_TRUE(run.errors.isEmpty()) << run.errors.join(u"\n"_s).toStdString();
    QStringList found;
    for (const Finding& f : run.found)
        if (f.rule == kPlainBox)
            found << f.what;
    found.sort();
    EXPECT_EQ(found.join(u"\n"_s).toStdString(), (QStringList{
                                                       u"TMemo derives from QPlainTextEdit"_s,
                                                       u"TRichMemo derives from QTextEdit"_s,
                                                       u"a QPlainTextEdit by value"_s,
                                                       u"new QPlainTextEdit"_s,
                                                       u"new QTextEdit"_s, // in the kit's make, made for rich
                                                       u"qv::ui::make<QTextEdit>"_s,
                                                   })
                                                       .join(u"\n"_s)
                                                       .toStdString());
}

// The whole program: every unit of the build, parsed as the compiler parsed it.
TEST_F(WindowAst, TheProgramKeepsEveryRule)
{
    QStringList errors;
    const std::set<Finding> found = s_parser->check(s_units, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.mid(0, 20).join(u"\n"_s).toStdString();
    QStringList lines;
    for (const Finding& f : found)
        lines << f.text();
    EXPECT_TRUE(lines.isEmpty()) << lines.join(u"\n"_s).toStdString();
    // the run saw the windows of every folder
    EXPECT_GT(s_parser->m_windowSources.size(), 100);
    for (const char* f : {"app/", "customers/", "devicelink/", "finance/", "goods/", "history/", "sales/", "telephony/"})
        EXPECT_TRUE(std::any_of(s_parser->m_windowSources.begin(), s_parser->m_windowSources.end(),
                                [f](const QString& s) { return s.startsWith(QLatin1StringView(f)); }))
            << f;
}

#else
TEST(WindowAst, NeedsLibclang)
{
    GTEST_SKIP() << "libclang was not found at configure time (Debian: libclang-14-dev)";
}
#endif
} // namespace
