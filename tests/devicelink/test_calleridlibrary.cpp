// The caller-ID device library as the program loads it: found through the user
// setting, its four functions called with the texts and lengths they expect, its
// callbacks decoded from the system code page, also from a thread of its own; and
// the program starting without it.
#include "SmsStateFixture.h"

#include "UserSettings.h"

#include <QLibrary>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

class CallerIdLibraryTest : public qvtest::SmsStateFixture {
protected:
    void SetUp() override
    {
        SmsStateFixture::SetUp();
        qv::setCallerIdLibraryMaker(nullptr); // the loader, not the fixture's fake
        useLibrary(QStringLiteral(FAKE_BVCIDDLL));
        helpers.setFileName(QStringLiteral(FAKE_BVCIDDLL));
        ASSERT_TRUE(helpers.load()) << helpers.errorString().toStdString();
    }
    void useLibrary(const QString& file)
    {
        qv::userSettings()->setValue(QLatin1StringView(qv::kCallerIdLibrarySetting), file);
    }
    template <typename F>
    F helper(const char* name)
    {
        auto f = reinterpret_cast<F>(helpers.resolve(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    QLibrary helpers;
};

} // namespace

TEST_F(CallerIdLibraryTest, LoadedThroughTheSetting)
{
    auto lib = qv::makeCallerIdLibrary();
    EXPECT_TRUE(lib->missingReason().isEmpty());
    QStringList data, log;
    std::mutex lock;
    const int handle = lib->init(
        [&](const QString& t) {
            std::lock_guard l(lock);
            data << t;
        },
        [&](const QString& t) { log << t; });
    EXPECT_EQ(handle, 5);
    EXPECT_EQ(log, QStringList{u"来电盒就绪"_s});
    EXPECT_EQ(lib->getType(), 2);

    // the command goes as UTF-16 with its length in characters
    EXPECT_EQ(lib->sendCmd(u"ATDT02166668888\r"_s), 0);
    char16_t buf[64];
    const int n = helper<int (*)(char16_t*, int)>("FakeBVCIDLastCommand")(buf, 64);
    EXPECT_EQ(QString::fromUtf16(buf, n), u"ATDT02166668888\r"_s);

    // a number from the box's own thread
    helper<void (*)(const char*)>("FakeBVCIDEmit")("\r\nNUM=02166668888\r\n");
    {
        std::lock_guard l(lock);
        EXPECT_EQ(data, QStringList{u"\r\nNUM=02166668888\r\n"_s});
    }
    lib->free(handle);
    EXPECT_EQ(helper<int (*)()>("FakeBVCIDFreed")(), 5);
}

TEST_F(CallerIdLibraryTest, TheDeviceWindowWithAndWithoutIt)
{
    open();
    EXPECT_EQ(window->libraryHandle(), 5);
    EXPECT_EQ(window->MyBVCIDGetType(), 2u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(memo().contains(u"来电盒就绪"_s));
    window.reset();

    // no library where the setting points: the program starts without it and says so
    useLibrary(path(u"nothing/libBVCIDDLL.so"_s));
    open();
    EXPECT_EQ(window->libraryHandle(), 0);
    EXPECT_EQ(window->MyBVCIDGetType(), 0u);
    EXPECT_TRUE(memo().contains(u"没有找到来电盒驱动库BVCIDDLL，来电盒不可用。"_s)) << memo().toStdString();
}
