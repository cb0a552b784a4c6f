// A caller-ID device library for the tests: it answers the four functions as a
// box with recording and dialing does, remembers the last command, and sends a
// text through the data callback from a thread of its own when asked.
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

using TextCallback = void (*)(const char*);

namespace {
std::mutex g_lock;
TextCallback g_data = nullptr;
TextCallback g_log = nullptr;
std::u16string g_last;
int g_freed = 0;
} // namespace

extern "C" {

__attribute__((visibility("default"))) int BVCIDInit(TextCallback data, TextCallback log)
{
    {
        std::lock_guard l(g_lock);
        g_data = data;
        g_log = log;
    }
    if (log)
        log("\xc0\xb4\xb5\xe7\xba\xd0\xbe\xcd\xd0\xf7"); // "来电盒就绪" in GBK
    return 5;
}

__attribute__((visibility("default"))) void BVCIDFree(int handle)
{
    std::lock_guard l(g_lock);
    g_freed = handle;
    g_data = g_log = nullptr;
}

__attribute__((visibility("default"))) int BVCIDGetType() { return 2; }

__attribute__((visibility("default"))) int BVCIDSendCmd(const char16_t* text, int length)
{
    std::lock_guard l(g_lock);
    g_last.assign(text, static_cast<size_t>(length));
    return length == 0 ? 9 : 0;
}

// ---- for the tests ----

__attribute__((visibility("default"))) void FakeBVCIDEmit(const char* text)
{
    std::string copy(text);
    std::thread([copy] {
        TextCallback data;
        {
            std::lock_guard l(g_lock);
            data = g_data;
        }
        if (data)
            data(copy.c_str());
    }).join();
}

__attribute__((visibility("default"))) int FakeBVCIDLastCommand(char16_t* out, int capacity)
{
    std::lock_guard l(g_lock);
    const int n = static_cast<int>(g_last.size()) < capacity ? static_cast<int>(g_last.size()) : capacity;
    std::memcpy(out, g_last.data(), static_cast<size_t>(n) * sizeof(char16_t));
    return n;
}

__attribute__((visibility("default"))) int FakeBVCIDFreed()
{
    std::lock_guard l(g_lock);
    return g_freed;
}
}
