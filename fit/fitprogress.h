#pragma once
// Progress of a running fit, reported after every solver iteration from the thread that runs it.

#include <functional>

namespace velmora {

struct FitProgress {
    // 1: the search over many starts (for the fit of a whole model, also the values given
    // refined straight away); 2: refining the best of them on smoothed spectra; 3: the final
    // polish on the spectra as drawn.
    int stage = 1;
    int stages = 3;
    int iteration = 0;  // solver iterations so far, all stages together
    double rms = 0;     // RMS residual of the stage's comparison, plot units
};
using FitProgressCallback = std::function<void(const FitProgress&)>;

}  // namespace velmora
