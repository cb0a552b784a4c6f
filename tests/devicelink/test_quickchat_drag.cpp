// A phrase dragged out of the chat phrase window on a real X server (Xvfb started
// here) reaches a drop target as a copy. Skipped where Xvfb or xdotool is missing.
#include "ChatRules.h"
#include "DatabaseTest.h"
#include "TestKit.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

class QuickChatDragTest : public qvtest::DatabaseTest {};

TEST_F(QuickChatDragTest, APhraseDraggedOutReachesATargetAsACopy)
{
    if (QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    qvtest::XServer x("1024x768x24");
    if (x.display().isEmpty())
        GTEST_SKIP() << "Xvfb cannot be started here";
    const QSqlDatabase db = dm->ADOConn();
    const int folder = qv::chat::addSibling(db, -1).id;
    const QString phrase = u"您好，欢迎光临！A&B"_s;
    qv::chat::savePhrase(db, folder, phrase);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"DISPLAY"_s, QString::fromLatin1(x.display()));
    env.remove(u"WAYLAND_DISPLAY"_s);
    child.setProcessEnvironment(env); // QUORVIA_HOME: this test's program folder
    child.start(qvtest::binDir() + u"/quickchat_drag_child"_s, {QString::number(folder)});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    EXPECT_EQ(out, u"dropped copy "_s + phrase) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0);
}

} // namespace
