/*
 * Checks the reading and writing of numbers against fixed texts, then against each other. Each
 * parameterised case pairs an input with the one result allowed, and an empty optional stands for
 * a refused text. The texts expected from formatGeneral serve twice, as its output and as input to
 * parseReal, so both directions must agree on one form. The last test repeats a few cases under a
 * German locale and then puts the process-wide locale back, because the other tests share it.
 */
#include "engine/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

using namespace velmora;

TEST(NumText, trimRemovesBlanksAndControlCharacters)
{
    EXPECT_EQ(trimmed(" \t12.5\r\n "), "12.5");
    EXPECT_EQ(trimmed("   "), "");
}

struct RealCase {
    const char* text;
    std::optional<double> value;
};
class ParseRealTest : public testing::TestWithParam<RealCase> {};
TEST_P(ParseRealTest, readsDecimalTextsOnly)
{
    // Both sides are optionals, so a refusal equals only nullopt and a parsed 0 could not pass for
    // one. A valid start is not enough: "1 2" and "1.2.3" are refused whole instead of giving 1 or
    // 1.2.
    EXPECT_EQ(parseReal(GetParam().text), GetParam().value) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseRealTest,
    testing::Values(RealCase{"1.5", 1.5}, RealCase{" 007.5 ", 7.5}, RealCase{"-9", -9.0}, RealCase{"+2", 2.0},
                    RealCase{".5", 0.5}, RealCase{"3.", 3.0}, RealCase{"1e5", 1e5}, RealCase{"1.5E-3", 1.5e-3},
                    RealCase{"33.8", 33.8}, RealCase{"", std::nullopt}, RealCase{"  ", std::nullopt},
                    RealCase{"1,5", std::nullopt}, RealCase{"1.2.3", std::nullopt}, RealCase{"nan", std::nullopt},
                    RealCase{"inf", std::nullopt}, RealCase{"0x10", std::nullopt}, RealCase{"1e", std::nullopt},
                    RealCase{"1e999", std::nullopt}, RealCase{"-", std::nullopt}, RealCase{"1 2", std::nullopt}));

TEST(NumText, parseIntegerRefusesFractionsAndGarbage)
{
    EXPECT_EQ(parseInteger(" 30 "), 30);
    EXPECT_EQ(parseInteger("-5"), -5);
    EXPECT_EQ(parseInteger("+7"), 7);
    EXPECT_FALSE(parseInteger("1.0"));
    EXPECT_FALSE(parseInteger(""));
    EXPECT_FALSE(parseInteger("+-1"));
    // Twenty nines are close to 1e20, more than 64 bits hold, so overflow has to come back as a
    // refusal and not as a clamped or wrapped number.
    EXPECT_FALSE(parseInteger("99999999999999999999"));
}

TEST(NumText, roundHalfEvenTiesGoToTheEvenNeighbour)
{
    EXPECT_EQ(roundHalfEven(7.5L), 8);
    EXPECT_EQ(roundHalfEven(10.5L), 10);
    EXPECT_EQ(roundHalfEven(-2.5L), -2);
    EXPECT_EQ(roundHalfEven(2.5000001L), 3);
    // 1e19 lies above the largest signed 64-bit integer, about 9.22e18, so no result is expected.
    EXPECT_FALSE(roundHalfEven(1e19L));
    // 10.125 is exact in binary, so 1012.5 is a true tie and goes to the even 1012. 3.456 gives
    // 345.6, which is no tie and goes up to 346.
    EXPECT_EQ(roundToDecimals(10.125L, 2), 10.12);
    EXPECT_EQ(roundToDecimals(3.456L, 2), 3.46);
}

struct GeneralCase {
    long double value;
    const char* text;
};
class FormatGeneralTest : public testing::TestWithParam<GeneralCase> {};
TEST_P(FormatGeneralTest, writesShortestPlainText)
{
    EXPECT_EQ(formatGeneral(GetParam().value), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Values, FormatGeneralTest,
                         testing::Values(GeneralCase{2, "2"}, GeneralCase{0.5L, "0.5"}, GeneralCase{-9, "-9"},
                                         GeneralCase{0, "0"}, GeneralCase{1.6L, "1.6"}, GeneralCase{0.105L, "0.105"},
                                         GeneralCase{3345.5L, "3345.5"}, GeneralCase{0.3L - 0.1L, "0.2"},
                                         GeneralCase{1.0L / 3, "0.333333333333333"},
                                         GeneralCase{123456789012345.0L, "123456789012345"}, GeneralCase{1e15L, "1E15"},
                                         GeneralCase{0.0001L, "0.0001"}, GeneralCase{0.00001L, "0.00001"},
                                         GeneralCase{1e-6L, "1E-6"}, GeneralCase{-1.25e20L, "-1.25E20"}));

// The value a box holds once it shows a number: what its text reads back as.
TEST_P(FormatGeneralTest, shownValueIsWhatTheTextReadsBackAs)
{
    EXPECT_EQ(shownValue(GetParam().value), *parseReal(GetParam().text));
}

struct FixedCase {
    long double value;
    int decimals;
    const char* text;
};
class FormatFixedTest : public testing::TestWithParam<FixedCase> {};
TEST_P(FormatFixedTest, padsToTwelveCharacters)
{
    // Twelve is a least width, not a limit: 123456.12345679 has 15 characters and comes out uncut.
    // Minus zero loses its sign.
    EXPECT_EQ(formatFixed(GetParam().value, 12, GetParam().decimals), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Values, FormatFixedTest,
                         testing::Values(FixedCase{-9, 6, "   -9.000000"}, FixedCase{0.22123574L, 8, "  0.22123574"},
                                         FixedCase{-0.22123574L, 8, " -0.22123574"}, FixedCase{0, 8, "  0.00000000"},
                                         FixedCase{-0.0L, 6, "    0.000000"}, FixedCase{3400.75L, 6, " 3400.750000"},
                                         FixedCase{123456.123456789L, 8, "123456.12345679"},
                                         FixedCase{0.5L, 0, "           0"}, FixedCase{1.5L, 0, "           2"}));

// The same texts must come out and go in whatever locale the user runs.
TEST(NumText, decimalCommaLocaleChangesNothing)
{
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8"};
    const char* active = nullptr;
    for (const char* name : names)
        if (std::setlocale(LC_ALL, name)) {
            active = name;
            break;
        }
    if (!active)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/setup generates it)";
    // setlocale changed the C locale only; this sets the C++ global locale too, which new streams
    // take up.
    std::locale::global(std::locale(active));

    EXPECT_EQ(parseReal("1.5"), 1.5);
    EXPECT_FALSE(parseReal("1,5"));
    EXPECT_EQ(formatGeneral(0.5L), "0.5");
    EXPECT_EQ(formatFixed(-0.22123574L, 12, 8), " -0.22123574");

    // The checks above use EXPECT, so a failure still reaches these two lines and later tests do
    // not inherit the decimal comma.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
}
