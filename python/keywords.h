#pragma once
// The Python module's arguments read into the request of a calculation: a table as rows or a
// path (read by velmora-calc's TABLE readers), species as dicts, one setting per keyword, and
// an observed spectrum as a path or as (field, intensity) arrays. A refusal raises ValueError
// with the program's own message, the settings named by their keywords.

#include "cli/tablesources.h"
#include "engine/fieldaxis.h"
#include "observed/observedspectrum.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::python {

// How the module's messages name the settings: by their keywords ("mw_freq").
const SettingNames& keywordNames();

// Raises ValueError with the message.
[[noreturn]] void refuse(const std::string& message);

// What a calculation from Python is given.
struct KeywordRequest {
    SourcedRequest sourced;  // sourced.request is the request, tables purged
    GivenSettings given;
    std::optional<ObservedSpectrum> observed;
    // How the caller gives and gets fields (field=, field_unit=; absolute by default with a
    // frequency) and line widths (width_unit=).
    FieldAxis axis;
    WidthConvention widths = WidthConvention::Own;
};

// `table` (rows or a path) or `species` (a list of dicts with "table", "weight", "shift",
// "g"); `keywords` maps the settings' keywords to their values (None: not given); `observed` is
// None, a path or (field, intensity). Paths are checked by the caller to name regular files.
// Besides the settings velmora-calc shares, the keywords may give harmonic, mod_amp and phase
// (the detection), field and field_unit (the field axis: field_range given in it),
// coupling_unit ("G" or "MHz": the couplings of tables given as rows, converted with each
// species' g) and width_unit ("own", "fwhm" or "pp": sigma, gamma, the width variation's B and
// C and the broad component's sigma as given).
KeywordRequest requestOf(pybind11::handle table, pybind11::handle species, pybind11::handle observed,
                         const pybind11::dict& keywords);

// A width of the program's own (sigma when `gaussian`, else a Lorentzian half width) in the
// convention: what the caller is shown.
double shownWidth(double width, bool gaussian, WidthConvention convention);

// An integer keyword (not a bool, not a text), refused with `refusal` otherwise.
std::int64_t integerOf(pybind11::handle value, const std::string& refusal);

}  // namespace velmora::python
