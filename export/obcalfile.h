#pragma once
// The observed-and-calculated data file: the observed file's name, the record of couplings and
// sigma, then the observed points and the calculated points, each in its own scales and in the
// scales of the plot. Lines end in CR LF; numbers use "." whatever the locale.

#include "engine/couplingtable.h"
#include "engine/lineshapes.h"
#include "engine/request.h"
#include "engine/spectrum.h"
#include "export/calcdfile.h"
#include "observed/observedspectrum.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The column headings of the observed table and of the calculated table, and the line that
// opens the calculated one. The file's first line and its record are those of calcdfile.h.
inline constexpr std::string_view kObservedHeadingLine =
    "Field_G(obsd)\tIntensity(obsd)\tField_G(obs\")\tIntensity(obs\")";
inline constexpr std::string_view kCalculatedDataHeading = "Calculated Data";
inline constexpr std::string_view kCalculatedHeadingLine =
    "Field_G(calcd)\tIntensity(calcd)\tField_G(cal\")\tIntensity(cal\")";

struct ObservedCalculatedFile {
    std::string bytes;                 // the whole file; empty when refused
    std::optional<std::string> error;  // why nothing can be written
};

// The whole file. `fileDum` is the observed file's path as it is to be named on line 1. Every
// point of `spectrum` is written (the points of the last Calculate, whatever the point count
// control says now); `shape` goes into the record unless it is Gaussian. Refused, with a reason, when there is no observed point or no calculated
// point, or when an overlay value lies outside its control's bounds, so the file never holds
// a division by zero or a point that does not exist.
ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CouplingTable& table,
                                              std::string_view sigmaText, const ObservedSpectrum& observed,
                                              const Overlay& overlay, const Spectrum& spectrum,
                                              const LineShapeSettings& shape = {}, const SpeciesRecord& species = {},
                                              const Detection& detection = {});

// The same for a calculation's request: its record as calculatedHeaderBlock(request, axis)
// writes it, and its overlay. With another than the classic axis, every field column is in the
// axis' unit (the headings say "Field_mT"), and the plot's field columns (obs", cal") are the
// calculation's axis from its origin; the observed spectrum's own fields keep their origin.
ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CalcRequest& request,
                                              const ObservedSpectrum& observed, const Spectrum& spectrum);
ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CalcRequest& request,
                                              const ObservedSpectrum& observed, const Spectrum& spectrum,
                                              const FieldAxis& axis);

}  // namespace velmora
