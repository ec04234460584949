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
#include <memory>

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
// Lines summed through a tabulated line or a grid are true to about 1e-9 of the terms that meet
// at a point; ten times that is what the approximation leaves.
constexpr long double kTabulatedShare = 1e-8L;
// The classic sum of Gaussian lines, every line at every point within its reach, evaluates
// dif_gau at most this often; beyond it the lines of a model beyond the classic one are summed
// as every other shape is.
constexpr long double kMaxClassicWork = 3e8L;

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
    double sigma = 0;                    // the Gaussian width: the group's own or the common one
    LineShapeSettings shape;             // the common shape and gamma, the group's width variation
    bool classic = false;                // Gaussian first derivatives: summed by dif_gau as always, within its limit
    bool binned = false;                 // classic, summed on the fine grid
    std::unique_ptr<LineSummer> summer;  // every other sum: the tabulated lines, kept for the floor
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
        if (readSpecies() && resolveRange() && checkLineShapes() && checkLattice() && checkWork() && buildSticks() &&
            !sticksOnly)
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
    bool checkWork();
    // One species of Gaussian lines detected as always: summed as it always was, every line by
    // dif_gau, however long that takes, so that its numbers stay what they always were.
    bool classicModel() const
    {
        return request.singleClassicSpecies() && request.shape == LineShape::Gaussian && request.detection().plain();
    }
    long double lineBound(std::size_t index) const;
    long double shapeWork(long double lines) const;
    bool buildSticks();
    bool buildSpecies(SpeciesWork& s, std::size_t index, std::vector<std::string>& unknownLabels);
    void groupSpecies();
    std::vector<Group> groupsOf(std::vector<WidthGroup> widthGroups) const;
    WidthVariation widthVariationOf(std::size_t index) const
    {
        return species[index].followedRow > 0 ? request.species[index].widthVariation : WidthVariation{};
    }
    bool shapeSpectrum();
    bool addClassic(Group& group, const OutputGrid& grid, Spectrum& sp) const;
    void addGroup(Group& group, const OutputGrid& grid, Spectrum& sp) const;
    void addBroad(const OutputGrid& grid, Spectrum& sp);
    long double noiseFloor(const Spectrum& sp, std::size_t at) const;
    void addComponents(std::vector<std::vector<double>> parts);

    const CalcRequest& request;
    const std::atomic<bool>* cancel;
    CalcResult result;
    std::vector<SpeciesWork> species;
    // The groups summed, per species when there are several (so that each species' part is
    // its own sum), else one list.
    std::vector<std::vector<Group>> parts;
    std::unique_ptr<LineKernel> broad;  // the broad component when it is detected otherwise than classically
    FieldSpan span;                     // the output grid
    long double customHalf = 0;         // a custom or observed range: the whole gauss it reaches
    long double latticeHalf = 0;        // the lattice the lines are summed on, -latticeHalf .. latticeHalf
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
    if (auto refusal = detectionRefusal(request))
        return stop(StopReason::InvalidInput, std::move(*refusal));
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

// An upper bound of the lines of species `index`, before they are built.
long double Pipeline::lineBound(std::size_t index) const
{
    const SpeciesWork& s = species[index];
    if (request.positions == LinePositions::FirstOrder) {
        const long double half = std::max(static_cast<long double>(s.halfWidth), customHalf);
        return splitLineBound(s.cells, roundHalfEven(2 * half * 200).value_or(0), s.followedRow);
    }
    const ExactRowsRead rows = exactRows(s.cells);
    return rows.error ? 1 : exactLineBound(rows.rows);
}

// The evaluations the line shapes need for `lines` lines over the lattice and the output grid,
// with the narrowest widths and the most width groups of any species.
long double Pipeline::shapeWork(long double lines) const
{
    double sigma = request.sigma, gamma = request.gamma;
    long double groups = 0;
    for (std::size_t i = 0; i < species.size(); ++i) {
        const SpeciesRequest& s = request.species[i];
        sigma = std::min(sigma, s.sigma.value_or(request.sigma));
        if (request.shape == LineShape::Gaussian)
            continue;
        LineShapeSettings shape = request.lineShapeOf(i);
        shape.widthVariation = widthVariationOf(i);
        gamma = std::min(gamma, narrowestGamma(shape, species[i].cells));
        long double projections = 0;
        for (double limit : projectionLimits(species[i].cells, species[i].followedRow))
            projections += 2 * static_cast<long double>(limit) + 1;
        groups += std::max(projections, 1.0L);
    }
    BinnedExtent extent;
    extent.lines = static_cast<std::size_t>(std::min(lines, 1e15L));
    extent.lineLow = static_cast<double>(-latticeHalf);
    extent.lineHigh = static_cast<double>(latticeHalf);
    extent.points = static_cast<std::size_t>(request.points) + 1;
    extent.x0 = span.from;
    extent.x1 = span.to;
    const auto widths = static_cast<std::size_t>(std::min(std::max(groups, 1.0L), 1e6L));
    return lineSumCost(extent, request.shape, sigma, std::max(gamma, kMinWidth), widths, request.detection());
}

// The work is estimated before any line is built, and refused beyond the limits.
bool Pipeline::checkWork()
{
    long double lines = 0;
    for (std::size_t i = 0; i < species.size(); ++i)
        if (request.species[i].weight > 0)
            lines += lineBound(i);
    if (species.size() > 1 && lines > kMaxTotalLines)
        return stop(StopReason::TooMuchWork, "The calculation is too large: the " + std::to_string(species.size()) +
                                                 " species together may give " + formatGeneral(std::round(lines)) +
                                                 " lines, more than the " + formatGeneral(kMaxTotalLines) +
                                                 " a calculation may hold. Fewer species or nuclei need fewer.");
    if (gridRefusal(request) || classicModel())
        return true;  // a bad grid is refused with its own message when the grid is made
    const long double work = shapeWork(lines);
    if (!(work <= kMaxShapeWork))
        return stop(StopReason::TooMuchWork,
                    "The calculation is too large: its line shapes need about " +
                        formatGeneral(std::round(std::min(work, 1e300L))) + " evaluations, more than the " +
                        formatGeneral(kMaxShapeWork) +
                        " a calculation may take. Wider lines, fewer lines, a narrower field range or a smaller "
                        "modulation amplitude need fewer.");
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

// The groups of one sum, each with its Gaussian width and line shape.
std::vector<Group> Pipeline::groupsOf(std::vector<WidthGroup> widthGroups) const
{
    std::vector<Group> groups;
    for (WidthGroup& g : widthGroups) {
        LineShapeSettings shape = request.lineShapeOf(0);
        shape.widthVariation = g.variation;
        const double sigma = g.sigma.value_or(request.sigma);
        const bool classic = shape.shape == LineShape::Gaussian && request.detection().plain();
        groups.push_back({std::move(g), sigma, shape, classic, false, nullptr});
    }
    return groups;
}

// The species' lines grouped by width (groupByWidth): one list with one species, one list per
// species (its share of the weights kept) with several; and all of them merged by field: the
// stick list, with each species' own.
void Pipeline::groupSpecies()
{
    if (species.size() == 1) {
        const SpeciesRequest& s = request.species[0];
        parts.push_back(
            groupsOf(groupByWidth({{&species[0].lines, s.weight, species[0].shift, s.sigma, widthVariationOf(0)}})));
    } else {
        long double weights = 0;
        for (const SpeciesRequest& s : request.species)
            weights += s.weight;
        const std::vector<ProjectedLine> none;
        for (std::size_t i = 0; i < species.size(); ++i) {
            const SpeciesRequest& s = request.species[i];
            // Alone with its weight and a weightless partner, its lines keep their share of the sum.
            parts.push_back(
                groupsOf(groupByWidth({{&species[i].lines, s.weight, species[i].shift, s.sigma, widthVariationOf(i)},
                                       {&none, weights - s.weight, 0, std::nullopt, {}}})));
        }
    }
    result.sticks.gaussMin = static_cast<double>(-latticeHalf);
    result.sticks.n = roundHalfEven(2 * latticeHalf * 200).value_or(0);
    if (parts.size() == 1 && parts[0].size() == 1) {
        result.sticks.lines = mergedByField(parts[0][0].lines.lines);
    } else {
        std::vector<ProjectedLine> all;
        for (const std::vector<Group>& groups : parts)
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

// Gaussian first derivatives as the one-table command always summed them: on the lattice (and
// few lines off it) every line by dif_gau, many lines off it through the fine grid. False, with
// nothing added, when the lines would take more evaluations than kMaxClassicWork.
bool Pipeline::addClassic(Group& group, const OutputGrid& grid, Spectrum& sp) const
{
    StickSpectrum sticks;
    sticks.lines = stickLines(group.lines.lines);
    const double reach = zeroDistance(group.sigma);
    long double work = 0;
    for (const StickLine& line : sticks.lines) {
        const auto [first, last] = grid.window(line.field, reach);
        work += static_cast<long double>(last - first + 1);
    }
    if (work > kMaxClassicWork && !classicModel())
        return false;
    group.binned = sticks.lines.size() >= kBinnedLines && !onLattice(sticks.lines) &&
                   addLinesOnFineGrid(sticks.lines, group.sigma, grid, sp);
    if (!group.binned)
        addLines(sticks, group.sigma, grid, sp);
    return true;
}

// One group's lines at the points of `sp`: classic Gaussian first derivatives as always, every
// other shape and detection (and Gaussian lines beyond the classic sum's limit) by the line sum.
void Pipeline::addGroup(Group& group, const OutputGrid& grid, Spectrum& sp) const
{
    if (group.classic && addClassic(group, grid, sp))
        return;
    group.classic = false;
    group.summer = std::make_unique<LineSummer>(group.sigma, group.shape, request.detection(),
                                                2 * static_cast<double>(latticeHalf) + 1);
    ProjectedSticks sticks;
    sticks.gaussMin = static_cast<double>(-latticeHalf);
    sticks.n = roundHalfEven(2 * latticeHalf * 200).value_or(0);
    sticks.lines.swap(group.lines.lines);
    const std::vector<double> y = group.summer->sum(sticks, sp.x_real);
    group.lines.lines.swap(sticks.lines);
    for (std::size_t i = 0; i < y.size() && i < sp.y_sum.size(); ++i)
        sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(y[i]));
}

// The broad component: classic, or detected as the lines are (harmonic, modulation, phase).
void Pipeline::addBroad(const OutputGrid& grid, Spectrum& sp)
{
    const Detection detection = request.detection();
    if (detection.plain()) {
        addBroadComponent(request.broad.sigma, request.broad.factor, grid, sp);
        return;
    }
    const double reach = std::max(std::fabs(sp.dxmin), std::fabs(sp.dxmax)) + 1;
    broad = std::make_unique<LineKernel>(LineShape::Gaussian, request.broad.sigma, 0.0, detection, reach);
    for (std::size_t i = 0; i < sp.y_sum.size(); ++i)
        sp.y_sum[i] =
            static_cast<double>(sp.y_sum[i] + static_cast<long double>(request.broad.factor) * (*broad)(sp.x_real[i]));
}

// What rounding and approximation can leave at point `at`: a share of the terms that met there
// (their absolute values added), and of every line's peak for the sums on the fine grid.
long double Pipeline::noiseFloor(const Spectrum& sp, std::size_t at) const
{
    const double x = sp.x_real[at];
    long double terms = 0, approximation = 0;
    for (const std::vector<Group>& groups : parts)
        for (const Group& g : groups) {
            if (g.summer) {
                const long double magnitude = g.summer->magnitude(g.lines.lines, x);
                terms += magnitude;
                approximation += kTabulatedShare * magnitude;
                continue;
            }
            const double reach = zeroDistance(g.sigma);
            const std::vector<ProjectedLine>& lines = g.lines.lines;
            auto line = std::lower_bound(lines.begin(), lines.end(), x - reach,
                                         [](const ProjectedLine& l, double f) { return l.field < f; });
            for (; line != lines.end() && line->field <= x + reach; ++line)
                terms += std::fabs(static_cast<long double>(line->intensity) * dif_gau(g.sigma, x, line->field));
            if (g.binned) {
                long double intensities = 0;
                for (const ProjectedLine& l : g.lines.lines)
                    intensities += std::fabs(l.intensity);
                approximation += kFineGridShare * intensities * gaussianPeak(g.sigma);
            }
        }
    if (request.broad.on)
        terms += std::fabs(request.broad.factor * (broad ? (*broad)(x) : dif_gau(request.broad.sigma, x, 0)));
    return kRoundingShare * terms + approximation;
}

bool Pipeline::shapeSpectrum()
{
    if (auto refusal = gridRefusal(request))
        return stop(StopReason::InvalidInput, std::move(*refusal));
    OutputGrid grid;
    Spectrum sp = gridSpectrum(span.from, span.to, request.points, grid);
    // Several species: each species' part is its own sum, and the spectrum their sum.
    std::vector<std::vector<double>> own;
    for (std::vector<Group>& groups : parts) {
        Spectrum part = sp;
        part.y_sum.assign(sp.y_sum.size(), 0.0);
        for (Group& group : groups) {
            if (cancelled())
                return false;
            addGroup(group, grid, part);
        }
        for (std::size_t i = 0; i < sp.y_sum.size(); ++i)
            sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(part.y_sum[i]));
        own.push_back(std::move(part.y_sum));
    }
    // The broad component belongs to no species.
    if (request.broad.on)
        addBroad(grid, sp);
    if (cancelled())
        return false;
    const auto largest = std::max_element(sp.y_sum.begin(), sp.y_sum.end());
    if (!(*largest > 0))
        return stop(StopReason::NothingToNormalise, kNothingToNormaliseMessage);
    if (*largest <= noiseFloor(sp, static_cast<std::size_t>(largest - sp.y_sum.begin())))
        return stop(StopReason::OnlyRounding, kOnlyRoundingMessage);
    normalise(sp, result.scale);
    result.spectrum = std::move(sp);
    addComponents(std::move(own));
    return true;
}

// Each species alone, its share of the weights kept, scaled as the sum was. `parts`: each
// species' sum before the normalisation.
void Pipeline::addComponents(std::vector<std::vector<double>> own)
{
    const bool classic = species.size() == 1 && request.positions == LinePositions::FirstOrder && species[0].shift == 0;
    if (classic) {
        result.components = {result.spectrum};
        return;
    }
    for (std::vector<double>& y : own) {
        Spectrum c = result.spectrum;
        c.y_sum = std::move(y);
        for (double& v : c.y_sum)
            v = static_cast<double>(static_cast<long double>(v) * result.scale);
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
