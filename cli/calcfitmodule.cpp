// The module of velmora-calc --fit (see calcfit.h): the fit of the request with the solver's
// log silenced, its report as velmora-calc prints it.

#include "cli/calcfit.h"
#include "cli/calcoptions.h"
#include "cli/requestfit.h"
#include "fit/fitoutcome.h"

using namespace velmora;

extern "C" __attribute__((visibility("default"))) void velmora_calc_fit_2(CalcFitCall* call)
{
    if (call->layout != sizeof(CalcFitCall)) {
        call->refusal = "the fit module belongs to another build of velmora-calc";
        return;
    }
    FitRequest request;
    request.start = *call->request;
    request.observed = *call->observed;
    request.free = call->free;
    request.fix = call->fix;
    request.seed = call->seed;
    if ((call->refusal = fitNamesRefusal(request, commandLineNames())))
        return;
    FitOutcome outcome = fitQuietly(request, *call->cancel);
    call->cancelled = outcome.cancelled;
    if (outcome.cancelled)
        return;
    if (outcome.error) {
        call->refusal = std::move(outcome.error);
        return;
    }
    call->fitted = outcome.fitted;
    call->report = fitReportLines(outcome, outcome.rmsCalculated);
    call->poorReasons = std::move(outcome.poorReasons);
}
