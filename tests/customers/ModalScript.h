#pragma once
// Answers the next modal dialog a window opens: once the dialog runs, the script
// gets it (of class Dlg) and must close it. A dialog of another class fails the
// test and is closed, so the test never blocks.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace qvtest {

template <class Dlg>
void whenModal(std::function<void(Dlg*)> script)
{
    QTimer::singleShot(0, [script] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* d = qobject_cast<Dlg*>(w)) {
            script(d);
            return;
        }
        ADD_FAILURE() << "no " << Dlg::staticMetaObject.className() << " ran modally";
        if (auto* other = qobject_cast<QDialog*>(w))
            other->reject();
    });
}

} // namespace qvtest
