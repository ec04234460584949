/*
 * Runs three cell checks, each a plain function from typed text to a CellInput, through one shared
 * parameterised test. A CheckCase row names the function, the typed text and the expected outcome,
 * and each suite instantiation supplies the rows for one check. The rows also fix the order of
 * judgement: surrounding blanks are dropped, foreign characters are refused, then text that forms
 * no number, and last a value outside the range.
 */
#include "couplings/cellchecks.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

const std::string kInputError = "Input Error!!! Please check!!!";

}  // namespace

// On refusal, text is the typed string with nothing but its surrounding blanks removed, so "0.004"
// stays "0.004". On acceptance it is the form the check settled on, such as "5" for "05".
struct CheckCase {
    CellInput (*check)(std::string_view);
    std::string typed;
    bool accepted;
    std::string text;     // what the edit box shows afterwards (and the cell, when accepted)
    std::string message;  // empty when accepted
};
class CellCheckTest : public ::testing::TestWithParam<CheckCase> {};
TEST_P(CellCheckTest, AcceptsOnlyWhatTheCellCanHold)
{
    const CheckCase& c = GetParam();
    const CellInput input = c.check(c.typed);
    // The EXPECT macros do not stop the test, so one bad row reports each field that differs, and
    // the streamed text tells which row it was.
    EXPECT_EQ(input.accepted, c.accepted) << c.typed;
    EXPECT_EQ(input.text, c.text) << c.typed;
    EXPECT_EQ(input.message, c.message) << c.typed;
}

const std::string kSpinRange = "Nuclear Spin x 2 must be a whole number from 1 to 20!!";
// An accepted spin is rewritten as a plain whole number, so "05" gives "5" and "2.0" gives "2".
// "-1" gets the input error and not the range message because the sign is refused before the value
// is looked at. The twenty nines exceed a 64-bit integer and must still end in the range message.
INSTANTIATE_TEST_SUITE_P(
    Spin, CellCheckTest,
    ::testing::Values(CheckCase{checkSpin2, "1", true, "1", ""}, CheckCase{checkSpin2, " 7 ", true, "7", ""},
                      CheckCase{checkSpin2, "20", true, "20", ""}, CheckCase{checkSpin2, "05", true, "5", ""},
                      CheckCase{checkSpin2, "2.0", true, "2", ""}, CheckCase{checkSpin2, "0", false, "0", kSpinRange},
                      CheckCase{checkSpin2, "21", false, "21", kSpinRange},
                      CheckCase{checkSpin2, "1.5", false, "1.5", kSpinRange},
                      CheckCase{checkSpin2, "99999999999999999999", false, "99999999999999999999", kSpinRange},
                      CheckCase{checkSpin2, "-1", false, "-1", kInputError},
                      CheckCase{checkSpin2, "5/2", false, "5/2", kInputError},
                      CheckCase{checkSpin2, "", false, "", "'' is not a valid number."},
                      CheckCase{checkSpin2, "1.2.3", false, "1.2.3", "'1.2.3' is not a valid number."}));

const std::string kAbundanceRange = "Abundance (%) must be from 0.01 to 100!!";
// The range applies to the value after rounding to hundredths: 100.004 becomes 100 and passes,
// while 100.01 stays above the limit and is refused.
INSTANTIATE_TEST_SUITE_P(
    Abundance, CellCheckTest,
    ::testing::Values(
        CheckCase{checkAbundance, "100", true, "100", ""}, CheckCase{checkAbundance, "1.07", true, "1.07", ""},
        CheckCase{checkAbundance, " 4.6832 ", true, "4.68", ""}, CheckCase{checkAbundance, "33.832", true, "33.83", ""},
        CheckCase{checkAbundance, "0.125", true, "0.12", ""},  // the tie goes to the even neighbour
        CheckCase{checkAbundance, "0.01", true, "0.01", ""}, CheckCase{checkAbundance, "100.004", true, "100", ""},
        CheckCase{checkAbundance, "050", true, "050", ""},  // kept as typed, like a coupling
        CheckCase{checkAbundance, "0", false, "0", kAbundanceRange},
        CheckCase{checkAbundance, "0.004", false, "0.004", kAbundanceRange},
        CheckCase{checkAbundance, "100.01", false, "100.01", kAbundanceRange},
        CheckCase{checkAbundance, "1e20", false, "1e20", kInputError},
        CheckCase{checkAbundance, "99999999999999999999", false, "99999999999999999999", kAbundanceRange},
        CheckCase{checkAbundance, "1,07", false, "1,07", kInputError},
        CheckCase{checkAbundance, "-5", false, "-5", kInputError},
        CheckCase{checkAbundance, "  ", false, "", "'' is not a valid number."}));

const std::string kCountRange = "No. of Coupled Nuclei must be a whole number from 31 to 100!!";
// Both ends are inclusive, as 31 and 100 pass while 30 and 101 fail. "4O" ends in a letter,
// whereas "." uses an allowed character but has no digit, so it fails one step later, as a number.
INSTANTIATE_TEST_SUITE_P(OtherCount, CellCheckTest,
                         ::testing::Values(CheckCase{checkOtherCount, "31", true, "31", ""},
                                           CheckCase{checkOtherCount, "100", true, "100", ""},
                                           CheckCase{checkOtherCount, "064", true, "64", ""},
                                           CheckCase{checkOtherCount, "30", false, "30", kCountRange},
                                           CheckCase{checkOtherCount, "101", false, "101", kCountRange},
                                           CheckCase{checkOtherCount, "40.5", false, "40.5", kCountRange},
                                           CheckCase{checkOtherCount, "4O", false, "4O", kInputError},
                                           CheckCase{checkOtherCount, ".", false, ".", "'.' is not a valid number."}));
