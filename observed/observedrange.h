#pragma once
// The field range that follows an observed spectrum: its whole sweep, placed as the overlay
// places it (the centre point, shifted by Field_Fine, at 0 G).

#include "engine/fieldrange.h"
#include "observed/observedspectrum.h"

#include <optional>

namespace velmora {

// Absent when fewer than two points or a sweep without width.
std::optional<FieldSpan> observedFieldRange(const ObservedSpectrum& observed, const Overlay& overlay);

}  // namespace velmora
