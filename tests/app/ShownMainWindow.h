#pragma once
// The main window as the window tests drive it: created, with the card reader's
// clock ticking a second per key (typed slowly: no card reader's burst), shown.
#include "CardReader.h"
#include "MainUnit.h"

#include <QCoreApplication>

#include <memory>

namespace qvtest {

inline std::unique_ptr<TFMainFrm> shownMainWindow()
{
    auto win = std::make_unique<TFMainFrm>();
    win->cardReader()->setTick([t = quint32(0)]() mutable { return t += 1000; });
    win->show();
    QCoreApplication::processEvents();
    return win;
}

} // namespace qvtest
