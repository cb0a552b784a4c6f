// The layers as the compiler used them: every header a folder library's file was
// compiled with (the build's dependency lists, `ninja -t deps`) lies in a folder the
// library links, directly or through the libraries it links; whatever spelled the
// include (a path, angle brackets, a stray include folder).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The environment variable wins over the root compiled in as QUORVIA_SOURCE_ROOT; unset and empty
// both fall back to it. cleanPath drops a trailing slash and dot segments, which
// headersFromUnlinkedFolders needs: it adds one '/' itself before it compares prefixes.
QString layerSourceRoot()
{
    const QString set = qEnvironmentVariable("QUORVIA_SOURCE_DIR");
    return QDir::cleanPath(set.isEmpty() ? QStringLiteral(QUORVIA_SOURCE_ROOT) : set);
}

// Fixed at build time, with no override. It is cleaned for the same reason as the source root,
// being used as a path prefix too.
QString layerBuildRoot() { return QDir::cleanPath(QStringLiteral(QUORVIA_BUILD_ROOT)); }

// The program folders a folder library may take headers from: itself, the folders of
// the qv_ libraries its CMakeLists.txt links (qv_folder_library(<folder> DEPS ...)),
// theirs in turn, and cmake/ (the shared precompiled header).
QHash<QString, QSet<QString>> linkedFoldersOf(const QHash<QString, QString>& cmakeTexts)
{
    // Captures the folder name and the text after DEPS up to the next closing parenthesis. [^)]*
    // crosses line breaks, so a list written over several lines is read whole.
    static const QRegularExpression library(uR"re(qv_folder_library\(\s*(\w+)\s+DEPS([^)]*)\))re"_s);
    // "qv_platform" gives "platform"; "Qt6::Widgets" gives nothing, so outside libraries drop out
    // here.
    static const QRegularExpression qvName(uR"re(\bqv_(\w+)\b)re"_s);
    // Keyed by the name inside the qv_folder_library call, not by the key of cmakeTexts, which is
    // not looked at.
    QHash<QString, QSet<QString>> direct;
    for (auto it = cmakeTexts.cbegin(); it != cmakeTexts.cend(); ++it) {
        auto m = library.globalMatch(it.value());
        while (m.hasNext()) {
            const auto match = m.next();
            // operator[] makes the entry before a name is found, so a library that links no qv_
            // library still has an empty set. The walk below relies on that to know it as a folder
            // library.
            QSet<QString>& deps = direct[match.captured(1)];
            auto names = qvName.globalMatch(match.captured(2));
            while (names.hasNext())
                deps.insert(names.next().captured(1));
        }
    }
    QHash<QString, QSet<QString>> out;
    // Follows the links outward from each library. With the test's data goods starts with shell;
    // shell brings platform and schema; schema brings platform once more, which is passed over.
    // The result is goods, cmake, shell, platform and schema.
    for (auto it = direct.cbegin(); it != direct.cend(); ++it) {
        QSet<QString> reached{it.key(), u"cmake"_s};
        QStringList todo(it.value().cbegin(), it.value().cend());
        while (!todo.isEmpty()) {
            const QString next = todo.takeLast();
            // The first test ends the walk where links meet again or form a circle. The second
            // drops qv_ names that have no qv_folder_library call, so they permit no folder.
            if (reached.contains(next) || !direct.contains(next))
                continue;
            reached.insert(next);
            for (const QString& d : direct.value(next))
                todo << d;
        }
        out.insert(it.key(), reached);
    }
    return out;
}

// The headers of `ninja -t deps` output that a folder library's object took from a
// folder it does not link, as "object: header". Paths in the build folder (generated
// files) and outside the source root (the system's) are not the layers' business.
QStringList headersFromUnlinkedFolders(const QString& depsText, const QHash<QString, QSet<QString>>& linked,
                                       const QString& sourceRoot, const QString& buildRoot)
{
    // The part before CMakeFiles/ is optional. "goods/CMakeFiles/qv_goods.dir/A.cpp.o" gives
    // goods; an object under "test_goods.dir" does not match.
    static const QRegularExpression libraryObject(uR"re(^(?:[^:]*/)?CMakeFiles/qv_(\w+)\.dir/)re"_s);
    QStringList out;
    // Carried from an object's line to the indented lines below it. An empty folder means that the
    // headers now being read belong to no known library.
    QString object, folder;
    const QDir build(buildRoot);
    for (const QString& line : depsText.split(u'\n')) {
        if (line.isEmpty())
            continue;
        // Ninja puts the object at the start of a line and indents its dependencies under it.
        if (!line.startsWith(u' ')) {
            object = line.section(u": #deps"_s, 0, 0);
            const auto m = libraryObject.match(object);
            // Set afresh for each object, to empty if need be; otherwise the headers of a test
            // program would be charged to the library listed before it.
            folder = m.hasMatch() && linked.contains(m.captured(1)) ? m.captured(1) : QString();
            continue;
        }
        if (folder.isEmpty())
            continue;
        // Relative names count from the build folder. With /src/quorvia/build,
        // "../goods/../sales/SaleSave.h" becomes /src/quorvia/sales/SaleSave.h, so the spelling of
        // the include no longer matters.
        const QString header = QDir::cleanPath(build.absoluteFilePath(line.trimmed()));
        // The build folder can lie inside the source root, so it needs a test of its own. The
        // added '/' keeps /src/quorvia2 from passing as a part of /src/quorvia.
        if (header.startsWith(buildRoot + u'/') || !header.startsWith(sourceRoot + u'/'))
            continue;
        const QString top = header.mid(sourceRoot.size() + 1).section(u'/', 0, 0);
        if (!linked.value(folder).contains(top))
            out << object + u": "_s + header.mid(sourceRoot.size() + 1);
    }
    return out;
}

TEST(LayerRules, AHeaderFromAFolderTheLibraryDoesNotLinkIsFoundHoweverItWasIncluded)
{
    // sales names neither shell, schema nor platform, so it gets them through goods and customers.
    // The goods list breaks over two lines to try the pattern on such a call.
    const QHash<QString, QString> cmake{
        {u"platform"_s, u"qv_folder_library(platform DEPS Qt6::Core)"_s},
        {u"shell"_s, u"qv_folder_library(shell DEPS qv_platform qv_schema Qt6::Widgets)"_s},
        {u"schema"_s, u"qv_folder_library(schema DEPS qv_platform)"_s},
        {u"goods"_s, u"qv_folder_library(goods DEPS qv_shell Qt6::Widgets\n   Qt6::Sql)"_s},
        {u"customers"_s, u"qv_folder_library(customers DEPS qv_shell)"_s},
        {u"sales"_s, u"qv_folder_library(sales DEPS qv_goods qv_customers)"_s},
    };
    const auto linked = linkedFoldersOf(cmake);
    // Compares whole sets, so a folder too many fails as well as one too few.
    EXPECT_EQ(linked.value(u"sales"_s),
              (QSet<QString>{u"sales"_s, u"goods"_s, u"customers"_s, u"shell"_s, u"schema"_s, u"platform"_s, u"cmake"_s}));
    const QString src = u"/src/quorvia"_s, build = u"/src/quorvia/build"_s;
    struct Case {
        const char* what;
        const char16_t* object;
        const char16_t* header; // as the deps list names it
        bool fault;
    };
    // The first four take a header across a missing link, each spelled in another way. The other
    // six are permitted by the links or lie outside the rule.
    const Case cases[] = {
        {"#include <../sales/SaleSave.h>", u"goods/CMakeFiles/qv_goods.dir/Unity/unity_0_cxx.cxx.o",
         u"../goods/../sales/SaleSave.h", true},
        {"an include folder reaching into sales/", u"goods/CMakeFiles/qv_goods.dir/EditGoodsBuy.cpp.o",
         u"/src/quorvia/sales/SaleSave.h", true},
        {"a quoted path into shell/ from platform/", u"platform/CMakeFiles/qv_platform.dir/Db.cpp.o",
         u"../shell/Changes.h", true},
        {"a sibling subsystem", u"customers/CMakeFiles/qv_customers.dir/A.cpp.o", u"../goods/GoodsRules.h", true},
        {"a folder linked through another", u"sales/CMakeFiles/qv_sales.dir/A.cpp.o", u"../platform/Db.h", false},
        {"its own header", u"goods/CMakeFiles/qv_goods.dir/A.cpp.o", u"../goods/GoodsRules.h", false},
        {"the shared precompiled header", u"sales/CMakeFiles/qv_sales.dir/A.cpp.o", u"../cmake/pch.h", false},
        {"a generated header", u"goods/CMakeFiles/qv_goods.dir/A.cpp.o",
         u"goods/qv_goods_autogen/include/ui.h", false},
        {"a system header", u"goods/CMakeFiles/qv_goods.dir/A.cpp.o", u"/usr/include/sqlite3.h", false},
        {"a test program, not a layer", u"tests/CMakeFiles/test_goods.dir/x.cpp.o", u"../sales/SaleSave.h", false},
    };
    for (const Case& c : cases) {
        // One block as ninja prints it. The second header is a system one in each case, so a
        // faulty case still yields exactly one finding.
        const QString text = QString::fromUtf16(c.object) + u": #deps 2, deps mtime 1 (VALID)\n    "_s +
                             QString::fromUtf16(c.header) + u"\n    /usr/include/stdc-predef.h\n\n"_s;
        const QStringList found = headersFromUnlinkedFolders(text, linked, src, build);
        EXPECT_EQ(found.size(), c.fault ? 1 : 0) << c.what << ": " << found.join(u", "_s).toStdString();
    }
}

TEST(LayerRules, EveryFolderLibraryWasCompiledWithHeadersOfTheFoldersItLinksOnly)
{
    const QString root = layerSourceRoot();
    const QString build = layerBuildRoot();
    const QString ninja = QStandardPaths::findExecutable(u"ninja"_s);
    // Other generators leave no build.ninja, so there are no lists to judge: the test is skipped
    // and does not fail.
    if (ninja.isEmpty() || !QFile::exists(build + u"/build.ninja"_s))
        GTEST_SKIP() << "no Ninja build folder at " << build.toStdString() << ": its dependency lists are read";
    QHash<QString, QString> cmake;
    // Looks at the direct subfolders of the root; one whose CMakeLists.txt cannot be opened is
    // passed over.
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile f(root + u'/' + name + u"/CMakeLists.txt"_s); f.open(QIODevice::ReadOnly))
            cmake.insert(name, QString::fromUtf8(f.readAll()));
    const auto linked = linkedFoldersOf(cmake);
    // Shows that the CMake files were found and parsed. With an empty map no object would belong
    // to a library and the final check would pass without comparing anything.
    ASSERT_TRUE(linked.contains(u"finance"_s));
    // If goods came to link sales, the header check would permit sales headers in goods, so the
    // direction is pinned here.
    EXPECT_FALSE(linked.value(u"goods"_s).contains(u"sales"_s));
    QProcess p;
    // Ninja looks for its build files in the working directory, and the relative names it prints
    // count from there.
    p.setWorkingDirectory(build);
    p.start(ninja, {u"-t"_s, u"deps"_s});
    // False also when ninja could not be started; the limit is two minutes.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString deps = QString::fromUtf8(p.readAllStandardOutput());
    // the lists hold the libraries' objects of the last build
    ASSERT_TRUE(deps.contains(u"CMakeFiles/qv_shell.dir/"_s));
    const QStringList faults = headersFromUnlinkedFolders(deps, linked, root, build);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u"\n"_s).toStdString();
}

} // namespace
