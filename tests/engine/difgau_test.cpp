#include "engine/difgau.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace velmora;

namespace {
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

TEST(DifGau, matchesTheWorkedValues)
{
    EXPECT_NEAR(dif_gau(1, -1, 0), 0.241971, 1e-6);
    EXPECT_EQ(dif_gau(1, 1, 0), -dif_gau(1, -1, 0));
    EXPECT_EQ(dif_gau(0.7, 3.2, 3.2), 0.0);
    EXPECT_DOUBLE_EQ(dif_gau(1, -1, 0), std::exp(-0.5) / std::sqrt(6.2831852));
}

// The fast evaluator must return the very double of the reference, including in the tails
// where the result is subnormal or zero, for the widths the steppers can reach.
TEST(DifGauEvaluator, returnsTheReferenceDoubleBitForBit)
{
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uint64_t evaluations = 0, fallbacks = 0;
    for (double sig : {0.1, 0.3, 1.0, 2.7, 10.0, 55.5, 100.0, 1200.0}) {
        const DifGauEvaluator f(sig);
        for (int i = 0; i < 60000; ++i) {
            const double xpos = (unit(rng) - 0.5) * 200;
            const double spread = unit(rng) < 0.2 ? 40 : 4;  // some points far out in the tail
            const double x1 = xpos + (unit(rng) - 0.5) * 2 * spread * sig;
            const double got = f(x1, xpos);
            const double want = dif_gau(sig, x1, xpos);
            ASSERT_TRUE(sameBits(got, want)) << "sig " << sig << " x1 " << x1 << " xpos " << xpos;
            ++evaluations;
        }
        fallbacks += f.fallbacks;
    }
    // The reference is needed only near rounding boundaries and far in the tails.
    EXPECT_LT(fallbacks, evaluations / 5);
}
