#pragma once
// The one place where the fit sums line shapes: lines of one width onto the model's uniform
// grid, with the slopes the solver needs. Gaussian lines in closed form over the window where
// they are not negligible; Lorentzian lines in closed form; Voigt lines, and every line detected
// otherwise than as the plain first derivative, through the engine's fast kernel
// (engine/linekernel.h), the slope in the line's field by a central difference of it.
// A faster engine sum for lines off the lattice plugs in here.

#include "engine/lineshapes.h"
#include "fit/spectrummodel.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace velmora {

// Lines of one width.
struct LineBatch {
    LineShape shape = LineShape::Gaussian;
    double sigma = 1;                                  // gauss; a Voigt line of sigma 0 is Lorentzian
    double gamma = 0;                                  // gauss; unused by the Gaussian
    const std::vector<double>* fields = nullptr;       // gauss, on the grid's axis
    const std::vector<double>* intensities = nullptr;  // one per line
    // Optional slopes of each line's field in `slopeCount` values, row-major (line * slopeCount + j).
    const std::vector<double>* fieldSlopes = nullptr;
    std::size_t slopeCount = 0;
    Detection detection;  // harmonic, modulation and phase of every line
};

// Where the sums go: value[i] += sum of intensity * d/dx line(x_i - field); with slopes,
// derivative[columns[j] * points + i] += factor * d value[i] / d (value j) (a column per value,
// points the grid's), and with sigmaColumn set (Gaussian lines only) the slope in sigma there.
struct GridSums {
    std::vector<double>* value = nullptr;
    std::vector<double>* derivative = nullptr;
    const std::vector<std::size_t>* columns = nullptr;
    double factor = 1;
    std::optional<std::size_t> sigmaColumn;
};

// Adds the batch's lines at every grid point. False when the widths cannot broaden them (a
// Gaussian or Voigt sigma below 0 or not finite, a Lorentzian half width not above 0) or
// `cancel` (may be null) was set. The Gaussian slope in sigma (sigmaColumn) is taken for plain
// detection only.
bool addLineBatch(const LineBatch& batch, const FieldGrid& grid, GridSums& sums, const std::atomic<bool>* cancel);

// Rough count of line-point terms the batch costs.
double lineBatchCost(const LineBatch& batch, const FieldGrid& grid);

}  // namespace velmora
