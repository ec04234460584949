#include "export/obcalfile.h"

#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "observed/overlaycheck.h"

#include <algorithm>

namespace velmora {

namespace {

void appendLine(std::string& out, long double field, long double intensity, long double plotField,
                long double plotIntensity)
{
    out += formatFixed(field, 12, 6);
    out += '\t';
    out += formatFixed(intensity, 12, 8);
    out += '\t';
    out += formatFixed(plotField, 12, 6);
    out += '\t';
    out += formatFixed(plotIntensity, 12, 8);
    out += kLineEnd;
}

// The file around a record already written.
ObservedCalculatedFile fileWithRecord(std::string_view fileDum, const std::string& record,
                                      const ObservedSpectrum& observed, const Overlay& overlay,
                                      const Spectrum& spectrum)
{
    ObservedCalculatedFile result;
    if (auto error = overlayError(overlay, observed.nobs())) {
        result.error = std::move(error);
        return result;
    }
    const std::size_t calculatedPoints = std::min(spectrum.x_real.size(), spectrum.y_sum.size());
    if (calculatedPoints == 0) {
        result.error = "No calculated spectrum exists yet.";
        return result;
    }

    // The centre point's field plus the fine shift: where field 0 of the plot lies in the
    // observed spectrum's field scale.
    const long double f = overlay.fieldFine;
    const long double s = overlay.yScale;
    const long double o = overlay.yOffset;
    const long double centre = f + static_cast<long double>(observed.point(overlay.obsCenter)->field);

    std::string& out = result.bytes;
    out.reserve(400 + 60 * (static_cast<std::size_t>(observed.nobs()) + calculatedPoints));
    out += kObservedFileLinePrefix;
    out += fileDum;
    out += kLineEnd;
    out += kLineEnd;
    out += record;
    out += kObservedHeadingLine;
    out += kLineEnd;
    for (const ObservedPoint& p : observed.points()) {
        const long double x = p.field;
        const long double y = p.intensity;
        appendLine(out, x, y, x - centre, s * y / 100 + o);
    }
    out += kLineEnd;
    out += kCalculatedDataHeading;
    out += kLineEnd;
    out += kCalculatedHeadingLine;
    out += kLineEnd;
    for (std::size_t i = 0; i < calculatedPoints; ++i) {
        const long double x = spectrum.x_real[i];
        const long double y = spectrum.y_sum[i];
        appendLine(out, centre + x, (y - o) * 100 / s, x, y);
    }
    out += kLineEnd;
    return result;
}

}  // namespace

ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CouplingTable& table,
                                              std::string_view sigmaText, const ObservedSpectrum& observed,
                                              const Overlay& overlay, const Spectrum& spectrum,
                                              const LineShapeSettings& shape, const SpeciesRecord& species)
{
    return fileWithRecord(fileDum, calculatedHeaderBlock(table, sigmaText, shape, species), observed, overlay,
                          spectrum);
}

ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CalcRequest& request,
                                              const ObservedSpectrum& observed, const Spectrum& spectrum)
{
    return fileWithRecord(fileDum, calculatedHeaderBlock(request), observed, request.overlay, spectrum);
}

}  // namespace velmora
