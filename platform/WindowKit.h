#pragma once
// The window kit: every window builds its controls with these, so that each control
// is created, named and captioned in one step, and tests find it by its name.
//
//     auto* ok = qv::ui::make<QPushButton>(this, "BB_OK", u"确定(&O)"_s);
//     auto* name = qv::ui::make<QLineEdit>(this, "edtName");
//     auto* exit = qv::ui::action(menu, "N_exit", u"退出系统(&X)"_s, this, &TFMainFrm::N_exitClick);
//
// Dialogs whose result the opener reads are run with Modal, which deletes the
// dialog afterwards even when something else closed or deleted it first:
//
//     qv::ui::Modal<TFPickDate> pick(this);
//     pick->setDate(today);
//     if (pick.exec() && pick) use(pick->date());
//
// Modeless windows set Qt::WA_DeleteOnClose instead (qv::ui::modeless).
#include <QAction>
#include <QDialog>
#include <QLatin1StringView>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <type_traits>
#include <utility>

namespace qv::ui {

namespace detail {
template <class T>
concept HasSetText = requires(T* t, const QString& s) { t->setText(s); };
template <class T>
concept HasSetTitle = requires(T* t, const QString& s) { t->setTitle(s); };
} // namespace detail

// Names an object; the name is the control name other code and tests use.
template <class T>
T* named(T* object, const char* objectName)
{
    object->setObjectName(QLatin1StringView(objectName));
    return object;
}

// A new control of class T with the given parent and object name.
template <class T>
T* make(QWidget* parent, const char* objectName)
{
    return named(new T(parent), objectName);
}

// A new control with its caption (setText, or setTitle for group boxes).
template <class T>
T* make(QWidget* parent, const char* objectName, const QString& caption)
{
    T* w = make<T>(parent, objectName);
    if constexpr (detail::HasSetText<T>)
        w->setText(caption);
    else if constexpr (detail::HasSetTitle<T>)
        w->setTitle(caption);
    else
        w->setWindowTitle(caption);
    return w;
}

// A named action in a menu (or any widget), connected to a slot of receiver.
template <class Receiver, class Slot>
QAction* action(QWidget* menu, const char* objectName, const QString& caption, Receiver* receiver, Slot slot)
{
    auto* a = named(new QAction(caption, menu), objectName);
    menu->addAction(a);
    QObject::connect(a, &QAction::triggered, receiver, slot);
    return a;
}

// Marks a window as modeless: it frees itself when closed.
inline void modeless(QWidget* w) { w->setAttribute(Qt::WA_DeleteOnClose); }

// A dialog run modally by its opener, who reads its result afterwards. The dialog
// is deleted when the Modal goes out of scope, unless something deleted it first.
template <class Dlg>
class Modal {
public:
    template <class... Args>
    explicit Modal(Args&&... args) : m_dlg(new Dlg(std::forward<Args>(args)...))
    {
    }
    ~Modal() { delete m_dlg.data(); }
    Modal(const Modal&) = delete;
    Modal& operator=(const Modal&) = delete;

    // Shows the dialog modally; true when it was accepted. Whoever reads the
    // dialog's controls afterwards checks that it still exists (a dialog that
    // frees itself on close, or one deleted by something else, is gone).
    bool exec() { return m_dlg && m_dlg->exec() == QDialog::Accepted; }
    int result() const { return m_dlg ? m_dlg->result() : QDialog::Rejected; }
    Dlg* get() const { return m_dlg.data(); }
    Dlg* operator->() const { return m_dlg.data(); }
    explicit operator bool() const { return !m_dlg.isNull(); }

private:
    QPointer<Dlg> m_dlg;
};

} // namespace qv::ui
