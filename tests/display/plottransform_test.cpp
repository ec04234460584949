/*
 * Checks how a data range becomes a plot window with margins, and how such a window maps values to
 * pixel columns and rows. plotWindow() widens the range; PlotTransform takes a window with a pixel
 * width and height, and its fx() counts columns from the left while fy() counts rows from the top,
 * so larger values give smaller rows. The transform cases use fixed windows and not the output of
 * plotWindow(), so an error in one part does not disturb the tests of the other.
 */
#include "display/plottransform.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

using velmora::PlotTransform;
using velmora::PlotWindow;
using velmora::plotWindow;

namespace {

struct WindowCase {
    double dxmin, dxmax, dymin, dymax;
    int yMargin;
    PlotWindow expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// WindowCase; without it a failure prints the raw bytes of the case.
void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << "data " << c.dxmin << ".." << c.dxmax << ", margin " << c.yMargin;
}

class PlotWindowTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(PlotWindowTest, addsFieldAndIntensityMargins)
{
    const WindowCase& c = GetParam();
    const PlotWindow w = plotWindow(c.dxmin, c.dxmax, c.dymin, c.dymax, c.yMargin);
    EXPECT_DOUBLE_EQ(w.gxmin, c.expected.gxmin);
    EXPECT_DOUBLE_EQ(w.gxmax, c.expected.gxmax);
    EXPECT_DOUBLE_EQ(w.gymin, c.expected.gymin);
    EXPECT_DOUBLE_EQ(w.gymax, c.expected.gymax);
    EXPECT_TRUE(w.valid());
}

// For these ranges the field grows by 1.5 % of its width on each side: -50..50 is 100 wide and
// gets 1.5, -9..9 is 18 wide and gets 0.27. The intensity ends move by the margin, so 21 turns 100
// into 121 and -1 pulls it in to 99.
INSTANTIATE_TEST_SUITE_P(Cases, PlotWindowTest,
                         ::testing::Values(WindowCase{-50, 50, -100, 100, 20, {-51.5, 51.5, -120, 120}},
                                           WindowCase{-50, 50, -100, 100, 0, {-51.5, 51.5, -100, 100}},
                                           WindowCase{-50, 50, -100, 100, 200, {-51.5, 51.5, -300, 300}},
                                           WindowCase{-9, 9, -100, 100, 21, {-9.27, 9.27, -121, 121}},
                                           WindowCase{-50, 50, -100, 100, -1, {-51.5, 51.5, -99, 99}}));

TEST(PlotWindow, marginOfMinus100OrLessCannotBeMapped)
{
    // -100 closes the intensity range to 0..0, -150 turns it round to 50..-50, and -99 still
    // leaves -1..1.
    EXPECT_FALSE(plotWindow(-50, 50, -100, 100, -100).valid());
    EXPECT_FALSE(plotWindow(-50, 50, -100, 100, -150).valid());
    EXPECT_TRUE(plotWindow(-50, 50, -100, 100, -99).valid());
}

struct PixelCase {
    const char* what;
    PlotWindow window;
    int gwidth, gheight;
    bool column;  // fx, else fy
    double value;
    int expected;
};

void PrintTo(const PixelCase& c, std::ostream* os)
{
    *os << c.what;
}

class TransformTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TransformTest, mapsToPixel)
{
    const PixelCase& c = GetParam();
    const PlotTransform t(c.window, c.gwidth, c.gheight);
    EXPECT_EQ(c.column ? t.fx(c.value) : t.fy(c.value), c.expected) << c.what;
}

const PlotWindow kMain{-51.5, 51.5, -120, 120};
const PlotWindow kNoMargin{-51.5, 51.5, -100, 100};
// Two units across 4 pixels make half a unit one pixel, so the tie cases come out exact in binary.
const PlotWindow kUnit{-1, 1, -120, 120};

INSTANTIATE_TEST_SUITE_P(
    Cases, TransformTest,
    ::testing::Values(PixelCase{"left edge of window", kMain, 573, 310, true, -51.5, 0},
                      PixelCase{"right edge of window", kMain, 573, 310, true, 51.5, 573},
                      PixelCase{"frame left", kMain, 573, 310, true, -50, 8},
                      PixelCase{"frame right", kMain, 573, 310, true, 50, 565},
                      PixelCase{"field 0 is 286.5, tie to even", kMain, 573, 310, true, 0, 286},
                      PixelCase{"bottom of window", kMain, 573, 310, false, -120, 310},
                      PixelCase{"top of window", kMain, 573, 310, false, 120, 0},
                      PixelCase{"frame bottom", kMain, 573, 310, false, -100, 284},
                      PixelCase{"frame top", kMain, 573, 310, false, 100, 26},
                      PixelCase{"intensity 0", kMain, 573, 310, false, 0, 155},
                      PixelCase{"large frame left", kMain, 1010, 489, true, -50, 15},
                      PixelCase{"large frame right", kMain, 1010, 489, true, 50, 995},
                      PixelCase{"large frame bottom", kMain, 1010, 489, false, -100, 448},
                      PixelCase{"large frame top", kMain, 1010, 489, false, 100, 41},
                      PixelCase{"no margin: frame top on row 0", kNoMargin, 573, 310, false, 100, 0},
                      PixelCase{"no margin: frame bottom on row gheight", kNoMargin, 573, 310, false, -100, 310},
                      PixelCase{"0.5 goes down to 0", kUnit, 4, 310, true, -0.75, 0},
                      PixelCase{"1.5 goes up to 2", kUnit, 4, 310, true, -0.25, 2},
                      PixelCase{"2.5 goes down to 2", kUnit, 4, 310, true, 0.25, 2},
                      PixelCase{"row: 0.5 goes to 0, row 2", kMain, 1010, 2, false, -60, 2},
                      PixelCase{"row: 1.5 goes to 2, row 0", kMain, 1010, 2, false, 60, 0},
                      PixelCase{"outside: left of the box", kMain, 573, 310, true, -154.5, -573},
                      PixelCase{"negative tie to even", kMain, 573, 310, true, -103, -286},
                      PixelCase{"outside: above the box", kMain, 573, 310, false, 360, -310},
                      PixelCase{"far beyond: held at the 32-bit end", kMain, 573, 310, true, 1e300,
                                std::numeric_limits<int>::max()},
                      PixelCase{"far below: held at the 32-bit end", kMain, 573, 310, true, -1e300,
                                std::numeric_limits<int>::min()}));

}  // namespace
