#pragma once
// C libraries that only a rare task needs (the .xlsx export, the old calendar
// store of the upgrade) are not linked: the task opens the library when it first
// runs and calls its functions through pointers resolved by name, with the types
// of the library's own header. So the program's start does not load them and
// what they load in turn.
//
//     struct Api { decltype(&::workbook_new_opt) workbook_new_opt = nullptr; ... };
//     static LazyLibrary lib("xlsxwriter", 4);
//     Api api; bool ok = lib.bind(api.workbook_new_opt, "workbook_new_opt") && ...;
#include <QLibrary>
#include <QString>
#include <mutex>

namespace qv {

class LazyLibrary {
public:
    // name without "lib" and ".so"; version: the major version of its file name
    LazyLibrary(const char* name, int version) : m_lib(QString::fromLatin1(name), version) {}
    // Resolves symbol into f (loading the library at the first call); false when
    // it cannot, with the reason in error().
    template <typename F>
    bool bind(F& f, const char* symbol)
    {
        std::lock_guard l(m_lock);
        f = reinterpret_cast<F>(m_lib.resolve(symbol));
        return f != nullptr;
    }
    QString error() const
    {
        std::lock_guard l(m_lock);
        return m_lib.errorString();
    }

private:
    mutable std::mutex m_lock;
    QLibrary m_lib;
};

} // namespace qv
