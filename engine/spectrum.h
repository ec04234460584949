#pragma once
// The results of one Calculate: the stick spectrum on the field lattice and the normalised
// first-derivative spectrum on the output grid.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// One hyperfine line of the stick spectrum.
struct StickLine {
    double field;      // gauss: on the 0.005 G lattice when the couplings allow, else its own field
    double intensity;  // the lines of a fully placed spectrum add up to 100
};

struct StickSpectrum {
    double gaussMin = 0;           // lower end of the lattice, gauss
    std::int64_t n = 0;            // index of the last lattice point
    std::vector<StickLine> lines;  // increasing field
    int npeaks() const { return static_cast<int>(lines.size()); }
};

// One line with the total nuclear spin projection m of one chosen row of its table, for widths
// that vary with m.
struct ProjectedLine {
    double field;      // gauss
    double intensity;  // the lines of a fully placed spectrum add up to 100
    double m;          // sum of m_I over the chosen row's nuclei (+I at low field); 0 when no row is chosen
};

struct ProjectedSticks {
    double gaussMin = 0;               // lower end of the lattice, gauss
    std::int64_t n = 0;                // index of the last lattice point
    std::vector<ProjectedLine> lines;  // increasing field, lines of one field by increasing m
};

// The calculated spectrum: points 0..N of the output grid.
struct Spectrum {
    std::vector<double> x_real;   // field, gauss
    std::vector<double> y_sum;    // normalised intensity, largest value exactly 100
    double dxmin = 0, dxmax = 0;  // x_real[0], x_real[N]
    double dymin = -100, dymax = 100;
    int no_points() const { return x_real.empty() ? 0 : static_cast<int>(x_real.size()) - 1; }
    bool empty() const { return x_real.empty(); }
};

}  // namespace velmora
