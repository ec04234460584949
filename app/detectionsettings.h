#pragma once
// The detection as the desktop edits and shows it (the harmonic, the modulation amplitude and the
// detection phase of the request): the edits of the Detection menu and its dialogs, and what the
// modulation and harmonic that a spectrometer file states offer. Pure functions of values; every
// refusal is the request's own message, and a refused edit leaves the request as it was.

#include "engine/request.h"
#include "observed/bruker.h"

#include <optional>
#include <string>

namespace velmora {

// "absorption", "first derivative" or "second derivative".
std::string harmonicName(int harmonic);

std::optional<std::string> setHarmonic(CalcRequest& request, int harmonic);
// The amplitude in gauss, peak to peak (0: none), or the phase in degrees, as typed.
std::optional<std::string> setModulationText(CalcRequest& request, const std::string& text);
std::optional<std::string> setPhaseText(CalcRequest& request, const std::string& text);

// The detection a file states, as it would change the request, and the question that offers it.
struct DetectionOffer {
    int harmonic = kDefaultHarmonic;
    double modAmp = 0;
    std::string question;
};
// None when the file states nothing, nothing that differs from the request, or a detection the
// request refuses.
std::optional<DetectionOffer> detectionOffer(const CalcRequest& request, const StatedDetection& stated);

}  // namespace velmora
