// The guard that keeps a window from being deleted under a modal window of its own
// decides by what it saw happen to the windows, not by their visible flags: the lock
// hides whole windows of the program (a window that is no dialog through Qt) while
// their modal windows stay up.
#include "ModalGuard.h"
#include "TestKit.h"
#include "WindowHold.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace {

TEST(ModalGuard, AModalWindowTheLockHidesStillHoldsTheWindowItBelongsTo)
{
    QPointer<QWidget> owner = new QWidget;
    owner->show();
    // a modal window of the owner's that is no dialog: the lock hides it through Qt
    QPointer<QWidget> modal = new QWidget(owner, Qt::Window);
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();

    qv::ui::WindowHold hold;
    hold.take({});
    ASSERT_TRUE(hold.holds(modal));
    owner->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qvtest::pumpEvents();
    EXPECT_TRUE(owner) << "deleted under its modal window while the lock held them";
    EXPECT_TRUE(qv::ui::isClosedOrGone(owner)) << "its delete waits";

    // back from the lock, the modal window closed: the delete put off comes
    hold.giveBack();
    ASSERT_TRUE(owner);
    modal->close();
    EXPECT_TRUE(qvtest::pumpUntil([&] { return owner.isNull(); })) << "closed, and its delete never came";
    delete owner.data();
}

// A modal dialog the program ends while the lock holds it (a progress box done by itself,
// a box answered by its timer) is closed: it holds its window no longer, and the lock
// does not bring it back.
TEST(ModalGuard, AModalDialogEndedWhileTheLockHoldsItIsClosed)
{
    QPointer<QWidget> owner = new QWidget;
    owner->show();
    QPointer<QDialog> modal = new QDialog(owner);
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    ASSERT_TRUE(qv::ui::isShownWindow(modal));

    qv::ui::WindowHold hold;
    hold.take({});
    ASSERT_TRUE(hold.holds(modal));
    EXPECT_TRUE(qv::ui::isShownWindow(owner)) << "a window the lock holds is still open";
    modal->done(QDialog::Accepted);
    EXPECT_FALSE(qv::ui::isShownWindow(modal));
    owner->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qvtest::pumpEvents();
    EXPECT_TRUE(owner.isNull()) << "its delete waits for a modal window that ended";
    hold.giveBack();
    delete owner.data();
}

} // namespace
