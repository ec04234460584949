#pragma once
// A calculated spectrum given point by point, for tests of what is drawn or written from it.

#include "engine/spectrum.h"

#include <utility>
#include <vector>

namespace velmora::testing {

inline Spectrum spectrumOf(std::vector<double> x, std::vector<double> y)
{
    Spectrum s;
    s.x_real = std::move(x);
    s.y_sum = std::move(y);
    s.dxmin = s.x_real.front();
    s.dxmax = s.x_real.back();
    return s;
}

}  // namespace velmora::testing
