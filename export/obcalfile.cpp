/*
 * Builds the observed-and-calculated file as one string in memory. Both public forms prepare a
 * record and the field columns, then hand over to fileWithRecord, which checks the overlay and the
 * spectrum before it writes anything. Observed points are carried forward into the plot's scales
 * and calculated points back into the observed ones, so the two tables share the same four
 * columns. Fields stay in gauss until appendLine converts them.
 */
#include "export/obcalfile.h"

#include "engine/fieldaxis.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "observed/overlaycheck.h"

#include <algorithm>

namespace velmora {

namespace {

// How the file gives its fields: the observed spectrum's own field and the plot's field (the
// calculation's axis), each in the axis' unit; the plot's from the origin the axis asks.
struct FieldColumns {
    FieldAxis axis;
    long double origin = 0;  // fieldOrigin of the request

    // Relative with origin 0 changes the unit only: the observed field is not shifted by the
    // calculation's origin, even when the axis is absolute.
    long double own(long double gauss) const
    {
        return shownField(gauss, FieldAxis{FieldOrigin::Relative, axis.unit}, 0);
    }
    long double plot(long double relative) const { return shownField(relative, axis, origin); }
    int decimals() const { return fieldDecimals(axis.unit); }
};

// A heading line with its fields named in the axis' unit.
std::string headingLine(std::string_view heading, const FieldAxis& axis)
{
    std::string line(heading);
    if (axis.unit == FieldUnit::Gauss)
        return line;
    const std::string from = "Field_G(", to = "Field_" + std::string(fieldUnitName(axis.unit)) + "(";
    // The search resumes behind the inserted text, so both field columns of a heading are renamed
    // and the loop ends.
    for (std::size_t at = line.find(from); at != std::string::npos; at = line.find(from, at + to.size()))
        line.replace(at, from.size(), to);
    return line;
}

void appendLine(std::string& out, const FieldColumns& columns, long double field, long double intensity,
                long double plotField, long double plotIntensity)
{
    out += formatFixed(columns.own(field), 12, columns.decimals());
    out += '\t';
    out += formatFixed(intensity, 12, 8);
    out += '\t';
    out += formatFixed(columns.plot(plotField), 12, columns.decimals());
    out += '\t';
    out += formatFixed(plotIntensity, 12, 8);
    out += kLineEnd;
}

// The file around a record already written.
ObservedCalculatedFile fileWithRecord(std::string_view fileDum, const std::string& record,
                                      const ObservedSpectrum& observed, const Overlay& overlay,
                                      const Spectrum& spectrum, const FieldColumns& columns)
{
    ObservedCalculatedFile result;
    // Must come before the centre is computed: obsCenter is used below to fetch a point that is
    // dereferenced at once, and yScale becomes a divisor.
    if (auto error = overlayError(overlay, observed.nobs())) {
        result.error = std::move(error);
        return result;
    }
    // The shorter of the two arrays sets the count, so the loop below never indexes past either.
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
    // With a centre point at 3480 and a fine shift of 0.5 the centre is 3480.5; an observed field
    // of 3482.5 then plots at 2.
    const long double centre = f + static_cast<long double>(observed.point(overlay.obsCenter)->field);

    std::string& out = result.bytes;
    // A line of four 12-wide columns, three tabs and CR LF takes 53 bytes. The reserve is only an
    // estimate; longer text still fits, at the cost of a reallocation.
    out.reserve(400 + 60 * (static_cast<std::size_t>(observed.nobs()) + calculatedPoints));
    out += kObservedFileLinePrefix;
    out += fileDum;
    out += kLineEnd;
    out += kLineEnd;
    out += record;
    out += headingLine(kObservedHeadingLine, columns.axis);
    out += kLineEnd;
    for (const ObservedPoint& p : observed.points()) {
        const long double x = p.field;
        const long double y = p.intensity;
        // yScale is a percentage: with scale 50 and offset 10, an intensity of 200 plots at 110.
        appendLine(out, columns, x, y, x - centre, s * y / 100 + o);
    }
    out += kLineEnd;
    out += kCalculatedDataHeading;
    out += kLineEnd;
    out += headingLine(kCalculatedHeadingLine, columns.axis);
    out += kLineEnd;
    for (std::size_t i = 0; i < calculatedPoints; ++i) {
        const long double x = spectrum.x_real[i];
        const long double y = spectrum.y_sum[i];
        // The exact inverse of the observed mapping: a plotted 110 with scale 50 and offset 10
        // goes back to 200. The plot's own values are therefore the last two columns here as well.
        appendLine(out, columns, centre + x, (y - o) * 100 / s, x, y);
    }
    out += kLineEnd;
    return result;
}

}  // namespace

ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CouplingTable& table,
                                              std::string_view sigmaText, const ObservedSpectrum& observed,
                                              const Overlay& overlay, const Spectrum& spectrum,
                                              const LineShapeSettings& shape, const SpeciesRecord& species,
                                              const Detection& detection)
{
    return fileWithRecord(fileDum, calculatedHeaderBlock(table, sigmaText, shape, species, detection), observed,
                          overlay, spectrum, FieldColumns{});
}

ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CalcRequest& request,
                                              const ObservedSpectrum& observed, const Spectrum& spectrum)
{
    return observedCalculatedFile(fileDum, request, observed, spectrum, FieldAxis{});
}

ObservedCalculatedFile observedCalculatedFile(std::string_view fileDum, const CalcRequest& request,
                                              const ObservedSpectrum& observed, const Spectrum& spectrum,
                                              const FieldAxis& axis)
{
    // The same axis goes to the record and to the columns, because a reader relies on the record's
    // axis line to interpret the fields.
    return fileWithRecord(fileDum, calculatedHeaderBlock(request, axis), observed, request.overlay, spectrum,
                          FieldColumns{axis, fieldOrigin(request)});
}

}  // namespace velmora
