// Any file content: the import either refuses it with a message or yields a spectrum whose
// intensities span exactly -100..+100 and whose centre point exists.
#include "observed/observedimport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velmora::ObservedImport result = velmora::importObservedText(text);

    check(result.ok() != result.error.has_value());
    if (!result.ok()) {
        check(!result.error->empty());
        return 0;
    }
    const velmora::ObservedSpectrum& s = *result.spectrum;
    check(s.nobs() >= 2);
    check(result.obsCenter == s.nobs() / 2 && s.point(result.obsCenter).has_value());
    check(s.points().front().field <= s.points().back().field);
    double low = s.points().front().intensity, high = low;
    for (const velmora::ObservedPoint& p : s.points()) {
        check(std::isfinite(p.field) && p.intensity >= -100 && p.intensity <= 100);
        low = std::fmin(low, p.intensity);
        high = std::fmax(high, p.intensity);
    }
    check(low == -100 && high == 100);
    return 0;
}
