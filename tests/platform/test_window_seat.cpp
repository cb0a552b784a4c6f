// A window seat answers with the latest window still there and forgets a window
// once it is destroyed or has left.
#include "WindowSeat.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

namespace {

TEST(WindowSeat, TheLatestWindowStillThereAnswers)
{
    qv::ui::WindowSeat seat;
    EXPECT_EQ(seat.window(), nullptr);
    EXPECT_FALSE(seat.occupied());
    auto first = std::make_unique<QWidget>();
    auto second = std::make_unique<QWidget>();
    auto third = std::make_unique<QWidget>();
    seat.take(first.get());
    seat.take(second.get());
    seat.take(third.get());
    EXPECT_EQ(seat.window(), third.get());
    EXPECT_EQ(seat.windows(), (QList<QWidget*>{first.get(), second.get(), third.get()}));

    third.reset(); // destroyed: gone from the seat
    EXPECT_EQ(seat.window(), second.get());
    seat.take(first.get()); // taken again: the latest
    EXPECT_EQ(seat.windows(), (QList<QWidget*>{second.get(), first.get()}));
    seat.leave(first.get());
    EXPECT_EQ(seat.window(), second.get());
    seat.take(nullptr);
    EXPECT_EQ(seat.windows(), QList<QWidget*>{second.get()});
    second.reset();
    EXPECT_FALSE(seat.occupied());
    EXPECT_TRUE(seat.windows().isEmpty());
}

// A window the owner frees with itself is gone from the seat too.
TEST(WindowSeat, AChildWindowLeavesWithItsOwner)
{
    qv::ui::WindowSeat seat;
    auto owner = std::make_unique<QWidget>();
    auto* child = new QWidget(owner.get(), Qt::Window);
    seat.take(child);
    EXPECT_EQ(seat.window(), child);
    owner.reset();
    EXPECT_EQ(seat.window(), nullptr);
}

} // namespace
