#pragma once
// The caller-ID device library BVCIDDLL: the four functions the device link
// calls. The program loads the library the user setting "devices/callerIdLibrary"
// names, else libBVCIDDLL.so from the folder of the executable or the system's
// library path; without it the program runs without the library's devices
// (BVCIDInit gives 0) and the device window says so. Tests put a fake in its place.
//
// The shared library exports, with C linkage:
//   int  BVCIDInit(BVCIDTextCallback data, BVCIDTextCallback log);  // handle, > 0 when ready
//   void BVCIDFree(int handle);
//   int  BVCIDGetType(void);            // 1 caller-ID box, 2 with recording and dialing, 3 two lines
//   int  BVCIDSendCmd(const char16_t* text, int length);  // length in characters
// where BVCIDTextCallback is void (*)(const char* text): a NUL-terminated text in
// the system code page, called on any thread of the library.
#include <QString>
#include <functional>
#include <memory>

namespace qv {

class CallerIdLibrary {
public:
    using TextCallback = std::function<void(const QString&)>;
    virtual ~CallerIdLibrary() = default;
    virtual int init(TextCallback data, TextCallback log) = 0;
    virtual void free(int handle) = 0;
    virtual int getType() = 0;
    virtual int sendCmd(const QString& cmd) = 0;
    // Why there is no library, for the status memo; empty when it is there.
    virtual QString missingReason() const { return {}; }
};

// The user setting naming the library file.
inline constexpr const char* kCallerIdLibrarySetting = "devices/callerIdLibrary";

// The library the device window uses: the fake a test installed, else the loader.
std::unique_ptr<CallerIdLibrary> makeCallerIdLibrary();
// Installs a maker of fakes; an empty function restores the loader.
void setCallerIdLibraryMaker(std::function<std::unique_ptr<CallerIdLibrary>()> maker);

} // namespace qv
