#pragma once
// The main window as the window tests drive it: created, with the card reader's
// clock ticking a second per key (typed slowly: no card reader's burst), shown.
#include "CardReader.h"
#include "MainUnit.h"
#include "QuickSearch.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace qvtest {

// The read of the customers that the window or a change started ends (at once when
// none is on its way).
inline void waitQuickSearchLoaded(TQuickSearch* q)
{
    if (!q->isLoading())
        return;
    QSignalSpy loaded(q, &TQuickSearch::tableLoaded);
    EXPECT_TRUE(loaded.wait(20000)) << "the quick search's table was not read";
}

inline std::unique_ptr<TFMainFrm> shownMainWindow()
{
    auto win = std::make_unique<TFMainFrm>();
    win->cardReader()->setTick([t = quint32(0)]() mutable { return t += 1000; });
    win->show();
    QCoreApplication::processEvents();
    // the quick search reads the customers in the background from the start: a test
    // types into it only once it holds them
    waitQuickSearchLoaded(win->quickSearch());
    return win;
}

} // namespace qvtest
