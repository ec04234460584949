/*
 * Checks the residuals and derivatives that OverlayCost computes for observed points laid over a
 * modelled spectrum. The fixture holds one model, grid and parameter set, and residualsAt hands
 * the parameters to evaluate as one pointer per value. One test builds observed points backwards
 * from the model so that the residuals must vanish; the other compares the derivatives with finite
 * differences.
 */
#include "fit/overlaycost.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace velmora;

namespace {

// Two groups: four protons and one nitrogen; blocks: 2 couplings, sigma, shift, scale, offset.
class OverlayCostTest : public ::testing::Test {
protected:
    SpectrumModel model = *SpectrumModel::build({{1, 4, 1}, {2, 1, 1}}, 1000);
    FieldGrid grid{-20, 40, 800};
    std::array<double, 6> values{4.93, 7.41, 0.62, 0.37, 85, -4};

    // Passing jacobians also fills the caller's arrays, each of which needs room for one entry per
    // residual; without it only residuals are asked for.
    std::vector<double> residualsAt(const OverlayCost& cost, const std::array<double, 6>& v,
                                    std::array<double*, 6>* jacobians = nullptr) const
    {
        std::array<const double*, 6> blocks;
        for (std::size_t b = 0; b < v.size(); ++b)
            blocks[b] = &v[b];
        std::vector<double> r(static_cast<std::size_t>(cost.residualCount()));
        EXPECT_TRUE(cost.evaluate(blocks.data(), r.data(), jacobians ? jacobians->data() : nullptr));
        return r;
    }
};

}  // namespace

TEST_F(OverlayCostTest, observedPointsOnTheModelLeaveNoResidualAndPointsOutsideTheGridCountNot)
{
    const std::vector<double> couplings{values[0], values[1]};
    ModelSpectrum m;
    ASSERT_TRUE(model.evaluate(couplings, values[2], grid, {}, false, m));
    ObservedData observed;
    for (std::size_t i = 3; i < m.field.size(); i += 7) {
        // Where the overlay puts the point, with Y_scale 85 and Y_offset -4.
        observed.relativeField.push_back(m.field[i] + values[3]);
        // Undoes the overlay's scale and offset: a model value of 81 needs an observed 100,
        // because 100 * 85 / 100 - 4 = 81.
        observed.intensity.push_back((m.value[i] - values[5]) * 100 / values[4]);
    }
    observed.relativeField.push_back(25);  // beyond the grid's +20 G
    observed.intensity.push_back(50);
    const OverlayCost cost(model, grid, {}, observed);

    const std::vector<double> r = residualsAt(cost, values);
    for (std::size_t k = 0; k + 1 < r.size(); ++k)
        EXPECT_NEAR(r[k], 0, 1e-9) << "point " << k;
    // The outside point keeps its row with a residual of exactly 0, while lastInside counts only
    // the others.
    EXPECT_EQ(r.back(), 0.0);
    EXPECT_EQ(cost.lastInside(), static_cast<int>(r.size()) - 1);
}

TEST_F(OverlayCostTest, derivativesMatchCentralDifferencesForEveryBlock)
{
    ObservedData observed;
    for (int k = 0; k < 150; ++k) {
        // Fields run from -18.013 to about 18.0, so neither the shift nor its small step carries a
        // point across the grid's ends.
        observed.relativeField.push_back(-18.013 + k * 0.2417);
        observed.intensity.push_back(std::sin(k * 0.37) * 60);
    }
    const OverlayCost cost(model, grid, {}, observed);
    ASSERT_EQ(cost.layout().size(), 6);

    std::array<std::vector<double>, 6> columns;
    std::array<double*, 6> jacobians;
    for (std::size_t b = 0; b < columns.size(); ++b) {
        columns[b].resize(observed.intensity.size());
        jacobians[b] = columns[b].data();
    }
    residualsAt(cost, values, &jacobians);

    const double h = 1e-6;
    for (std::size_t b = 0; b < values.size(); ++b) {
        std::array<double, 6> up = values, down = values;
        up[b] += h;
        down[b] -= h;
        const std::vector<double> rUp = residualsAt(cost, up), rDown = residualsAt(cost, down);
        for (std::size_t k = 0; k < rUp.size(); ++k) {
            const double numeric = (rUp[k] - rDown[k]) / (2 * h);
            // The tolerance is absolute near 0 and relative for large slopes: 1e-4 at 0, about 0.1
            // at 1000.
            EXPECT_NEAR(columns[b][k], numeric, 1e-4 * (1 + std::abs(numeric))) << "block " << b << " point " << k;
        }
    }
}
