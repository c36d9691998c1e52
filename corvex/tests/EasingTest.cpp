// The easing curves on values worked out by hand from their formulas: both ends, a point in
// each half of the in-out forms, the exponential forms' missing end cases, the short quarter
// turn, and values outside the duration.
#include <gtest/gtest.h>

#include <cmath>

#include "corvex/SUtil.h"

namespace {

using Curve = double (*)(double, double, double, double);

struct Case {
  const char* name;
  Curve curve;
  double t, b, c, d;
  double expected;  // NaN: the result must be NaN
  double tolerance;
};

const Case kCases[] = {
    {"linearTween mid", SUtil::linearTween, 5, 10, 20, 10, 20, 1e-12},
    {"linearTween past end", SUtil::linearTween, 20, 0, 100, 10, 200, 1e-12},
    {"easeInQuad", SUtil::easeInQuad, 5, 0, 100, 10, 25, 1e-12},
    {"easeOutQuad", SUtil::easeOutQuad, 5, 0, 100, 10, 75, 1e-12},
    {"easeInOutQuad first half", SUtil::easeInOutQuad, 2.5, 0, 100, 10, 12.5, 1e-12},
    {"easeInOutQuad middle", SUtil::easeInOutQuad, 5, 0, 100, 10, 50, 1e-12},
    {"easeInOutQuad second half", SUtil::easeInOutQuad, 7.5, 0, 100, 10, 87.5, 1e-12},
    {"easeInCubic", SUtil::easeInCubic, 5, 0, 100, 10, 12.5, 1e-12},
    {"easeOutCubic", SUtil::easeOutCubic, 5, 0, 100, 10, 87.5, 1e-12},
    {"easeInOutCubic middle", SUtil::easeInOutCubic, 5, 0, 100, 10, 50, 1e-12},
    {"easeInOutCubic quarter", SUtil::easeInOutCubic, 2.5, 0, 100, 10, 6.25, 1e-12},
    {"easeInOutCubic three quarters", SUtil::easeInOutCubic, 7.5, 0, 100, 10, 93.75, 1e-12},
    {"easeInQuart", SUtil::easeInQuart, 5, 0, 100, 10, 6.25, 1e-12},
    {"easeOutQuart", SUtil::easeOutQuart, 5, 0, 100, 10, 93.75, 1e-12},
    {"easeInOutQuart quarter", SUtil::easeInOutQuart, 2.5, 0, 100, 10, 3.125, 1e-12},
    {"easeInOutQuart three quarters", SUtil::easeInOutQuart, 7.5, 0, 100, 10, 96.875, 1e-12},
    {"easeInQuint", SUtil::easeInQuint, 5, 0, 100, 10, 3.125, 1e-12},
    {"easeOutQuint", SUtil::easeOutQuint, 5, 0, 100, 10, 96.875, 1e-12},
    {"easeInOutQuint quarter", SUtil::easeInOutQuint, 2.5, 0, 100, 10, 1.5625, 1e-12},
    {"easeInOutQuint three quarters", SUtil::easeInOutQuint, 7.5, 0, 100, 10, 98.4375, 1e-12},
    {"easeInSine mid", SUtil::easeInSine, 5, 0, 100, 10, 100 - 100 * std::sqrt(0.5), 1e-6},
    {"easeOutSine mid", SUtil::easeOutSine, 5, 0, 1, 10, 0.70710678, 1e-8},
    // cos(1.570796325) is about 1.7949e-9: the short quarter turn leaves the end that far off.
    {"easeInSine end keeps the short quarter turn", SUtil::easeInSine, 10, 0, 1, 10, 1 - 1.79489656e-9, 1e-15},
    {"easeInOutSine end", SUtil::easeInOutSine, 10, 0, 100, 10, 100, 1e-6},
    {"easeInOutSine mid", SUtil::easeInOutSine, 5, 0, 100, 10, 50, 1e-6},
    {"easeInExpo start is not b", SUtil::easeInExpo, 0, 0, 1024, 10, 1, 1e-12},
    {"easeInExpo end", SUtil::easeInExpo, 10, 0, 1024, 10, 1024, 1e-9},
    {"easeOutExpo end is not b + c", SUtil::easeOutExpo, 10, 0, 1024, 10, 1023, 1e-9},
    {"easeOutExpo start", SUtil::easeOutExpo, 0, 5, 1024, 10, 5, 1e-12},
    {"easeInOutExpo start", SUtil::easeInOutExpo, 0, 0, 2048, 10, 1, 1e-12},
    {"easeInOutExpo end", SUtil::easeInOutExpo, 10, 0, 2048, 10, 2047, 1e-9},
    {"easeInOutExpo middle", SUtil::easeInOutExpo, 5, 0, 100, 10, 50, 1e-12},
    {"easeInCirc mid", SUtil::easeInCirc, 5, 0, 100, 10, 100 - 100 * std::sqrt(0.75), 1e-9},
    {"easeInCirc past end is NaN", SUtil::easeInCirc, 20, 0, 100, 10, NAN, 0},
    {"easeOutCirc end", SUtil::easeOutCirc, 10, 0, 100, 10, 100, 1e-12},
    {"easeOutCirc before start is NaN", SUtil::easeOutCirc, -5, 0, 100, 10, NAN, 0},
    {"easeInOutCirc quarter", SUtil::easeInOutCirc, 2.5, 0, 100, 10, 50 - 50 * std::sqrt(0.75), 1e-9},
    {"easeInOutCirc end", SUtil::easeInOutCirc, 10, 0, 100, 10, 100, 1e-12},
    {"easeInOutCirc three quarters", SUtil::easeInOutCirc, 7.5, 0, 100, 10, 50 + 50 * std::sqrt(0.75), 1e-9},
};

TEST(EasingTest, CurvesGiveTheirValues) {
  for (const Case& c : kCases) {
    const double got = c.curve(c.t, c.b, c.c, c.d);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
    else
      EXPECT_NEAR(c.expected, got, c.tolerance) << c.name;
  }
}

// Every curve but the exponential ones starts at b and ends at b + c, with an offset start.
TEST(EasingTest, CurvesRunFromStartToEnd) {
  const Curve curves[] = {SUtil::linearTween,   SUtil::easeInQuad,   SUtil::easeOutQuad,   SUtil::easeInOutQuad,
                          SUtil::easeInCubic,   SUtil::easeOutCubic, SUtil::easeInOutCubic, SUtil::easeInQuart,
                          SUtil::easeOutQuart,  SUtil::easeInOutQuart, SUtil::easeInQuint, SUtil::easeOutQuint,
                          SUtil::easeInOutQuint, SUtil::easeInSine,  SUtil::easeOutSine,   SUtil::easeInOutSine,
                          SUtil::easeInCirc,    SUtil::easeOutCirc,  SUtil::easeInOutCirc};
  int index = 0;
  for (Curve curve : curves) {
    EXPECT_NEAR(-3, curve(0, -3, 8, 4), 1e-6) << "curve " << index;
    EXPECT_NEAR(5, curve(4, -3, 8, 4), 1e-6) << "curve " << index;
    ++index;
  }
}

TEST(EasingTest, ZeroDurationFollowsFloatingPoint) {
  EXPECT_TRUE(std::isinf(SUtil::linearTween(1, 0, 1, 0)));
  EXPECT_TRUE(std::isnan(SUtil::easeInQuad(0, 0, 1, 0)));
}

}  // namespace
