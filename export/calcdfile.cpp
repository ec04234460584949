#include "export/calcdfile.h"

#include "engine/numtext.h"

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

bool startsWith(const std::string& line, std::string_view prefix) { return line.rfind(prefix, 0) == 0; }

} // namespace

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

std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText)
{
    std::string out(kRecordHeading);
    out += kLineEnd;
    out += kLineEnd;
    out += couplingTableLines(table);
    out += kLineEnd;
    out += kSigmaLinePrefix;
    out += sigmaText;
    out += kLineEnd;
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

std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText,
                                   const Spectrum& spectrum)
{
    std::string out = calculatedHeaderBlock(table, sigmaText);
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
        if (last + 1 < lines.size() && startsWith(lines[last + 1], kSigmaLinePrefix))
            result.sigma = lines[last + 1].substr(kSigmaLinePrefix.size());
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
        std::vector<std::string> cells = tabSeparatedCells(lines[i]);
        if (cells.size() != static_cast<std::size_t>(kColumns)) {
            result.error = "line " + std::to_string(i + 1) + " holds " + std::to_string(cells.size()) +
                           " cells; every table line holds six cells separated by tabs";
            return result;
        }
        for (int c = 0; c < kColumns; ++c)
            table.setCell(c, static_cast<int>(i - first), std::move(cells[static_cast<std::size_t>(c)]));
    }
    return result;
}

} // namespace velmora
