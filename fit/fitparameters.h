#pragma once
// The values a fit can vary in the model of a request, their names and which of them are free
// by default: one list for every front end. The fit window lists it; velmora-calc's --free and
// --fix and the Python module take its names.
//
// Names: "a1", "a2", ... a coupling by its place among the usable rows of species 1, and
// "couplings" all of them; "sigma" the Gaussian width of species 1's lines (its own, or the
// common one), "gamma" the Lorentzian half width, "width-b" and "width-c" species 1's width
// variation; "center", "scale" and "offset" the overlay. "K:NAME" names the same of species K
// ("2:a1", "2:sigma", "2:couplings"; "1:a1" is "a1"), and "K:weight", "K:g" and "K:shift" its
// share of the sample, its g-value (with a frequency) and its field shift (without); "weights",
// "g" and "shifts" name those of every species. "K:sigma" of a species without a width of its
// own is the common sigma it shares. "mod-amp" and "phase" are the detection's modulation
// amplitude and phase.

#include "engine/request.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class FitQuantity {
    Coupling,  // gauss
    Sigma,     // the common Gaussian width, gauss
    Gamma,     // the Lorentzian half width at half maximum, gauss
    OwnSigma,  // one species' own Gaussian width, gauss
    WidthB,    // one species' width variation B, gauss
    WidthC,    // one species' width variation C, gauss
    Weight,    // one species' share of the sample, 0 to 1
    G,         // one species' g-value
    Shift,     // one species' field shift, gauss
    ModAmp,    // the peak-to-peak modulation amplitude, gauss
    Phase,     // the detection phase, degrees
    Centre,    // the overlay's centre: see ModelParameter::label
    Scale,     // the overlay's intensity scale, percent
    Offset,    // the overlay's intensity offset, plot units
};

// One value the fit can vary.
struct ModelParameter {
    FitQuantity quantity = FitQuantity::Coupling;
    int species = 0;                   // index from 0 (0 also for the common values and the overlay)
    int row = 0;                       // a coupling's table row, from 1
    int coupling = 0;                  // a coupling's place among its species' usable rows, from 1
    std::string name;                  // as --free takes it
    std::vector<std::string> aliases;  // other names of the same value ("1:a1", "2:sigma" of a shared sigma)
    // As the fit window shows it: "Row 2: 1H (I=1/2)", "Species 2, row 1: 14N (I=1)",
    // "Sigma (G)", "Species 2 share", "g (species 1)", "Field position (G)" (without a
    // frequency: the observed field placed at the centre of the calculated axis) or "Field
    // correction (G)" (with one: gauss the observed fields lie above the true ones).
    std::string label;
    bool freeByDefault = false;
};

// Every value of the request's model, in the order the fit window lists them: the couplings of
// every usable row (count a whole number above 0), species by species in table order; the
// common sigma when some species uses it (not with Lorentzian lines), gamma (Lorentzian and
// Voigt); each species' own sigma, then its width variation B and C (Lorentzian and Voigt lines
// varying over a row); with several species each one's share; each species' g-value with a
// frequency, or with several species and none each one's shift; the modulation amplitude (not
// with harmonic 0) and the phase when the detection is other than the plain first derivative
// or `freeNames` frees them (so that the classic model lists what it always did); the
// overlay's centre, scale and
// offset. Free by default: the couplings, the widths of the shape, the shares, the
// g-values, the centre (not with a frequency: the observed spectrum then keeps its own fields,
// so that g is what the fit finds) and the scale.
std::vector<ModelParameter> modelParameters(const CalcRequest& request,
                                            const std::vector<std::string>& freeNames = {});

// Why `name` is no name of any model (its spelling alone), or nothing; a front end checks
// names with this before it has a model.
std::optional<std::string> fitNameRefusal(const std::string& name);

// Which of `parameters` are free: the defaults, then every name of `freeNames` freed, then every
// one of `fixNames` held. The centre and species 1's g-value or shift place the same lines:
// when both end up free, species 1's is held and a note says so.
struct FitChoice {
    std::vector<bool> free;  // one per parameter
    std::vector<std::string> notes;
    // A name that is no parameter of this model, as a clause for the front end to prefix
    // ("unknown fit parameter 'x' (...)", "this model has no parameter '2:a3'").
    std::optional<std::string> refusal;
};
FitChoice chooseFitParameters(const std::vector<ModelParameter>& parameters, const std::vector<std::string>& freeNames,
                              const std::vector<std::string>& fixNames);

}  // namespace velmora
