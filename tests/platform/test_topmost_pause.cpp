// A stay-on-top window leaving the topmost layer while it opens another window.
#include "TestKit.h"
#include "TopmostPause.h"
#include "WindowHold.h"

#include <QDialog>
#include <QPointer>

#include <memory>

using namespace qv::ui;

namespace {

struct Window {
    Window(bool onTop)
    {
        w.setGeometry(120, 90, 400, 300);
        setStayOnTop(&w, onTop);
        w.show();
    }
    QWidget w;
};

} // namespace

TEST(TopmostPause, EachKindLeavesTheWindowWhereItSays)
{
    struct Case {
        const char* what;
        bool onTop;
        TopmostAfter after;
        bool layerAfter, styleAfter;
    };
    const Case cases[] = {
        {"back afterwards", true, TopmostAfter::Back, true, true},
        {"left out", true, TopmostAfter::Out, false, true},
        {"normal for good", true, TopmostAfter::Normal, false, false},
        {"a normal window stays normal", false, TopmostAfter::Back, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window win(c.onTop);
        const QRect where = win.w.geometry();
        {
            TopmostPause pause(&win.w, c.after);
            EXPECT_FALSE(inTopmostLayer(&win.w));
            EXPECT_TRUE(win.w.isVisible());
            EXPECT_EQ(win.w.geometry(), where);
        }
        EXPECT_EQ(inTopmostLayer(&win.w), c.layerAfter);
        EXPECT_EQ(isStayOnTop(&win.w), c.styleAfter);
        EXPECT_TRUE(win.w.isVisible());
        EXPECT_EQ(win.w.geometry(), where);
    }
}

TEST(TopmostPause, APauseInsideAnotherReturnsTheWindowOnlyOnce)
{
    Window win(true);
    {
        TopmostPause outer(&win.w);
        { TopmostPause inner(&win.w, TopmostAfter::Out); }
        EXPECT_FALSE(inTopmostLayer(&win.w));
    }
    EXPECT_TRUE(inTopmostLayer(&win.w));
    // left out earlier, the window returns with the next pause that puts it back
    { TopmostPause out(&win.w, TopmostAfter::Out); }
    EXPECT_FALSE(inTopmostLayer(&win.w));
    { TopmostPause back(&win.w); }
    EXPECT_TRUE(inTopmostLayer(&win.w));
}

TEST(TopmostPause, HeldForAWindowUntilItCloses)
{
    Window win(true);
    auto* child = new QDialog(&win.w);
    child->setAttribute(Qt::WA_DeleteOnClose);
    TopmostPause::holdWhileOpen(std::make_shared<TopmostPause>(&win.w), child);
    child->show();
    EXPECT_FALSE(inTopmostLayer(&win.w));
    child->close();
    EXPECT_TRUE(inTopmostLayer(&win.w));

    // the paused window destroyed with the child still open
    auto owner = std::make_unique<Window>(true);
    auto* orphan = new QDialog(&owner->w);
    TopmostPause::holdWhileOpen(std::make_shared<TopmostPause>(&owner->w), orphan);
    orphan->show();
    QPointer<QDialog> gone(orphan);
    owner.reset();
    EXPECT_TRUE(gone.isNull());
}

// The lock holds the window off the screen (a window that is no dialog is hidden through
// Qt) as the window it opened closes: the window is still open, and comes back from the
// lock in the topmost layer, not left out of it for good.
TEST(TopmostPause, APauseEndingWhileTheLockHoldsTheWindowPutsItBack)
{
    for (const bool dialog : {false, true}) {
        SCOPED_TRACE(dialog ? "a dialog" : "a window");
        std::unique_ptr<QWidget> w = dialog ? std::make_unique<QDialog>() : std::make_unique<QWidget>();
        w->resize(300, 200);
        setStayOnTop(w.get(), true);
        w->show();
        TopmostPause pause(w.get());
        ASSERT_FALSE(inTopmostLayer(w.get()));
        WindowHold hold;
        hold.take({});
        ASSERT_TRUE(WindowHold::isWithdrawn(w.get()));
        pause.end();
        hold.giveBack();
        EXPECT_TRUE(inTopmostLayer(w.get())) << "left out of the topmost layer after the lock";
        EXPECT_TRUE(isStayOnTop(w.get()));
    }
}
