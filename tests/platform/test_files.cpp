// INI and list files, the settings store, the single-instance guard, window look-up.
#include "CodePage.h"
#include "IniFile.h"
#include "ListFile.h"
#include "SingleInstance.h"
#include "UserSettings.h"
#include "WinMessages.h"
#include "TestKit.h"

#include <QApplication>
#include <QFile>
#include <QWidget>

namespace {

using Files = qvtest::ProgramFolderTest;

TEST_F(Files, IniReadsLikeWindows)
{
    writeFile(QStringLiteral("a.ini"), qv::toCodePage(QStringLiteral("; note\r\n[Sort1]\r\nFieldName = 客户姓名 \r\n"
                                                                      "SortType=1\r\nFlag=abc\r\n[Other]\r\nx=\"quoted\"\r\n")));
    const qv::IniFile ini(path(QStringLiteral("a.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("SORT1"), QStringLiteral("fieldname")), QStringLiteral("客户姓名"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("sort1"), QStringLiteral("SORTTYPE"), 0), 1);
    EXPECT_EQ(ini.readInteger(QStringLiteral("sort1"), QStringLiteral("Flag"), 7), 7);
    EXPECT_EQ(ini.readString(QStringLiteral("other"), QStringLiteral("x")), QStringLiteral("quoted"));
    EXPECT_EQ(ini.readString(QStringLiteral("none"), QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    const qv::IniFile absent(path(QStringLiteral("absent.ini")));
    EXPECT_EQ(absent.readInteger(QStringLiteral("s"), QStringLiteral("k"), 5), 5);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.ini"))));
}

TEST_F(Files, IniWritesKeepTheRestAndUseTheCodePage)
{
    writeFile(QStringLiteral("b.ini"), "; keep me\r\n[A]\r\nk1=1\r\nq=\"  spaced \"\r\n\r\n[B]\r\nk=2\r\n");
    qv::IniFile ini(path(QStringLiteral("b.ini")));
    ASSERT_TRUE(ini.writeString(QStringLiteral("a"), QStringLiteral("K2"), QStringLiteral("张三")));
    ASSERT_TRUE(ini.writeInteger(QStringLiteral("A"), QStringLiteral("k1"), 9));
    ASSERT_TRUE(ini.writeBool(QStringLiteral("C"), QStringLiteral("on"), true));
    QFile f(path(QStringLiteral("b.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.contains(qv::toCodePage(QStringLiteral("K2=张三"))));
    EXPECT_TRUE(bytes.startsWith("; keep me"));
    EXPECT_EQ(ini.readInteger(QStringLiteral("A"), QStringLiteral("k1")), 9);
    EXPECT_EQ(ini.readInteger(QStringLiteral("B"), QStringLiteral("k")), 2);
    EXPECT_EQ(ini.readString(QStringLiteral("A"), QStringLiteral("q")), QStringLiteral("  spaced ")); // untouched line kept
    EXPECT_TRUE(bytes.contains("q=\"  spaced \"\r\n"));
    EXPECT_TRUE(ini.readBool(QStringLiteral("c"), QStringLiteral("ON")));
    EXPECT_EQ(ini.readSection(QStringLiteral("A")),
              (QStringList{QStringLiteral("k1"), QStringLiteral("q"), QStringLiteral("K2")}));
    ASSERT_TRUE(ini.eraseSection(QStringLiteral("b")));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("B")));
}

TEST_F(Files, ListFilesRoundTripInTheCodePage)
{
    const QStringList items{QStringLiteral("现金"), QStringLiteral("刷卡"), QStringLiteral("微信")};
    ASSERT_TRUE(qv::saveListFile(path(QStringLiteral("list.txt")), items));
    EXPECT_EQ(qv::loadListFile(path(QStringLiteral("list.txt"))), items);
    QFile f(path(QStringLiteral("list.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xcf\xd6\xbd\xf0\r\n\xcb\xa2\xbf\xa8\r\n\xce\xa2\xd0\xc5\r\n"));
    EXPECT_TRUE(qv::loadListFile(path(QStringLiteral("missing.txt"))).isEmpty());
}

TEST_F(Files, SettingsStoreIsPrivateToTheUser)
{
    qv::userSettings()->setValue(QStringLiteral("ver"), QStringLiteral("3.7.5"));
    const auto perms = QFile::permissions(qv::userSettingsPath());
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
    EXPECT_EQ(qv::regionalShortDateFormat(), QStringLiteral("yyyy-M-d"));
    qv::setRegionalTimeFormat(QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(qv::regionalTimeFormat(), QStringLiteral("HH:mm:ss"));
    EXPECT_EQ(qv::formatDateTime(QDateTime(QDate(2024, 1, 5), QTime(7, 8, 9))), QStringLiteral("2024-1-5 07:08:09"));
}

TEST_F(Files, NamedMutexIsHeldUntilReleased)
{
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
    {
        qv::NamedMutex first(QStringLiteral("m_APP_NAME"));
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
        qv::NamedMutex second(QStringLiteral("m_APP_NAME"));
        EXPECT_FALSE(second.acquire());
        first.release();
        EXPECT_TRUE(second.acquire());
    }
    EXPECT_FALSE(qv::namedMutexExists(QStringLiteral("m_APP_NAME")));
}

class Receiver : public QWidget {
public:
    int got = 0;
    qintptr l = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == static_cast<QEvent::Type>(qv::WM_DIAL_CALLEND)) {
            got = e->type();
            l = static_cast<qv::WinMessageEvent*>(e)->lParam;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(Files, MessagesArePostedAndWindowsFoundByClassAndCaption)
{
    Receiver r;
    r.setWindowTitle(QStringLiteral("系统登录"));
    qv::postMessage(&r, qv::WM_DIAL_CALLEND, 10, 42);
    EXPECT_EQ(r.got, 0);
    QApplication::processEvents();
    EXPECT_EQ(r.got, qv::WM_DIAL_CALLEND);
    EXPECT_EQ(r.l, 42);
    EXPECT_EQ(qv::findWindow(QStringLiteral("QWidget"), QStringLiteral("系统登录")), &r);
    EXPECT_EQ(qv::findWindow(QStringLiteral("QWidget"), QStringLiteral("别的")), nullptr);
    EXPECT_EQ(qv::findWindow(QStringLiteral("TFLogin")), nullptr);
}

} // namespace
