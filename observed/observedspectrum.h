#pragma once
// The imported, measured spectrum: points 1..nobs in ascending field order (as the import
// leaves them), intensities normalised to -100..+100.

#include "engine/request.h"

#include <optional>
#include <vector>

namespace velmora {

// Far more points than a spectrometer records; every reader refuses more before reading them.
inline constexpr int kMaxObservedPoints = 1'000'000;

struct ObservedPoint {
    double field;      // gauss, as in the imported file
    double intensity;  // normalised

    bool operator==(const ObservedPoint&) const = default;
};

class ObservedSpectrum {
public:
    int nobs() const { return static_cast<int>(points_.size()); }
    bool empty() const { return points_.empty(); }

    // Point k, counted from 1; empty for any k outside 1..nobs, so no caller can read
    // beyond the stored points.
    std::optional<ObservedPoint> point(int k) const
    {
        if (k < 1 || k > nobs())
            return std::nullopt;
        return points_[static_cast<std::size_t>(k - 1)];
    }

    const std::vector<ObservedPoint>& points() const { return points_; }
    void assign(std::vector<ObservedPoint> points) { points_ = std::move(points); }

private:
    std::vector<ObservedPoint> points_;
};

}  // namespace velmora
