/*
 * Loads the caller-ID driver at run time and wraps its four functions, unless an installed maker
 * supplies another object. The driver's callbacks carry no context, so their text passes through
 * two global handlers under one lock; init sets them and the destructor clears them. A missing or
 * incomplete driver is no error: the calls do nothing or give 0, and missingReason tells why.
 */
#include "CallerIdLibrary.h"

#include "CodePage.h"
#include "UserSettings.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QSettings>
#include <mutex>

namespace qv {
namespace {

using BVCIDTextCallback = void (*)(const char*);
using InitFn = int (*)(BVCIDTextCallback, BVCIDTextCallback);
using FreeFn = void (*)(int);
using GetTypeFn = int (*)();
using SendCmdFn = int (*)(const char16_t*, int);

// The library calls plain functions; they hand the text to the one loaded instance.
std::mutex g_callbackLock;
CallerIdLibrary::TextCallback g_data;
CallerIdLibrary::TextCallback g_log;

void onData(const char* text)
{
    // Held while the handler runs, so the destructor waits for a handler in progress. The handler
    // must therefore not call init or destroy the library itself, as this mutex cannot be locked
    // twice by one thread.
    std::lock_guard l(g_callbackLock);
    if (g_data && text)
        g_data(qv::fromCodePage(QByteArray(text)));
}

void onLog(const char* text)
{
    std::lock_guard l(g_callbackLock);
    if (g_log && text)
        g_log(qv::fromCodePage(QByteArray(text)));
}

class LoadedLibrary : public CallerIdLibrary {
public:
    LoadedLibrary()
    {
        const QString named = userSettings()->value(QLatin1StringView(kCallerIdLibrarySetting)).toString().trimmed();
        // A library named in the settings is the only candidate; the standard places are not tried
        // if it fails to load.
        const QStringList names = !named.isEmpty()
                                      ? QStringList{named}
                                      : QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/libBVCIDDLL"),
                                                    QStringLiteral("BVCIDDLL")};
        for (const QString& name : names) {
            m_lib.setFileName(name);
            if (m_lib.load())
                break;
        }
        if (!m_lib.isLoaded()) {
            m_missing = QStringLiteral("没有找到来电盒驱动库BVCIDDLL，来电盒不可用。");
            return;
        }
        m_init = reinterpret_cast<InitFn>(m_lib.resolve("BVCIDInit"));
        m_free = reinterpret_cast<FreeFn>(m_lib.resolve("BVCIDFree"));
        m_getType = reinterpret_cast<GetTypeFn>(m_lib.resolve("BVCIDGetType"));
        m_sendCmd = reinterpret_cast<SendCmdFn>(m_lib.resolve("BVCIDSendCmd"));
        // All four functions or none: m_init left null is what the other methods test before they
        // call into the driver.
        if (!m_init || !m_free || !m_getType || !m_sendCmd) {
            m_init = nullptr;
            m_lib.unload();
            m_missing = QStringLiteral("来电盒驱动库BVCIDDLL不完整，来电盒不可用。");
        }
    }
    ~LoadedLibrary() override
    {
        // Once cleared, a late callback finds no handler and its text is dropped. The handle is
        // not freed here; that is left to the holder's call of free.
        std::lock_guard l(g_callbackLock);
        g_data = nullptr;
        g_log = nullptr;
    }
    int init(TextCallback data, TextCallback log) override
    {
        if (!m_init)
            return 0;
        {
            // The handlers are in place before the driver starts, as it may report during its
            // init. The lock ends before that call, or such a report would deadlock.
            std::lock_guard l(g_callbackLock);
            g_data = std::move(data);
            g_log = std::move(log);
        }
        return m_init(&onData, &onLog);
    }
    void free(int handle) override
    {
        if (m_init)
            m_free(handle);
    }
    int getType() override { return m_init ? m_getType() : 0; }
    QString missingReason() const override { return m_missing; }
    int sendCmd(const QString& cmd) override
    {
        // size() counts UTF-16 units, so a character outside the basic plane counts as two.
        return m_init ? m_sendCmd(reinterpret_cast<const char16_t*>(cmd.utf16()), static_cast<int>(cmd.size())) : 0;
    }

private:
    QLibrary m_lib;
    InitFn m_init = nullptr;
    FreeFn m_free = nullptr;
    GetTypeFn m_getType = nullptr;
    SendCmdFn m_sendCmd = nullptr;
    QString m_missing;
};

std::function<std::unique_ptr<CallerIdLibrary>()>& maker()
{
    static std::function<std::unique_ptr<CallerIdLibrary>()> m;
    return m;
}

} // namespace

std::unique_ptr<CallerIdLibrary> makeCallerIdLibrary()
{
    if (maker())
        return maker()();
    return std::make_unique<LoadedLibrary>();
}

void setCallerIdLibraryMaker(std::function<std::unique_ptr<CallerIdLibrary>()> m) { maker() = std::move(m); }

} // namespace qv
