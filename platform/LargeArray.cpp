#include "LargeArray.h"

#include <QtGlobal>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace qv::mem {

namespace {

#ifdef Q_OS_LINUX
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// From this size on the memory is mapped on its own, on whole huge pages.
constexpr std::size_t kMappedFrom = std::size_t(4) << 20;

std::size_t mappedSize(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
#endif

} // namespace

void* allocateLarge(std::size_t bytes)
{
#ifdef Q_OS_LINUX
    if (bytes >= kMappedFrom) {
        // a whole number of huge pages, starting on one: map a huge page more, then give
        // back what lies before the start and after the end
        const std::size_t size = mappedSize(bytes);
        void* const mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto at = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
        if (start > at)
            munmap(mapped, start - at);
        if (const std::size_t after = kHugePage - (start - at); after > 0)
            munmap(reinterpret_cast<void*>(start + size), after);
        // a hint: without huge pages the memory is the same, only slower to touch first
        madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
        return reinterpret_cast<void*>(start);
    }
#endif
    void* const p = std::malloc(bytes > 0 ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void freeLarge(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
#ifdef Q_OS_LINUX
    if (bytes >= kMappedFrom) {
        munmap(p, mappedSize(bytes));
        return;
    }
#endif
    std::free(p);
}

} // namespace qv::mem
