#include "export/calcdfile.h"

#include "engine/numtext.h"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

// Lines without their ends; a CR before the LF belongs to the line end.
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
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
    return line.rfind(prefix, 0) == 0;
}

// "ROW: B = b, C = c", the rest of a width-variation line.
std::optional<WidthVariation> widthVariationOf(std::string_view rest)
{
    const std::size_t colon = rest.find(": B = ");
    const std::size_t comma = rest.find(", C = ");
    if (colon == std::string_view::npos || comma == std::string_view::npos || comma < colon)
        return std::nullopt;
    const auto row = parseInteger(std::string(rest.substr(0, colon)));
    const auto B = parseReal(std::string(rest.substr(colon + 6, comma - colon - 6)));
    const auto C = parseReal(std::string(rest.substr(comma + 6)));
    if (!row || *row < 1 || *row > 1'000'000 || !B || !C)
        return std::nullopt;
    return WidthVariation{static_cast<int>(*row), *B, *C};
}

// The line-shape lines of a record, from `first` up to the next empty line; the reason when one
// of them cannot be read. No such line leaves the shape absent (Gaussian).
std::optional<std::string> readLineShapeLines(const std::vector<std::string>& lines, std::size_t first,
                                              std::optional<LineShapeSettings>& shape)
{
    std::optional<LineShape> name;
    std::optional<double> gamma;
    std::optional<WidthVariation> variation;
    std::size_t i = first;
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (startsWith(line, kLineShapeLinePrefix)) {
            const std::string_view rest = std::string_view(line).substr(kLineShapeLinePrefix.size());
            for (LineShape s : {LineShape::Gaussian, LineShape::Lorentzian, LineShape::Voigt})
                if (rest == lineShapeName(s))
                    name = s;
            if (!name)
                return where + "the line shape must be Gaussian, Lorentzian or Voigt";
        } else if (startsWith(line, kGammaLinePrefix)) {
            gamma = parseReal(line.substr(kGammaLinePrefix.size()));
            if (!gamma)
                return where + "gamma is not a number";
        } else if (startsWith(line, kWidthVariationLinePrefix)) {
            variation = widthVariationOf(std::string_view(line).substr(kWidthVariationLinePrefix.size()));
            if (!variation)
                return where + "the width variation must read \"Width variation of row ROW: B = B, C = C\"";
        } else {
            return where + "not a line of the record: \"" + line + "\"";
        }
    }
    if (i == first)
        return std::nullopt;
    if (!name)
        return "line " + std::to_string(first + 1) + ": the record gives no line shape";
    LineShapeSettings settings;
    settings.shape = *name;
    if (*name != LineShape::Gaussian && !gamma)
        return "line " + std::to_string(first + 1) + ": the record gives no gamma for " +
               std::string(lineShapeName(*name)) + " lines";
    settings.gamma = gamma.value_or(0);
    settings.widthVariation = variation.value_or(WidthVariation{});
    shape = settings;
    return std::nullopt;
}

}  // namespace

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
    return "Gaussian";
}

std::string lineShapeLines(const LineShapeSettings& shape)
{
    if (shape.shape == LineShape::Gaussian)
        return {};
    std::string out(kLineShapeLinePrefix);
    out += lineShapeName(shape.shape);
    out += kLineEnd;
    out += kGammaLinePrefix;
    out += formatGeneral(shape.gamma);
    out += kLineEnd;
    if (shape.varies()) {
        const WidthVariation& v = shape.widthVariation;
        out += kWidthVariationLinePrefix;
        out += std::to_string(v.row) + ": B = " + formatGeneral(v.B) + ", C = " + formatGeneral(v.C);
        out += kLineEnd;
    }
    return out;
}

std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText,
                                  const LineShapeSettings& shape)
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
    out += kLineEnd;
    out += kSimulatedDataHeading;
    out += kLineEnd;
    out += kLineEnd;
    return out;
}

std::string calculatedDataLine(double field, double intensity)
{
    std::string line = formatFixed(field, 12, 6) + '\t' + formatFixed(intensity, 12, 8);
    line += kLineEnd;
    return line;
}

std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText, const Spectrum& spectrum,
                                   const LineShapeSettings& shape)
{
    std::string out = calculatedHeaderBlock(table, sigmaText, shape);
    out.reserve(out.size() + spectrum.x_real.size() * 27);
    for (std::size_t i = 0; i < spectrum.x_real.size(); ++i)
        out += calculatedDataLine(spectrum.x_real[i], spectrum.y_sum[i]);
    return out;
}

TableReadResult readTableText(std::string_view text)
{
    TableReadResult result;
    const std::vector<std::string> lines = splitLines(text);

    // A saved file: skip the observed file's line and the empty one after it, then the
    // record's heading and its empty line.
    std::size_t first = 0;
    if (!lines.empty() && startsWith(lines[0], kObservedFileLinePrefix))
        first = 2;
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
    if (savedFile) {
        if (last + 1 < lines.size() && startsWith(lines[last + 1], kSigmaLinePrefix)) {
            result.sigma = lines[last + 1].substr(kSigmaLinePrefix.size());
            if (auto error = readLineShapeLines(lines, last + 2, result.lineShape)) {
                result.error = std::move(error);
                return result;
            }
        }
    } else {
        for (std::size_t i = last; i < lines.size(); ++i)
            if (!lines[i].empty()) {
                result.error = "line " + std::to_string(i + 1) + ": an empty line may only end the table";
                return result;
            }
    }

    CouplingTable& table = result.table;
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
    return result;
}

}  // namespace velmora
