/*
 * Writes a calculated spectrum as a text record and reads such a record, or a bare coupling table,
 * back. headerBlock fixes the order on writing: heading, table, sigma, line shape, detection,
 * field axis, species, then the data follow. readTableText takes the table up to the first empty
 * line and hands the settings after sigma to readRecordLines, which tells them apart by prefix.
 * Many settings at their plain values are left out on writing and stay absent on reading, so both
 * directions must agree on prefixes, names and defaults.
 */
#include "export/calcdfile.h"

#include "engine/fieldaxis.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>
#include <vector>

namespace velmora {

namespace {

// Lines without their ends; a CR before the LF belongs to the line end.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A line end at the very end of the text adds no empty line: "a", LF, "b", LF gives two lines.
    // Empty lines in between are kept, because the reader uses them as separators.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// Gives one cell more than there are tabs, empty ones included: "a", tab, tab, "b" becomes "a", ""
// and "b". The rest after the last tab is added outside the loop, so even an empty line gives one
// cell.
std::vector<std::string> tabSeparatedCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cells.push_back(line.substr(start, tab - start));
    cells.push_back(line.substr(start));
    return cells;
}

bool startsWith(const std::string& line, std::string_view prefix)
{
    // Searching backwards from position 0 tests the start of the line only, without scanning the
    // rest.
    return line.rfind(prefix, 0) == 0;
}

// "ROW: B = b, C = c", the rest of a width-variation line.
std::optional<WidthVariation> widthVariationOf(std::string_view rest)
{
    const std::size_t colon = rest.find(": B = ");
    const std::size_t comma = rest.find(", C = ");
    // The order test protects the length computed below, which is unsigned and would wrap if the
    // comma came first. For "2: B = 0.1, C = 0.02" colon is 1 and comma is 10, so B is the 10 - 1
    // - 6 = 3 characters from position 7.
    if (colon == std::string_view::npos || comma == std::string_view::npos || comma < colon)
        return std::nullopt;
    const auto row = parseInteger(std::string(rest.substr(0, colon)));
    const auto B = parseReal(std::string(rest.substr(colon + 6, comma - colon - 6)));
    const auto C = parseReal(std::string(rest.substr(comma + 6)));
    // The upper bound keeps the cast to int within range; whether the table has such a row is not
    // checked here.
    if (!row || *row < 1 || *row > 1'000'000 || !B || !C)
        return std::nullopt;
    return WidthVariation{static_cast<int>(*row), *B, *C};
}

// "weight = W, shift (G) = S, g = G, sigma = S, name = N", the rest of a species line after
// "Species K: "; the name, when present, is the rest of the line.
std::optional<std::string> speciesOf(std::string_view rest, Species& s)
{
    // Weight is the one setting a species line must give. The others may be missing and then keep
    // what the Species started with.
    bool weight = false;
    while (!rest.empty()) {
        const std::size_t equals = rest.find(" = ");
        if (equals == std::string_view::npos)
            return "a species setting must read \"NAME = VALUE\"";
        const std::string_view key = rest.substr(0, equals);
        rest.remove_prefix(equals + 3);
        // The name takes everything that is left, commas and " = " included, so "name = A, B"
        // gives "A, B". It therefore has to be the last setting on the line.
        if (key == "name") {
            s.name = std::string(rest);
            break;
        }
        const std::size_t comma = rest.find(", ");
        const std::string value(rest.substr(0, comma));
        // Without a comma the value is the whole rest, and emptying the rest ends the loop.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 2);
        // The number is parsed only as a check; the species keeps the text as written. This comes
        // before the key is looked at, so an unknown key with a value that is no number is
        // reported as not a number.
        if (!parseReal(value))
            return "the species " + std::string(key) + " is not a number";
        if (key == "weight") {
            s.weight = value;
            weight = true;
        } else if (key == "shift (G)") {
            s.shift = value;
        } else if (key == "g") {
            s.g = value;
        } else if (key == "sigma") {
            s.sigma = value;
        } else {
            return "unknown species setting " + quotedText(key);
        }
    }
    if (!weight)
        return "the species line gives no weight";
    return std::nullopt;
}

// A species line at lines[i] and, for every species but the first, its table lines after it;
// `i` is left on the last line taken. The reason when they cannot be read.
std::optional<std::string> readSpeciesLines(const std::vector<std::string>& lines, std::size_t& i,
                                            const CouplingTable& table, SpeciesRecord& record)
{
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    // The number must follow from the species already read, so a repeated or skipped one is
    // refused: after species 1 only "2" can come.
    const std::string number = std::to_string(record.species.size() + 1);
    const std::string expected = std::string(kSpeciesLinePrefix) + number + ": ";
    if (!startsWith(lines[i], expected))
        return where + "the next species line must begin \"" + expected + "\"";
    if (record.species.size() >= kMaxSpecies)
        return where + "more than " + std::to_string(kMaxSpecies) + " species";
    Species s;
    if (auto error = speciesOf(std::string_view(lines[i]).substr(expected.size()), s))
        return where + *error;
    // Every species but the first is followed by its table, lines with tabs.
    if (record.species.empty()) {
        // The first species has no table lines of its own here; it takes the table that stands at
        // the top of the record.
        s.table = table;
    } else {
        std::size_t last = i + 1;
        while (last < lines.size() && lines[last].find('\t') != std::string::npos)
            ++last;
        if (last == i + 1)
            return where + "species " + number + " has no table lines after it";
        s.table.setRowCount(static_cast<int>(last - i - 1));
        for (std::size_t k = i + 1; k < last; ++k) {
            // Counting the tabs first refuses a malformed line before its cells are built.
            const auto cellCount = static_cast<std::size_t>(std::count(lines[k].begin(), lines[k].end(), '\t')) + 1;
            if (cellCount != static_cast<std::size_t>(kColumns))
                return "line " + std::to_string(k + 1) + " holds " + std::to_string(cellCount) +
                       " cells; every table line holds six cells separated by tabs";
            std::vector<std::string> cells = tabSeparatedCells(lines[k]);
            for (int c = 0; c < kColumns; ++c)
                s.table.setCell(c, static_cast<int>(k - i - 1), std::move(cells[static_cast<std::size_t>(c)]));
        }
        // The loop in readRecordLines adds one to i, so it must stop on the last table line, not
        // behind it.
        i = last - 1;
    }
    // The species joins the record only when its line and table have been read in full. The size
    // of the list also numbers the next species.
    record.species.push_back(std::move(s));
    return std::nullopt;
}

// A line of the detection or of the field axis, read into `detection` or `axis`.
struct SettingLine {
    bool matched = false;  // the line is one of them
    std::string error;     // why it cannot be read; empty when read
};

// A line of another kind returns with matched false and changes nothing, so the caller can go on
// to its own prefixes. A matched line with an empty error has been stored.
SettingLine readSettingLine(const std::string& line, std::optional<Detection>& detection,
                            std::optional<FieldAxis>& axis)
{
    const auto rest = [&line](std::string_view prefix) { return std::string_view(line).substr(prefix.size()); };
    if (startsWith(line, kHarmonicLinePrefix)) {
        // Created only when absent, so that an amplitude or phase read earlier is not reset.
        // Values without a line of their own keep the defaults.
        if (!detection)
            detection.emplace();
        for (int h = 0; h <= kMaxHarmonic; ++h)
            if (rest(kHarmonicLinePrefix) == harmonicText(h)) {
                detection->harmonic = h;
                return {true, {}};
            }
        return {true, "the harmonic must read \"0 (absorption)\", \"1 (first derivative)\" or \"2 (second "
                      "derivative)\", not " + quotedText(rest(kHarmonicLinePrefix))};
    }
    // Amplitude and phase differ only in prefix, wording and the member they fill, so one loop
    // serves both through a member pointer.
    for (auto [prefix, what, target] :
         {std::tuple{kModAmpLinePrefix, "modulation amplitude", &Detection::modAmp},
          std::tuple{kPhaseLinePrefix, "detection phase", &Detection::phase}}) {
        if (!startsWith(line, prefix))
            continue;
        const auto value = parseReal(rest(prefix));
        if (!value)
            return {true, std::string("the ") + what + " is not a number: " + quotedText(rest(prefix))};
        if (!detection)
            detection.emplace();
        (*detection).*target = *value;
        return {true, {}};
    }
    if (startsWith(line, kFieldAxisLinePrefix)) {
        const std::string_view text = rest(kFieldAxisLinePrefix);
        const std::size_t comma = text.find(", ");
        // A missing comma leaves origin empty and an unknown origin leaves unit empty, so the
        // single test of unit below catches every way this line can be wrong.
        const auto origin = comma == std::string_view::npos ? std::nullopt : fieldOriginNamed(text.substr(0, comma));
        const auto unit = origin ? fieldUnitNamed(text.substr(comma + 2)) : std::nullopt;
        if (!unit)
            return {true, "the field axis must read \"relative\" or \"absolute\", a comma and \"G\" or \"mT\", not " +
                              quotedText(text)};
        axis = FieldAxis{*origin, *unit};
        return {true, {}};
    }
    return {};
}

// The detection as a record holds it, checked by the request's own rule.
std::optional<std::string> detectionRecordRefusal(const Detection& d)
{
    // Only the three detection values are filled in; the rest of the request stays at its defaults
    // and is there just to reach the shared rule.
    CalcRequest check;
    check.harmonic = d.harmonic;
    check.modAmp = d.modAmp;
    check.phase = d.phase;
    return detectionRefusal(check);
}

// The line shape as the record's lines give it; the reason when they are incomplete.
std::optional<std::string> lineShapeOf(const std::optional<LineShape>& name, const std::optional<double>& gamma,
                                       const std::optional<WidthVariation>& variation, std::size_t shapeFirst,
                                       std::optional<LineShapeSettings>& shape)
{
    // Reached only after a line of the shape group was seen, so a gamma or width variation without
    // a shape name ends here. shapeFirst counts from 0, the message from 1.
    if (!name)
        return "line " + std::to_string(shapeFirst + 1) + ": the record gives no line shape";
    LineShapeSettings settings;
    settings.shape = *name;
    // A Gaussian needs no gamma and gets 0 when none is given; for the other shapes there is no
    // default to fall back on.
    if (*name != LineShape::Gaussian && !gamma)
        return "line " + std::to_string(shapeFirst + 1) + ": the record gives no gamma for " +
               std::string(lineShapeName(*name)) + " lines";
    settings.gamma = gamma.value_or(0);
    settings.widthVariation = variation.value_or(WidthVariation{});
    // Assigned last, so a refusal leaves the caller's shape as it was.
    shape = settings;
    return std::nullopt;
}

// The lines of a record after the sigma line, from `first` up to the next empty line: the line
// shape, the detection, the field axis, then the species. The reason when one of them cannot be
// read. No line-shape line leaves the shape absent (Gaussian), no detection line the detection
// absent (the first derivative), no species line the species empty.
std::optional<std::string> readRecordLines(const std::vector<std::string>& lines, std::size_t first,
                                           const CouplingTable& table, TableReadResult& result)
{
    SpeciesRecord& record = result.species;
    // Name, gamma and variation are gathered first and judged together after the loop, because
    // their lines may come in any order.
    std::optional<LineShape> name;
    std::optional<double> gamma;
    std::optional<WidthVariation> variation;
    bool shapeLines = false, speciesLines = false;
    std::size_t shapeFirst = first, detectionFirst = first;
    for (std::size_t i = first; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        // Moves along with the loop until a shape or species line sets its flag, and so rests on
        // the first such line for the messages of lineShapeOf.
        if (!shapeLines && !speciesLines)
            shapeFirst = i;
        // Noted before the line is read, since readSettingLine may create the detection. The line
        // that did so is the one named if the values are refused later.
        const bool hadDetection = result.detection.has_value();
        if (const SettingLine setting = readSettingLine(line, result.detection, result.fieldAxis); setting.matched) {
            if (!setting.error.empty())
                return where + setting.error;
            if (!hadDetection && result.detection)
                detectionFirst = i;
        } else if (startsWith(line, kLineShapeLinePrefix)) {
            shapeLines = true;
            const std::string_view rest = std::string_view(line).substr(kLineShapeLinePrefix.size());
            for (LineShape s : {LineShape::Gaussian, LineShape::Lorentzian, LineShape::Voigt})
                if (rest == lineShapeName(s))
                    name = s;
            if (!name)
                return where + "the line shape must be Gaussian, Lorentzian or Voigt";
        } else if (startsWith(line, kGammaLinePrefix)) {
            shapeLines = true;
            gamma = parseReal(line.substr(kGammaLinePrefix.size()));
            if (!gamma)
                return where + "gamma is not a number";
        } else if (startsWith(line, kWidthVariationLinePrefix)) {
            shapeLines = true;
            variation = widthVariationOf(std::string_view(line).substr(kWidthVariationLinePrefix.size()));
            if (!variation)
                return where + "the width variation must read \"Width variation of row ROW: B = B, C = C\"";
        } else if (startsWith(line, kFrequencyLinePrefix)) {
            speciesLines = true;
            // The frequency stays text, as in the species fields; parsing it only decides whether
            // the line is accepted.
            record.frequency = line.substr(kFrequencyLinePrefix.size());
            if (!parseReal(record.frequency))
                return where + "the microwave frequency is not a number";
        } else if (startsWith(line, kPositionsLinePrefix)) {
            speciesLines = true;
            const std::string_view rest = std::string_view(line).substr(kPositionsLinePrefix.size());
            if (rest == linePositionsName(LinePositions::FirstOrder))
                record.positions = LinePositions::FirstOrder;
            else if (rest == linePositionsName(LinePositions::Exact))
                record.positions = LinePositions::Exact;
            else
                return where + "the line positions must be \"first order\" or \"exact\"";
        } else if (startsWith(line, kSpeciesLinePrefix)) {
            speciesLines = true;
            // This moves i past the species' own table lines, which would otherwise meet the
            // prefix tests and be refused as unknown.
            if (auto error = readSpeciesLines(lines, i, table, record))
                return error;
        } else {
            return where + "not a line of the record: " + quotedText(line);
        }
    }
    // A frequency or line-positions line also counts as a species line, so either of them without
    // a species is refused.
    if (speciesLines && record.species.empty())
        return "line " + std::to_string(first + 1) + ": the record gives no species";
    // Checked after the loop, when harmonic, amplitude and phase are all known, so the rule does
    // not depend on the order of their lines.
    if (result.detection)
        if (auto refusal = detectionRecordRefusal(*result.detection))
            return "line " + std::to_string(detectionFirst + 1) + ": " + *refusal;
    // Without a shape line the shape stays absent, which the caller can tell from a Gaussian
    // written out.
    if (!shapeLines)
        return std::nullopt;
    return lineShapeOf(name, gamma, variation, shapeFirst, result.lineShape);
}

void appendDataLines(const Spectrum& spectrum, std::string& out)
{
    // One reservation for all points saves repeated growth of a long text; it is an estimate, and
    // the string still grows if lines turn out longer.
    out.reserve(out.size() + spectrum.x_real.size() * 27);
    for (std::size_t i = 0; i < spectrum.x_real.size(); ++i)
        out += calculatedDataLine(spectrum.x_real[i], spectrum.y_sum[i]);
}

// The data lines with the field as `axis` shows it.
void appendDataLines(const Spectrum& spectrum, const FieldAxis& axis, long double origin, std::string& out)
{
    // The classic axis takes the plain path, so its data lines are the same as those written
    // without an axis, and origin is not used.
    if (axis.classic())
        return appendDataLines(spectrum, out);
    out.reserve(out.size() + spectrum.x_real.size() * 30);
    const int decimals = fieldDecimals(axis.unit);
    for (std::size_t i = 0; i < spectrum.x_real.size(); ++i) {
        out += formatFixed(shownField(spectrum.x_real[i], axis, origin), 12, decimals);
        out += '\t';
        out += formatFixed(spectrum.y_sum[i], 12, 8);
        out += kLineEnd;
    }
}

// A text on one line of the record: line ends and tabs would end it or make it a table line.
std::string oneLine(std::string_view view)
{
    std::string text(view);
    // Each such character becomes one space, so "A", tab, "B" is written as "A B" and reads back
    // that way.
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    return text;
}

}  // namespace

// Starts at row 0, so the heading row is written too and readers get it back as their first row.
// The last cell is added outside the inner loop to avoid a closing tab, which would count as a
// seventh cell on reading. Cells go out unchanged.
std::string couplingTableLines(const CouplingTable& table, std::string_view lineEnd)
{
    std::string out;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < kColumns - 1; ++c) {
            out += table.cell(c, r);
            out += '\t';
        }
        out += table.cell(kColumns - 1, r);
        out += lineEnd;
    }
    return out;
}

std::string_view lineShapeName(LineShape shape)
{
    switch (shape) {
    case LineShape::Gaussian:
        return "Gaussian";
    case LineShape::Lorentzian:
        return "Lorentzian";
    case LineShape::Voigt:
        return "Voigt";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so a compiler
    // can warn about a shape that was added but not named.
    return "Gaussian";
}

std::string lineShapeLines(const LineShapeSettings& shape)
{
    // A Gaussian is written as no lines at all, and a reader then finds the shape absent.
    if (shape.shape == LineShape::Gaussian)
        return {};
    std::string out(kLineShapeLinePrefix);
    out += lineShapeName(shape.shape);
    out += kLineEnd;
    out += kGammaLinePrefix;
    out += recordNumber(shape.gamma);
    out += kLineEnd;
    if (shape.varies()) {
        const WidthVariation& v = shape.widthVariation;
        out += kWidthVariationLinePrefix;
        // Must keep the form widthVariationOf searches for, as in "2: B = 0.1, C = 0.02".
        out += std::to_string(v.row) + ": B = " + recordNumber(v.B) + ", C = " + recordNumber(v.C);
        out += kLineEnd;
    }
    return out;
}

std::string harmonicText(int harmonic)
{
    static constexpr const char* kNames[] = {"absorption", "first derivative", "second derivative"};
    // The range test comes before the index, so 5 would give "5 (unknown)" when it lies above
    // kMaxHarmonic. kNames needs an entry for each harmonic up to that limit.
    const char* name = harmonic >= 0 && harmonic <= kMaxHarmonic ? kNames[harmonic] : "unknown";
    return std::to_string(harmonic) + " (" + name + ")";
}

std::string detectionLines(const Detection& detection)
{
    // A default Detection is the measure of what to leave out. The reader starts from the same
    // defaults, so a value without a line comes back unchanged, and a change of default changes
    // what existing records mean.
    const Detection plain;
    std::string out;
    if (detection.harmonic != plain.harmonic)
        out += std::string(kHarmonicLinePrefix) + harmonicText(detection.harmonic) + std::string(kLineEnd);
    if (detection.modAmp != plain.modAmp)
        out += std::string(kModAmpLinePrefix) + recordNumber(detection.modAmp) + std::string(kLineEnd);
    if (detection.phase != plain.phase)
        out += std::string(kPhaseLinePrefix) + recordNumber(detection.phase) + std::string(kLineEnd);
    return out;
}

std::string fieldAxisLine(const FieldAxis& axis)
{
    // The classic axis is written as no line, which leaves the reader's axis absent.
    if (axis.classic())
        return {};
    std::string out(kFieldAxisLinePrefix);
    out += axis.origin == FieldOrigin::Absolute ? "absolute" : "relative";
    out += ", ";
    out += fieldUnitName(axis.unit);
    out += kLineEnd;
    return out;
}

std::string recordNumber(double value)
{
    std::string text = formatGeneral(value);
    // The general format is kept when it reads back as exactly the same double. NaN and infinities
    // return here too, as the comparison could not hold for NaN.
    if (!std::isfinite(value) || parseReal(text) == value)
        return text;
    char buffer[64];
    // Without a precision to_chars gives the shortest text that reads back exactly, at most 24
    // characters for a double, so the buffer cannot run out and the result needs no error test.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

int fieldDecimals(FieldUnit unit)
{
    // 1 mT is 10 G, so one decimal more keeps the same step: 0.000001 G is 0.0000001 mT.
    return unit == FieldUnit::Millitesla ? 7 : 6;
}

std::string_view linePositionsName(LinePositions positions)
{
    return positions == LinePositions::Exact ? "exact" : "first order";
}

std::string speciesRecordLines(const SpeciesRecord& record)
{
    const bool frequency = !trimmed(record.frequency).empty();
    if (record.species.empty())
        return {};
    // A single first-order species without frequency, shift, sigma or name is already described by
    // the table and sigma line above, so nothing is written. A shift that is not a number does not
    // count as 0 and keeps the lines.
    if (record.species.size() == 1 && !frequency && record.positions == LinePositions::FirstOrder) {
        const Species& s = record.species.front();
        const auto shift = parseReal(s.shift);
        if (shift && *shift == 0 && trimmed(s.sigma).empty() && s.name.empty())
            return {};
    }
    std::string out;
    if (frequency) {
        out += kFrequencyLinePrefix;
        out += oneLine(trimmed(record.frequency));
        out += kLineEnd;
    }
    // Written for first order as well once there are species lines, so the record states the
    // choice.
    out += kPositionsLinePrefix;
    out += linePositionsName(record.positions);
    out += kLineEnd;
    for (std::size_t i = 0; i < record.species.size(); ++i) {
        const Species& s = record.species[i];
        out += kSpeciesLinePrefix;
        // Numbered from 1 without gaps, as readSpeciesLines demands. A sigma left blank is omitted
        // because the reader would refuse it as not a number.
        out += std::to_string(i + 1) + ": weight = " + oneLine(trimmed(s.weight));
        // With a frequency the species is placed by its g, otherwise by its shift; only the one in
        // use is written, so the other is lost when the record is read back.
        if (frequency)
            out += ", g = " + oneLine(trimmed(s.g));
        else
            out += ", shift (G) = " + oneLine(trimmed(s.shift));
        if (!trimmed(s.sigma).empty())
            out += ", sigma = " + oneLine(trimmed(s.sigma));
        // Last on the line, because speciesOf takes everything after "name = " as the name.
        if (!s.name.empty())
            out += ", name = " + oneLine(s.name);
        out += kLineEnd;
        // The first species' table already stands at the top of the record; a second copy would
        // reach the reader as unknown lines.
        if (i > 0)
            out += couplingTableLines(s.table);
    }
    return out;
}

namespace {

// The empty lines carry meaning for the reader. The first after the table ends it, sigma must
// follow directly, and the settings run without a gap up to the next empty line, so a block that
// wrote an empty line of its own would hide the settings after it.
std::string headerBlock(const CouplingTable& table, std::string_view sigmaText, const LineShapeSettings& shape,
                        const SpeciesRecord& species, const Detection& detection, const FieldAxis& axis)
{
    std::string out(kRecordHeading);
    out += kLineEnd;
    out += kLineEnd;
    out += couplingTableLines(table);
    out += kLineEnd;
    out += kSigmaLinePrefix;
    out += sigmaText;
    out += kLineEnd;
    out += lineShapeLines(shape);
    out += detectionLines(detection);
    out += fieldAxisLine(axis);
    out += speciesRecordLines(species);
    out += kLineEnd;
    out += kSimulatedDataHeading;
    out += kLineEnd;
    out += kLineEnd;
    return out;
}

}  // namespace

std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText,
                                  const LineShapeSettings& shape, const SpeciesRecord& species,
                                  const Detection& detection)
{
    return headerBlock(table, sigmaText, shape, species, detection, FieldAxis{});
}

std::string calculatedDataLine(double field, double intensity)
{
    std::string line = formatFixed(field, 12, 6) + '\t' + formatFixed(intensity, 12, 8);
    line += kLineEnd;
    return line;
}

std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText, const Spectrum& spectrum,
                                   const LineShapeSettings& shape, const SpeciesRecord& species,
                                   const Detection& detection)
{
    std::string out = calculatedHeaderBlock(table, sigmaText, shape, species, detection);
    appendDataLines(spectrum, out);
    return out;
}

SpeciesRecord speciesRecordOf(const CalcRequest& request)
{
    SpeciesRecord record;
    // The record stays empty, for which speciesRecordLines writes nothing, so a classic
    // calculation gives a record without species lines.
    if (request.singleClassicSpecies())
        return record;
    for (const SpeciesRequest& s : request.species) {
        Species texts;
        texts.name = s.name;
        texts.table = s.table;
        texts.weight = recordNumber(s.weight);
        texts.shift = recordNumber(s.shift);
        texts.g = recordNumber(s.g);
        // An absent sigma becomes an empty text, which is left out on writing; the frequency below
        // works the same way and then makes the shift appear instead of g.
        texts.sigma = s.sigma ? recordNumber(*s.sigma) : std::string();
        record.species.push_back(std::move(texts));
    }
    record.frequency = request.frequency ? recordNumber(*request.frequency) : std::string();
    record.positions = request.positions;
    return record;
}

std::string calculatedHeaderBlock(const CalcRequest& request)
{
    return calculatedHeaderBlock(request, FieldAxis{});
}

std::string calculatedHeaderBlock(const CalcRequest& request, const FieldAxis& axis)
{
    // Lives to the end of the function, so that the reference below has a table to refer to when
    // the request holds no species.
    const CouplingTable none;
    const CouplingTable& table = request.species.empty() ? none : request.species.front().table;
    return headerBlock(table, request.sigmaText, request.lineShapeOf(0), speciesRecordOf(request),
                       request.detection(), axis);
}

std::string calculatedSpectrumFile(const CalcRequest& request, const Spectrum& spectrum)
{
    return calculatedSpectrumFile(request, spectrum, FieldAxis{});
}

std::string calculatedSpectrumFile(const CalcRequest& request, const Spectrum& spectrum, const FieldAxis& axis)
{
    std::string out = calculatedHeaderBlock(request, axis);
    // The header and the data get the same axis, so the fields shown agree with the axis line
    // above them.
    appendDataLines(spectrum, axis, fieldOrigin(request), out);
    return out;
}

TableReadResult readTableText(std::string_view text)
{
    TableReadResult result;
    const std::vector<std::string> lines = splitLines(text);

    // A saved file: skip the observed file's line and the empty one after it, then the
    // record's heading and its empty line.
    std::size_t first = 0;
    // first may now lie past the end of a short text; the size tests below allow for this, and
    // such a text is reported as having no rows.
    if (!lines.empty() && startsWith(lines[0], kObservedFileLinePrefix))
        first = 2;
    // The heading must match the whole line. Without it the text is taken as a bare table, and its
    // first line is already the first table row.
    const bool savedFile = lines.size() > first && lines[first] == kRecordHeading;
    if (savedFile)
        first += 2;

    std::size_t last = first;
    while (last < lines.size() && !lines[last].empty())
        ++last;
    if (last == first) {
        result.error = "the table holds no rows";
        return result;
    }
    if (!savedFile) {
        // Empty lines after a bare table are harmless, but text behind them is refused instead of
        // being dropped unseen. In a saved file the sigma line and the data come there.
        for (std::size_t i = last; i < lines.size(); ++i)
            if (!lines[i].empty()) {
                result.error = "line " + std::to_string(i + 1) + ": an empty line may only end the table";
                return result;
            }
    }

    CouplingTable& table = result.table;
    // The rows must exist before setCell fills them. The table is filled in place, so after a
    // refusal further down it can be partly filled and error has to be looked at first.
    table.setRowCount(static_cast<int>(last - first));
    for (std::size_t i = first; i < last; ++i) {
        // Counted before splitting: a line of millions of tabs must not become millions of cells.
        const auto cellCount = static_cast<std::size_t>(std::count(lines[i].begin(), lines[i].end(), '\t')) + 1;
        if (cellCount != static_cast<std::size_t>(kColumns)) {
            result.error = "line " + std::to_string(i + 1) + " holds " + std::to_string(cellCount) +
                           " cells; every table line holds six cells separated by tabs";
            return result;
        }
        std::vector<std::string> cells = tabSeparatedCells(lines[i]);
        for (int c = 0; c < kColumns; ++c)
            table.setCell(c, static_cast<int>(i - first), std::move(cells[static_cast<std::size_t>(c)]));
    }
    // lines[last] is the empty line after the table, so sigma is expected at last + 1. If it is
    // not there, the settings are not read either, and the result holds the table alone.
    if (savedFile && last + 1 < lines.size() && startsWith(lines[last + 1], kSigmaLinePrefix)) {
        // Kept as text and not checked here. The settings start on the next line, and a refusal
        // among them leaves the table and sigma in the result beside the error.
        result.sigma = lines[last + 1].substr(kSigmaLinePrefix.size());
        if (auto error = readRecordLines(lines, last + 2, table, result))
            result.error = std::move(error);
    }
    return result;
}

}  // namespace velmora
