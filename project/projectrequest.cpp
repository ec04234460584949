/*
 * Converts between a project, whose settings are largely typed texts, and a calculation request,
 * whose settings are numbers. Reading parses each text and hands the species and the field range
 * to helpers of their own. Writing goes through putNumber, which replaces a text only when it no
 * longer reads as the request's value. In both directions the first species is split: its table
 * and width variation live on the project itself, while the other species keep theirs in their
 * list entries.
 */
#include "project/projectrequest.h"

#include "engine/numtext.h"
#include "observed/observedrange.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

double valueOf(const std::string& text)
{
    return parseReal(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// Keeps "off" apart from "unreadable": spaces alone give no value, "9.5" gives 9.5, and a text
// that is no number gives NaN, so a typing error is not taken for a setting left blank.
std::optional<double> blankOrValue(const std::string& text)
{
    if (trimmed(text).empty())
        return std::nullopt;
    return valueOf(text);
}

CouplingTable tableOf(const std::vector<TableRow>& rows)
{
    // Goes through a temporary project so that the rows of a later species become a table by the
    // same code as the first species' rows, with the default selection.
    Project holder;
    holder.rows = rows;
    return holder.table();
}

// Keeps `text` when it reads as `value`; otherwise the shortest text that reads back as it.
void putNumber(double value, std::string& text)
{
    // Values are compared, not texts: "1.0" stays as typed for the value 1, where the shortest
    // text would be "1"; for 2.5 it becomes "2.5".
    const std::optional<double> now = parseReal(text);
    if (now && *now == value)
        return;
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the result's error code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, result.ptr);
}

// A blank text stands for no value; a blank one already there is kept as it is.
void putBlankOrNumber(const std::optional<double>& value, std::string& text)
{
    if (value)
        putNumber(*value, text);
    else if (!trimmed(text).empty())
        text.clear();
}

// The index must lie below the size of the species list; it is not checked here.
SpeciesRequest speciesFromProject(const Project& project, std::size_t index)
{
    const ProjectSpecies& p = project.species.list[index];
    SpeciesRequest s;
    s.name = p.name;
    s.table = index == 0 ? project.table() : tableOf(p.rows);
    s.weight = valueOf(p.weight);
    s.shift = valueOf(p.shift);
    s.g = valueOf(p.g);
    s.sigma = blankOrValue(p.sigma);
    s.widthVariation = index == 0 ? project.model.lineShape.widthVariation : p.widthVariation;
    return s;
}

RangeRequest rangeFromProject(const Project& project)
{
    // Both the custom and the observed span are filled in whatever the mode is, so the request
    // carries them even while another mode is chosen.
    RangeRequest range;
    range.mode = project.fieldRange.mode;
    range.custom = FieldSpan{valueOf(project.fieldRange.from), valueOf(project.fieldRange.to)};
    ObservedSpectrum observed;
    observed.assign(project.observed.points);
    range.observed = observedFieldRange(observed, project.observed.overlay);
    return range;
}

void putSpecies(const CalcRequest& request, Project& project)
{
    std::vector<ProjectSpecies>& list = project.species.list;
    // Entries are matched by position. Resizing keeps the existing ones, and with them their typed
    // texts; an added entry starts from the ProjectSpecies defaults, so a weight of 100 keeps the
    // default text "100".
    list.resize(request.species.size());
    for (std::size_t i = 0; i < request.species.size(); ++i) {
        const SpeciesRequest& s = request.species[i];
        ProjectSpecies& p = list[i];
        p.name = s.name;
        putNumber(s.weight, p.weight);
        putNumber(s.shift, p.shift);
        putNumber(s.g, p.g);
        putBlankOrNumber(s.sigma, p.sigma);
        if (i == 0) {
            project.setTable(s.table);
            // Entry 0 is emptied because project comparison looks at every field: leftover rows
            // here would make two projects with the same settings unequal.
            p.rows.clear();
            project.model.lineShape.widthVariation = s.widthVariation;
            p.widthVariation = {};
        } else {
            p.rows.clear();
            // Starts at row 0, since the stored rows begin with the heading row.
            for (int r = 0; r < s.table.rowCount(); ++r)
                p.rows.push_back(s.table.row(r));
            p.widthVariation = s.widthVariation;
        }
    }
    // The list must hold a species before current is limited below; an empty one would make it -1.
    // With two species left, a current of 2 becomes 1.
    if (list.empty())
        list.emplace_back();
    if (project.species.current >= static_cast<int>(list.size()))
        project.species.current = static_cast<int>(list.size()) - 1;
}

}  // namespace

CalcRequest requestFromProject(const Project& project)
{
    CalcRequest request;
    // Drops whatever species a new request starts with, so that the request's species match the
    // project's one to one.
    request.species.clear();
    for (std::size_t i = 0; i < project.species.list.size(); ++i)
        request.species.push_back(speciesFromProject(project, i));
    request.sigma = valueOf(project.controls.sigma);
    request.sigmaText = project.controls.sigma;
    request.shape = project.model.lineShape.shape;
    request.gamma = project.model.lineShape.gamma;
    request.range = rangeFromProject(project);
    // The control counts tenths: 15 is a factor of 1.5.
    request.xScale = project.controls.xScale / 10.0;
    request.points = project.controls.points;
    request.broad = BroadRequest{project.controls.broadComponent, valueOf(project.controls.sigma2),
                                 valueOf(project.controls.yFactor)};
    request.frequency = blankOrValue(project.species.frequency);
    request.positions = project.species.positions;
    request.overlay = project.observed.overlay;
    request.harmonic = project.detection.harmonic;
    request.modAmp = project.detection.modAmp;
    request.phase = project.detection.phase;
    return request;
}

// The display choice, the points and the source path of the observed spectrum are not touched;
// only its overlay is written. X_Scale keeps its old value when the rounding yields none.
void putRequest(const CalcRequest& request, Project& project)
{
    putSpecies(request, project);
    ProjectControls& c = project.controls;
    // The request's own text goes in first and survives if it reads as sigma. Where the two
    // disagree, the number wins.
    c.sigma = request.sigmaText;
    putNumber(request.sigma, c.sigma);
    project.model.lineShape.shape = request.shape;
    project.model.lineShape.gamma = request.gamma;
    project.fieldRange.mode = request.range.mode;
    putNumber(request.range.custom.from, project.fieldRange.from);
    putNumber(request.range.custom.to, project.fieldRange.to);
    // X_Scale holds tenths of the factor.
    c.xScale = static_cast<int>(roundHalfEven(static_cast<long double>(request.xScale) * 10).value_or(c.xScale));
    c.points = request.points;
    c.broadComponent = request.broad.on;
    putNumber(request.broad.sigma, c.sigma2);
    putNumber(request.broad.factor, c.yFactor);
    putBlankOrNumber(request.frequency, project.species.frequency);
    project.species.positions = request.positions;
    project.observed.overlay = request.overlay;
    project.detection = request.detection();
}

}  // namespace velmora
