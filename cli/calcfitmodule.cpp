// The module of velmora-calc --fit (see calcfit.h): the fit of the request with the solver's
// log silenced, its report as velmora-calc prints it.

#include "cli/calcfit.h"
#include "cli/calcoptions.h"
#include "cli/requestfit.h"
#include "fit/fitreport.h"

using namespace velmora;

extern "C" __attribute__((visibility("default"))) void velmora_calc_fit_1(CalcFitCall* call)
{
    if (call->layout != sizeof(CalcFitCall)) {
        call->refusal = "the fit module belongs to another build of velmora-calc";
        return;
    }
    FitInput input;
    call->refusal = fitInputOf(*call->request, *call->observed, call->choice, commandLineNames(), input);
    if (call->refusal)
        return;
    FitResult fitted = fitQuietly(input, *call->cancel);
    call->cancelled = fitted.cancelled;
    if (fitted.cancelled)
        return;
    if (fitted.error) {
        call->refusal = std::move(fitted.error);
        return;
    }
    for (const FittedValue& v : fitted.values)
        call->report.push_back(fitReportLine(v));
    call->report.push_back(fitResidualsText(fitted));
    for (std::string& m : fitted.messages)
        call->report.push_back(std::move(m));
    call->poorReasons = std::move(fitted.poorReasons);
    call->fitted = *call->request;
    putFitted(fitted, call->fitted);
    call->spectrum = std::move(fitted.spectrum);
}
