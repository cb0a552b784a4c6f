#pragma once
// Room for a large array that lives a short while, such as a file read whole or the
// places of its fields: its items are left unset until written, and on Linux a large one
// asks for huge pages, where each fresh 4 KiB page would cost a fault of its own (on a
// virtual machine, some microseconds each: a file of 35 MB, about 100 ms).
#include <cstddef>
#include <type_traits>
#include <utility>

namespace qv::mem {

// Memory of at least `bytes`; throws std::bad_alloc when there is none. Freed by
// freeLarge with the same size.
void* allocateLarge(std::size_t bytes);
void freeLarge(void* p, std::size_t bytes) noexcept;

template <typename T>
class LargeArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    LargeArray() = default;
    // Room for n items, not set.
    explicit LargeArray(std::size_t n) : m_room(n), m_size(n)
    {
        if (n > 0)
            m_data = static_cast<T*>(allocateLarge(n * sizeof(T)));
    }
    ~LargeArray() { release(); }
    LargeArray(LargeArray&& o) noexcept
        : m_data(std::exchange(o.m_data, nullptr)), m_room(std::exchange(o.m_room, 0)),
          m_size(std::exchange(o.m_size, 0))
    {
    }
    LargeArray& operator=(LargeArray&& o) noexcept
    {
        if (this != &o) {
            release();
            m_data = std::exchange(o.m_data, nullptr);
            m_room = std::exchange(o.m_room, 0);
            m_size = std::exchange(o.m_size, 0);
        }
        return *this;
    }
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    // The items in use: the first n of the room asked for (n at most that room).
    void setSize(std::size_t n) { m_size = n < m_room ? n : m_room; }

private:
    void release() noexcept
    {
        if (m_data)
            freeLarge(m_data, m_room * sizeof(T));
        m_data = nullptr;
        m_room = m_size = 0;
    }

    T* m_data = nullptr;
    std::size_t m_room = 0;
    std::size_t m_size = 0;
};

} // namespace qv::mem
