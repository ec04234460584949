// A figure's size: "WxH" read from the command line, and the bounds every export checks.

#include "export/figuresize.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// No PrintTo or name function is given for these cases, so the tests stream c.text to identify the
// one that failed.
struct SizeText {
    const char* text;
    std::optional<std::pair<double, double>> size;  // millimetres; none: refused
};

class FigureSizeText : public ::testing::TestWithParam<SizeText> {};

}  // namespace

TEST_P(FigureSizeText, readsWidthTimesHeightInMillimetres)
{
    const SizeText& c = GetParam();
    const std::optional<FigureSize> size = parseFigureSize(c.text);
    // Compares only whether there is a size; after this, refused texts have nothing left to check
    // and the test returns early.
    ASSERT_EQ(size.has_value(), c.size.has_value()) << c.text;
    if (!size)
        return;
    // Exact comparison works because 174.5 and 80.25 have exact binary forms.
    EXPECT_EQ(size->widthMm, c.size->first);
    EXPECT_EQ(size->heightMm, c.size->second);
    // The text carries no resolution, so the default of 600 must remain.
    EXPECT_EQ(size->dpi, 600);
}

// Either case of x and blanks around the numbers are accepted; a missing side, a third number, a
// decimal comma or a unit is refused.
INSTANTIATE_TEST_SUITE_P(Texts, FigureSizeText,
                         ::testing::Values(SizeText{"85x60", std::pair{85.0, 60.0}},
                                           SizeText{"174.5X80.25", std::pair{174.5, 80.25}},
                                           SizeText{" 85 x 60 ", std::pair{85.0, 60.0}}, SizeText{"85", std::nullopt},
                                           SizeText{"85x", std::nullopt}, SizeText{"x60", std::nullopt},
                                           SizeText{"85x60x2", std::nullopt}, SizeText{"85,5x60", std::nullopt},
                                           SizeText{"85mmx60mm", std::nullopt}, SizeText{"", std::nullopt}));

TEST(FigureSizeBounds, sidesAndResolutionAreBoundedAndOnlyAPngCountsPixels)
{
    EXPECT_FALSE(figureSizeError(FigureSize{}, true));
    // The limits themselves are allowed: 40 and 1000 mm pass, while 39.9 and 1000.1 below do not.
    EXPECT_FALSE(figureSizeError(FigureSize{40, 1000, 50}, true));
    EXPECT_TRUE(figureSizeError(FigureSize{39.9, 60, 600}, false));
    EXPECT_TRUE(figureSizeError(FigureSize{85, 1000.1, 600}, false));
    EXPECT_TRUE(figureSizeError(FigureSize{85, 60, 2401}, true));
    EXPECT_FALSE(figureSizeError(FigureSize{85, 60, 2401}, false));
    // 1000 mm at 600 dpi is 23622 pixels: too many for a PNG, nothing to a PDF.
    EXPECT_TRUE(figureSizeError(FigureSize{1000, 60, 600}, true));
    EXPECT_FALSE(figureSizeError(FigureSize{1000, 60, 600}, false));
    // 85 / 25.4 * 600 = 2007.87, which must not be cut down to 2007.
    EXPECT_EQ(figurePixels(85, 600), 2008);
    EXPECT_DOUBLE_EQ(fromUnit(toUnit(85, LengthUnit::Inch), LengthUnit::Inch), 85);
    EXPECT_DOUBLE_EQ(toUnit(25.4, LengthUnit::Inch), 1);
}
