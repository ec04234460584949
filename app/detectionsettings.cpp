/*
 * Edits the detection values of a request and words the offer to take over those of a file. Every
 * edit goes through changeChecked(), which tries it on a copy, so the caller's request changes
 * only when detectionRefusal() has no objection. The setters return the refusal text, or nothing
 * on success. detectionOffer() changes nothing itself; it returns the values and the question for
 * the caller to act on.
 */
#include "app/detectionsettings.h"

#include "document/specieslist.h"
#include "engine/numtext.h"

#include <utility>

namespace velmora {

namespace {

// Applies `change` to a copy and keeps it only when the request takes it.
template <class Change>
std::optional<std::string> changeChecked(CalcRequest& request, Change change)
{
    CalcRequest changed = request;
    change(changed);
    if (auto refusal = detectionRefusal(changed))
        return refusal;
    request = std::move(changed);
    return std::nullopt;
}

// The pointer to member lets amplitude and phase share one path: text check, parsing, then the
// check of the whole request.
std::optional<std::string> setNumberText(CalcRequest& request, const std::string& text, double CalcRequest::*field)
{
    if (auto error = speciesTextError(text, false))
        return error;
    // A text that passes the check but does not parse counts as 0.
    const double value = parseReal(text).value_or(0);
    return changeChecked(request, [&](CalcRequest& r) { r.*field = value; });
}

// "the first derivative (harmonic 1)".
std::string harmonicPhrase(int harmonic)
{
    return "the " + harmonicName(harmonic) + " (harmonic " + std::to_string(harmonic) + ")";
}

std::string modulationPhrase(double modAmp)
{
    return "a modulation amplitude of " + formatGeneral(modAmp) + " G";
}

std::string recordedPhrase(const StatedDetection& stated)
{
    if (stated.harmonic && stated.modAmpGauss)
        return "as " + harmonicPhrase(*stated.harmonic) + " with " + modulationPhrase(*stated.modAmpGauss);
    if (stated.harmonic)
        return "as " + harmonicPhrase(*stated.harmonic);
    // Only the amplitude can be left here, because detectionOffer() returns early when neither
    // value is stated.
    return "with " + modulationPhrase(stated.modAmpGauss.value_or(0));
}

std::string requestPhrase(const CalcRequest& request)
{
    return harmonicPhrase(request.harmonic) +
           (request.modAmp > 0 ? " with " + modulationPhrase(request.modAmp) : std::string(" without modulation"));
}

}  // namespace

std::string harmonicName(int harmonic)
{
    switch (harmonic) {
    case 0:
        return "absorption";
    case 2:
        return "second derivative";
    // Any number other than 0 and 2 is named as the first derivative.
    default:
        return "first derivative";
    }
}

std::optional<std::string> setHarmonic(CalcRequest& request, int harmonic)
{
    return changeChecked(request, [harmonic](CalcRequest& r) { r.harmonic = harmonic; });
}

std::optional<std::string> setModulationText(CalcRequest& request, const std::string& text)
{
    return setNumberText(request, text, &CalcRequest::modAmp);
}

std::optional<std::string> setPhaseText(CalcRequest& request, const std::string& text)
{
    return setNumberText(request, text, &CalcRequest::phase);
}

std::optional<DetectionOffer> detectionOffer(const CalcRequest& request, const StatedDetection& stated)
{
    if (!stated.harmonic && !stated.modAmpGauss)
        return std::nullopt;
    CalcRequest offered = request;
    // A value the file does not state is taken from the request. With harmonic 1 and 2 G in the
    // request, a file stating only harmonic 2 gives an offer of harmonic 2 with 2 G; one stating
    // only harmonic 1 gives none.
    offered.harmonic = stated.harmonic.value_or(request.harmonic);
    offered.modAmp = stated.modAmpGauss.value_or(request.modAmp);
    if ((offered.harmonic == request.harmonic && offered.modAmp == request.modAmp) || detectionRefusal(offered))
        return std::nullopt;
    return DetectionOffer{offered.harmonic, offered.modAmp,
                          "The spectrum was recorded " + recordedPhrase(stated) + "; the calculation uses " +
                              requestPhrase(request) + ". Use the recorded detection?"};
}

}  // namespace velmora
