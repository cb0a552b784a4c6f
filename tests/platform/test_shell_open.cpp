// Opening a file or a page through the desktop's opener, a real process found on the
// PATH (here a small opener of the test's that records what it was given and ends as
// the case says): an opener that ends with a failure, is killed, or is not there at all
// is told to the user with the file's place; one that opens says nothing. The link is
// the opener's one argument, never read by a shell.
#include "Browser.h"
#include "ImportReport.h"
#include "Report.h"
#include "TestKit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class ShellOpen : public qvtest::ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        m_path = qgetenv("PATH");
        ASSERT_TRUE(m_bin.isValid());
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        ProgramFolderTest::TearDown();
    }
    // Puts an opener on the PATH (none: no opener at all) that records its arguments, a
    // line each, and then runs the case's ending.
    void opener(const char* ending)
    {
        const QString exe = m_bin.filePath(u"xdg-open"_s);
        QFile::remove(exe);
        if (ending) {
            QFile f(exe);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + QFile::encodeName(recorded())
                    + "'\n" + ending + "\n");
            f.close();
            ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        qputenv("PATH", QFile::encodeName(m_bin.path()));
    }
    QString recorded() const { return m_bin.filePath(u"args.txt"_s); }
    QStringList arguments() const
    {
        QFile f(recorded());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits until every opener has ended and what it left to tell has been told.
    static void settle()
    {
        ASSERT_TRUE(qvtest::pumpUntil([] { return qv::openersRunning() == 0; }));
        qvtest::pumpEvents();
    }

    QByteArray m_path;
    QTemporaryDir m_bin;
};

} // namespace

TEST_F(ShellOpen, AnOpenerThatFailsIsToldWithTheFilesPlace)
{
    // a name a shell would split and run
    const QString file = path(u"错误 信息 $(touch pwned).txt"_s);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString notOpened = u"无法打开文件："_s + QDir::toNativeSeparators(file) + u"\r\n\r\n"_s
                              + u"没有程序可以打开它，或打开它的程序出错。文件保存在："_s
                              + QDir::toNativeSeparators(QDir::cleanPath(folder())) + u"，请自行打开查看。"_s;
    struct Case {
        const char* name;
        const char* ending; // nullptr: no opener on the PATH
        qv::OpenTold told;
        bool started;
        bool toldNotOpened;
    };
    const Case cases[] = {
        {"the opener opens it", "exit 0", qv::OpenTold::Always, true, false},
        {"the opener finds no program for it", "exit 3", qv::OpenTold::Always, true, true},
        {"the program it started failed", "exit 4", qv::OpenTold::ExitOnly, true, true},
        {"the opener is killed", "kill -9 $$", qv::OpenTold::Always, true, true},
        {"no opener, told here", nullptr, qv::OpenTold::Always, false, true},
        {"no opener, the caller tells it", nullptr, qv::OpenTold::ExitOnly, false, false},
        {"the program's own open, its opener fails", "exit 3", qv::OpenTold::Logged, true, false},
        {"the program's own open, no opener", nullptr, qv::OpenTold::Logged, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opener(c.ending);
        QFile::remove(recorded());
        boxes->clear();
        if (c.toldNotOpened)
            boxes->expect();
        EXPECT_EQ(qv::openInBrowser(QUrl::fromLocalFile(file), nullptr, c.told), c.started);
        settle();
        EXPECT_EQ(boxes->texts(), c.toldNotOpened ? QStringList{notOpened} : QStringList{});
        if (c.started) {
            EXPECT_EQ(arguments(), QStringList{file});
        }
    }
    EXPECT_FALSE(QFile::exists(path(u"pwned"_s)));
    EXPECT_FALSE(QFile::exists(u"pwned"_s));

    // a page: its address
    opener("exit 3");
    boxes->clear();
    boxes->expect();
    EXPECT_TRUE(qv::openInBrowser(QUrl(u"https://example.com/help/帮助.htm"_s)));
    settle();
    EXPECT_EQ(boxes->texts(), QStringList{u"无法打开网页：https://example.com/help/帮助.htm\r\n\r\n没有可以打开网页的浏览器。"_s});
    EXPECT_EQ(arguments(), QStringList{u"https://example.com/help/%E5%B8%AE%E5%8A%A9.htm"_s});
}

// The import's error list, opened by an opener that finds no program for .txt: the
// import's box says where the list is, and the failed open is told after it.
TEST_F(ShellOpen, ErrorListWithNoProgramForTextIsTold)
{
    opener("exit 3");
    boxes->expect(2);
    qv::sheet::showImportErrors(nullptr, {u"第2行：手机号码无效"_s}, lcApp, QString());
    settle();
    const QString list = QDir(folder()).filePath(u"ErrorInfo.txt"_s);
    const QStringList texts = boxes->texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts[0].startsWith(u"EXCEL数据有错误！请检查。"_s));
    EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(list)));
    EXPECT_TRUE(texts[1].startsWith(u"无法打开文件："_s + QDir::toNativeSeparators(list))) << texts[1].toStdString();
    EXPECT_EQ(arguments(), QStringList{list});
}
