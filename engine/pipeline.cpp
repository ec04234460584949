#include "engine/pipeline.h"

#include "engine/difgau.h"
#include "engine/exactsticks.h"
#include "engine/latticesticks.h"
#include "engine/linesum.h"
#include "engine/linesynthesis.h"
#include "engine/numtext.h"
#include "engine/tablecells.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr const char* kNothingToNormaliseMessage =
    "Nothing to normalise: the calculated spectrum has no value above zero "
    "(no line is left and no broad component is added).";
constexpr const char* kOnlyRoundingMessage =
    "Nothing to normalise: the calculated spectrum is zero but for rounding errors (no line shows at the points "
    "of the field range; another range, more points or wider lines may show them).";

// A largest value at most this share of the terms that made it (their absolute values added)
// is what their rounding leaves: the lines cancel there.
constexpr long double kRoundingShare = 1e-9L;
// Gaussian lines summed on the fine grid are true to 1e-12 of each line's peak; a largest value
// within ten times that, over all lines, is what the approximation leaves.
constexpr long double kFineGridShare = 1e-11L;

// What the calculation knows of one species as it goes.
struct SpeciesWork {
    TableCells cells;
    std::int64_t halfWidth = 1;        // its own automatic half-width, R + 1 (1 without a usable row)
    long double shift = 0;             // gauss from the first species' centre
    long double exactReach = 0;        // exact positions: the largest |line field|
    int followedRow = 0;               // the row whose projection sets the widths; 0: none
    std::vector<ProjectedLine> lines;  // about its own centre, intensities adding up to 100
};

// Lines broadened alike, and how their sum was formed.
struct Group {
    WidthGroup lines;
    double sigma = 0;         // the Gaussian width: the group's own or the common one
    LineShapeSettings shape;  // the common shape and gamma, the group's width variation
    bool binned = false;      // summed on the fine grid
};

bool onLattice(const std::vector<StickLine>& lines)
{
    return std::all_of(lines.begin(), lines.end(), [](const StickLine& l) {
        const double at = std::round(l.field * 200);
        return std::fabs(at / 200 - l.field) <= 1e-6;
    });
}

bool byField(const ProjectedLine& x, const ProjectedLine& y)
{
    return x.field < y.field;
}

// Lines in increasing field as stick lines, those of one field joined (intensities added in
// order, so by increasing m).
std::vector<StickLine> mergedByField(const std::vector<ProjectedLine>& lines)
{
    std::vector<StickLine> out;
    out.reserve(lines.size());
    for (const ProjectedLine& l : lines) {
        if (!out.empty() && out.back().field == l.field)
            out.back().intensity = static_cast<double>(static_cast<long double>(out.back().intensity) + l.intensity);
        else
            out.push_back({l.field, l.intensity});
    }
    return out;
}

std::vector<StickLine> stickLines(const std::vector<ProjectedLine>& lines)
{
    std::vector<StickLine> out;
    out.reserve(lines.size());
    for (const ProjectedLine& l : lines)
        out.push_back({l.field, l.intensity});
    return out;
}

// The largest value of a Gaussian line's first derivative, per unit intensity.
long double gaussianPeak(double sigma)
{
    return std::exp(-0.5L) / (std::sqrt(kLineShapeTwoPi) * sigma * sigma);
}

class Pipeline {
public:
    Pipeline(const CalcRequest& r, const std::atomic<bool>* c) : request(r), cancel(c) {}

    CalcResult run(bool sticksOnly)
    {
        if (readSpecies() && resolveRange() && checkLineShapes() && checkLattice() && buildSticks() && !sticksOnly)
            shapeSpectrum();
        return std::move(result);
    }

private:
    bool stop(StopReason reason, std::string message)
    {
        result.stop = reason;
        if (!message.empty())
            result.messages.push_back(std::move(message));
        return false;
    }
    bool cancelled()
    {
        if (!cancel || !cancel->load(std::memory_order_relaxed))
            return false;
        result.stop = StopReason::Cancelled;
        return true;
    }
    bool readSpecies();
    bool resolveRange();
    long double automaticHalfWidth() const;
    bool checkLineShapes();
    bool checkLattice();
    bool buildSticks();
    bool buildSpecies(SpeciesWork& s, std::size_t index, std::vector<std::string>& unknownLabels);
    void groupSpecies();
    WidthVariation widthVariationOf(std::size_t index) const
    {
        return species[index].followedRow > 0 ? request.species[index].widthVariation : WidthVariation{};
    }
    bool shapeSpectrum();
    void addGroup(Group& group, const OutputGrid& grid, Spectrum& sp) const;
    long double noiseFloor(const Spectrum& sp, std::size_t at) const;
    void addComponents(const OutputGrid& grid, std::vector<double> lines);

    const CalcRequest& request;
    const std::atomic<bool>* cancel;
    CalcResult result;
    std::vector<SpeciesWork> species;
    std::vector<Group> groups;
    FieldSpan span;               // the output grid
    long double customHalf = 0;   // a custom or observed range: the whole gauss it reaches
    long double latticeHalf = 0;  // the lattice the lines are summed on, -latticeHalf .. latticeHalf
};

// The species' values, then the range pass of every table in turn.
bool Pipeline::readSpecies()
{
    if (auto refusal = speciesRefusal(request))
        return stop(StopReason::InvalidInput, std::move(*refusal));
    if (request.frequency)
        result.centreField = centreField(request.species.front().g, *request.frequency);
    const std::vector<long double> shifts = speciesShifts(request);
    for (std::size_t i = 0; i < request.species.size(); ++i) {
        SpeciesWork s;
        s.cells = readTableCells(request.species[i].table);
        s.shift = shifts[i];
        const WidthVariation& variation = request.species[i].widthVariation;
        s.followedRow = request.shape != LineShape::Gaussian && variation.row > 0 ? variation.row : 0;
        const TableReach reach = tableReach(s.cells);
        result.usableRows += reach.usable;
        if (reach.error)
            return stop(StopReason::InvalidInput, *reach.error);
        if (reach.usable > 0) {
            if (auto refusal = xScaleRefusal(request.xScale))
                return stop(StopReason::InvalidInput, std::move(*refusal));
            const long double half = static_cast<long double>(reach.value) * request.xScale;
            const auto R = roundHalfEven(half);
            if (!R || *R < 0 || *R > 1'000'000'000'000'000)
                return stop(StopReason::RangeTooWide, "The field range cannot be set: the couplings give a "
                                                      "half-width of " +
                                                          formatGeneral(half) + " G.");
            s.halfWidth = *R + 1;
        }
        species.push_back(std::move(s));
        if (cancelled())
            return false;
    }
    if (result.usableRows == 0)
        return stop(StopReason::NoCoupling, kNoCouplingMessage);
    return true;
}

// The symmetric automatic range covering every species and its exact lines (combinedHalfWidth).
long double Pipeline::automaticHalfWidth() const
{
    std::vector<SpeciesReach> reaches;
    for (const SpeciesWork& s : species)
        reaches.push_back({s.halfWidth, s.shift, s.exactReach});
    return static_cast<long double>(combinedHalfWidth(reaches));
}

bool Pipeline::resolveRange()
{
    const RangeRequest& range = request.range;
    if (auto refusal = rangeRefusal(range)) {
        const FieldSpan asked = range.mode == FieldRangeMode::Custom ? range.custom : range.observed.value_or(span);
        const bool beyond = std::max(std::fabs(asked.from), std::fabs(asked.to)) > kMaxHalfRange;
        return stop(beyond ? StopReason::RangeTooWide : StopReason::InvalidInput, std::move(*refusal));
    }
    if (range.mode == FieldRangeMode::Automatic) {
        const auto half = static_cast<double>(automaticHalfWidth());
        span = {-half, half};
    } else {
        const FieldSpan asked = range.mode == FieldRangeMode::Custom ? range.custom : *range.observed;
        // The grid runs between the values the range boxes show.
        span = {shownValue(asked.from), shownValue(asked.to)};
        customHalf = std::ceil(std::max(std::fabs(asked.from), std::fabs(asked.to)));
    }
    result.range = span;
    return true;
}

bool Pipeline::checkLineShapes()
{
    if (auto refusal = lineShapeRefusal(request))
        return stop(StopReason::LineShapeRefused, std::move(*refusal));
    for (std::size_t i = 0; i < species.size(); ++i) {
        if (species[i].followedRow == 0)
            continue;
        if (auto refusal = lineShapeError(request.lineShapeOf(i), species[i].cells)) {
            const std::string which = species.size() > 1 ? "Species " + std::to_string(i + 1) + ": " : "";
            return stop(StopReason::LineShapeRefused, which + *refusal);
        }
    }
    return true;
}

// One lattice holds every output point and every line: refused before anything is allocated.
bool Pipeline::checkLattice()
{
    latticeHalf = std::max(automaticHalfWidth(), customHalf);
    if (latticeHalf > kMaxHalfRange)
        return stop(StopReason::RangeTooWide,
                    rangeTooWideMessage(formatGeneral(-latticeHalf), formatGeneral(latticeHalf)));
    return true;
}

bool Pipeline::buildSpecies(SpeciesWork& s, std::size_t index, std::vector<std::string>& unknownLabels)
{
    if (request.positions == LinePositions::FirstOrder) {
        const auto half = static_cast<double>(std::max(static_cast<long double>(s.halfWidth), customHalf));
        LatticeSticks lattice = latticeSticks(s.cells, -half, half, s.followedRow, cancel);
        result.messages.insert(result.messages.end(), lattice.messages.begin(), lattice.messages.end());
        result.peakNotFound += lattice.peakNotFound;
        if (lattice.cancelled)
            return !cancelled();
        if (lattice.error)
            return stop(lattice.refused ? StopReason::RangeTooWide : StopReason::InvalidInput, *lattice.error);
        s.lines = std::move(lattice.sticks.lines);
        return true;
    }
    const ExactRowsRead rows = exactRows(s.cells);
    if (rows.error)
        return stop(StopReason::InvalidInput, *rows.error);
    for (const std::string& label : rows.unknownLabels)
        if (std::find(unknownLabels.begin(), unknownLabels.end(), label) == unknownLabels.end())
            unknownLabels.push_back(label);
    ExactProjectedSticks exact =
        exactProjectedSticks(rows.rows, request.species[index].g, *request.frequency, s.followedRow, cancel);
    if (exact.cancelled)
        return !cancelled();
    if (exact.error)
        return stop(StopReason::InvalidInput, *exact.error);
    // In the units of the lattice spectrum, whose lines add up to 100.
    for (ProjectedLine& line : exact.lines) {
        line.intensity = static_cast<double>(static_cast<long double>(line.intensity) * 100);
        s.exactReach = std::max<long double>(s.exactReach, std::fabs(line.field));
    }
    s.lines = std::move(exact.lines);
    return true;
}

bool Pipeline::buildSticks()
{
    std::vector<std::string> unknownLabels;
    for (std::size_t i = 0; i < species.size(); ++i)
        if (!buildSpecies(species[i], i, unknownLabels) || cancelled())
            return false;
    if (!unknownLabels.empty())
        result.messages.push_back(unknownIsotopeNote(unknownLabels));
    if (request.positions == LinePositions::Exact) {
        // Exact lines may reach beyond first order: the range and the lattice widen to hold them.
        if (!resolveRange() || !checkLattice())
            return false;
    }
    groupSpecies();
    return true;
}

// The species' lines grouped by width (groupByWidth), and all of them merged by field: the
// stick list, with each species' own.
void Pipeline::groupSpecies()
{
    std::vector<SpeciesLines> lines;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const SpeciesRequest& s = request.species[i];
        lines.push_back({&species[i].lines, s.weight, species[i].shift, s.sigma, widthVariationOf(i)});
    }
    for (WidthGroup& g : groupByWidth(lines)) {
        LineShapeSettings shape = request.lineShapeOf(0);
        shape.widthVariation = g.variation;
        const double sigma = g.sigma.value_or(request.sigma);
        groups.push_back({std::move(g), sigma, shape, false});
    }
    result.sticks.gaussMin = static_cast<double>(-latticeHalf);
    result.sticks.n = roundHalfEven(2 * latticeHalf * 200).value_or(0);
    if (groups.size() == 1) {
        result.sticks.lines = mergedByField(groups.front().lines.lines);
    } else {
        std::vector<ProjectedLine> all;
        for (const Group& g : groups)
            all.insert(all.end(), g.lines.lines.begin(), g.lines.lines.end());
        std::stable_sort(all.begin(), all.end(), byField);
        result.sticks.lines = mergedByField(all);
    }
    // Each species' lines are in increasing field already, on the lattice and at exact fields.
    for (std::size_t i = 0; i < species.size(); ++i) {
        const SpeciesRequest& s = request.species[i];
        result.species.push_back({mergedByField(species[i].lines), s.weight, species[i].shift, s.sigma});
    }
}

// Gaussian lines on the lattice as the one-table command always summed them; many lines off it
// through the fine grid; the other shapes by the line sum of their shape on the common lattice.
void Pipeline::addGroup(Group& group, const OutputGrid& grid, Spectrum& sp) const
{
    if (group.shape.shape == LineShape::Gaussian) {
        StickSpectrum sticks;
        sticks.lines = stickLines(group.lines.lines);
        group.binned = sticks.lines.size() >= kBinnedLines && !onLattice(sticks.lines) &&
                       addLinesOnFineGrid(sticks.lines, group.sigma, grid, sp);
        if (!group.binned)
            addLines(sticks, group.sigma, grid, sp);
        return;
    }
    ProjectedSticks sticks;
    sticks.gaussMin = static_cast<double>(-latticeHalf);
    sticks.n = roundHalfEven(2 * latticeHalf * 200).value_or(0);
    sticks.lines = group.lines.lines;
    const std::vector<double> y = lineDerivativeSum(sticks, sp.x_real, group.sigma, group.shape);
    for (std::size_t i = 0; i < y.size() && i < sp.y_sum.size(); ++i)
        sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(y[i]));
}

// What rounding and approximation can leave at point `at`: a share of the terms that met there
// (their absolute values added; a Voigt line's taken as its Lorentzian part's), and of every
// line's peak for the sums on the fine grid.
long double Pipeline::noiseFloor(const Spectrum& sp, std::size_t at) const
{
    const double x = sp.x_real[at];
    long double terms = 0, approximation = 0;
    for (const Group& g : groups) {
        if (g.shape.shape == LineShape::Gaussian) {
            const double reach = zeroDistance(g.sigma);
            const std::vector<ProjectedLine>& lines = g.lines.lines;
            auto line = std::lower_bound(lines.begin(), lines.end(), x - reach,
                                         [](const ProjectedLine& l, double f) { return l.field < f; });
            for (; line != lines.end() && line->field <= x + reach; ++line)
                terms += std::fabs(static_cast<long double>(line->intensity) * dif_gau(g.sigma, x, line->field));
        } else {
            for (const ProjectedLine& line : g.lines.lines)
                terms += std::fabs(line.intensity * lorentzianDerivative(lineGamma(g.shape, line.m), x - line.field));
        }
        if (g.binned) {
            long double intensities = 0;
            for (const ProjectedLine& line : g.lines.lines)
                intensities += std::fabs(line.intensity);
            approximation += kFineGridShare * intensities * gaussianPeak(g.sigma);
        }
    }
    if (request.broad.on)
        terms += std::fabs(request.broad.factor * dif_gau(request.broad.sigma, x, 0));
    return kRoundingShare * terms + approximation;
}

bool Pipeline::shapeSpectrum()
{
    if (auto refusal = gridRefusal(request))
        return stop(StopReason::InvalidInput, std::move(*refusal));
    OutputGrid grid;
    Spectrum sp = gridSpectrum(span.from, span.to, request.points, grid);
    for (Group& group : groups) {
        if (cancelled())
            return false;
        addGroup(group, grid, sp);
    }
    // One species is the sum before the broad component, which belongs to no species.
    std::vector<double> lines;
    if (species.size() == 1)
        lines = sp.y_sum;
    if (request.broad.on)
        addBroadComponent(request.broad.sigma, request.broad.factor, grid, sp);
    if (cancelled())
        return false;
    const auto largest = std::max_element(sp.y_sum.begin(), sp.y_sum.end());
    if (!(*largest > 0))
        return stop(StopReason::NothingToNormalise, kNothingToNormaliseMessage);
    if (*largest <= noiseFloor(sp, static_cast<std::size_t>(largest - sp.y_sum.begin())))
        return stop(StopReason::OnlyRounding, kOnlyRoundingMessage);
    normalise(sp, result.scale);
    result.spectrum = std::move(sp);
    addComponents(grid, std::move(lines));
    return true;
}

// Each species alone, its share of the weights kept, scaled as the sum was. `lines`: with one
// species, the sum of its lines.
void Pipeline::addComponents(const OutputGrid& grid, std::vector<double> lines)
{
    const bool own = species.size() == 1 && request.positions == LinePositions::FirstOrder && species[0].shift == 0;
    if (own) {
        result.components = {result.spectrum};
        return;
    }
    if (species.size() == 1) {
        Spectrum c = result.spectrum;
        c.y_sum = std::move(lines);
        for (double& y : c.y_sum)
            y = static_cast<double>(static_cast<long double>(y) * result.scale);
        result.components = {std::move(c)};
        return;
    }
    long double weights = 0;
    for (const SpeciesRequest& s : request.species)
        weights += s.weight;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const SpeciesRequest& s = request.species[i];
        Spectrum c = result.spectrum;
        c.y_sum.assign(c.x_real.size(), 0.0);
        // Alone with its weight and a weightless partner, its lines keep their share of the sum.
        const std::vector<ProjectedLine> none;
        const std::vector<SpeciesLines> alone = {
            {&species[i].lines, s.weight, species[i].shift, s.sigma, widthVariationOf(i)},
            {&none, weights - s.weight, 0, std::nullopt, {}}};
        for (WidthGroup& g : groupByWidth(alone)) {
            if (g.lines.empty())
                continue;
            LineShapeSettings shape = request.lineShapeOf(0);
            shape.widthVariation = g.variation;
            const double sigma = g.sigma.value_or(request.sigma);
            Group group{std::move(g), sigma, shape, false};
            addGroup(group, grid, c);
        }
        for (double& y : c.y_sum)
            y = static_cast<double>(static_cast<long double>(y) * result.scale);
        result.components.push_back(std::move(c));
    }
}

}  // namespace

CalcResult calculate(const CalcRequest& request, const std::atomic<bool>* cancel)
{
    return Pipeline(request, cancel).run(false);
}

CalcResult calculateSticks(const CalcRequest& request, const std::atomic<bool>* cancel)
{
    return Pipeline(request, cancel).run(true);
}

}  // namespace velmora
