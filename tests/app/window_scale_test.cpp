#include "app/window_scale.h"

#include <gtest/gtest.h>

namespace keyloom::app {
namespace {

TEST(WindowScale, AWindowLargerThanTheScreenIsDrawnAtTheLargestScaleThatFits) {
  struct Case {
    const char* what;
    PixelSize window, available;
    double asked, ratio, expected;
  };
  const Case cases[] = {
      {"fits at scale 1", {1000, 556}, {1920, 1050}, 1, 1, 0},
      {"fits at scale 2", {1000, 556}, {3840, 2100}, 2, 2, 0},
      {"200 % on a 1600x1000 screen", {1000, 556}, {1600, 1000}, 2, 2, 1.6},
      {"height decides", {1000, 556}, {3000, 834}, 2, 2, 1.5},
      {"screen density 2 without a factor asked", {1000, 556}, {1600, 1000}, 1, 2, 0.8},
      {"factor 1.5 on a density-2 screen", {1000, 556}, {2000, 1112}, 1.5, 3, 1.0},
      {"smaller than the window at scale 1", {1000, 556}, {800, 600}, 1, 1, 0.8},
      {"unknown screen", {1000, 556}, {0, 0}, 2, 2, 0},
      {"unknown window", {0, 0}, {800, 600}, 2, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(FittingScaleFactor(c.window, c.available, c.asked, c.ratio), c.expected) << c.what;
}

}  // namespace
}  // namespace keyloom::app
