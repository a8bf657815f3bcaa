/*
 * Checks the state that decides which progress updates the view needs. ShowsProgress and
 * ShowsButton say whether a state is already on screen so that a repeat can be skipped. ShowBusy
 * toggles a busy state and remembers the position shown before it. Step derives the updater's
 * current step from what was last shown, unless SetStep sets it directly.
 */
#include <gtest/gtest.h>

#include "update/ProgressModel.h"

namespace {

TEST(ProgressModel, SkipsOnlyWhatIsShownAlready) {
    CProgressModel model;
    EXPECT_FALSE(model.ShowsProgress(0, 0)) << "nothing is shown before the first call";
    EXPECT_FALSE(model.ShowsButton(false));
    model.ShowProgress(0, 0, 4096);
    model.ShowButton(false);
    EXPECT_TRUE(model.ShowsProgress(0, 4096));
    EXPECT_TRUE(model.ShowsButton(false));
    EXPECT_FALSE(model.ShowsButton(true));
    // Only the exact position and range last shown count as shown; position 1 against 0 is news.
    EXPECT_FALSE(model.ShowsProgress(1, 4096));
    EXPECT_FALSE(model.ShowsProgress(0, 0)) << "the end of a transfer at 0 % is news";
}

TEST(ProgressModel, BusyEndsWithThePositionShownBefore) {
    CProgressModel model;
    model.ShowProgress(40, 400, 1000);
    EXPECT_TRUE(model.ShowBusy(true));
    EXPECT_FALSE(model.ShowBusy(true)) << "already busy";
    EXPECT_TRUE(model.IsBusy());
    // While busy, no position counts as shown, so the next one always reaches the view.
    EXPECT_FALSE(model.ShowsProgress(40, 1000)) << "after busy any position must be shown";
    EXPECT_TRUE(model.ShowBusy(false));
    EXPECT_EQ(model.PositionBeforeBusy(), 40);
    // Ending busy does not restore the old position as shown: 40 must be drawn again.
    EXPECT_FALSE(model.ShowsProgress(40, 1000));
    // A position ends the busy state too.
    EXPECT_TRUE(model.ShowBusy(true));
    model.ShowProgress(0, 0, 1000);
    EXPECT_FALSE(model.IsBusy());
    EXPECT_TRUE(model.ShowBusy(true));
    EXPECT_EQ(model.PositionBeforeBusy(), 0);
}

// Identify before anything is shown, Erase once busy, Write at the first position, and Finish at
// 100. An emptied bar does not step back, and only SetStep moves on to Restart.
TEST(ProgressModel, StepsFollowWhatIsShown) {
    CProgressModel model;
    EXPECT_EQ(model.Step(), EUpdateStep::Identify);
    model.ShowBusy(true);
    EXPECT_EQ(model.Step(), EUpdateStep::Erase);
    model.ShowProgress(0, 0, 1000);
    EXPECT_EQ(model.Step(), EUpdateStep::Write);
    model.ShowProgress(100, 1000, 1000);
    EXPECT_EQ(model.Step(), EUpdateStep::Finish);
    model.ShowProgress(0, 0, 0);  // the bar emptied after the success box
    EXPECT_EQ(model.Step(), EUpdateStep::Finish);
    model.SetStep(EUpdateStep::Restart);
    EXPECT_EQ(model.Step(), EUpdateStep::Restart);
}

}  // namespace
