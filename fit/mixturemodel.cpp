/*
 * Computes the spectrum of a mixture of species on a uniform grid, with one derivative column per
 * slot, scaled so that the highest point is 100. evaluate() first has addSpecies() sum each
 * species without its share, then adds the weighted species and the broad component, then fills in
 * the slopes not yet written, and normalises last. Coupling and position slopes are written while
 * the lines are summed, whereas width and modulation slopes come from summing again at shifted
 * values. These steps share a Work record, and the differences rely on sums that are not yet
 * normalised.
 */
#include "fit/mixturemodel.h"

#include "engine/difgau.h"
#include "engine/linekernel.h"
#include "engine/resonance.h"
#include "fit/linesums.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace velmora {

namespace {

// Steps of the width slopes, as shares of the line width (of its square for sigma^2).
constexpr double kWidthStep = 1e-4;
constexpr double kLeastWidth = 1e-3;  // gauss: the scale of a step when every width is 0
// Step of the slope in the modulation amplitude, as a share of the amplitude or the widest line:
// the kernel's tabulation (1e-8 of the peak) would swamp a smaller one.
constexpr double kModAmpStep = 1e-3;
// Step of the broad component's slope in its field, as a share of its width.
constexpr double kBroadSlopeStep = 1e-3;

const double kRootTwoPi = std::sqrt(static_cast<double>(kLineShapeTwoPi));

// Slopes taken by differences of the lines (a Gaussian sigma has its closed form for the plain
// first derivative only).
bool isWidthSlot(const ModelSlot& s, const MixtureState& state)
{
    // Must stay the exact complement of the sigmaColumn test in addSpecies(). A sigma slot
    // accepted by both would be counted twice, and one accepted by neither would keep a zero
    // column.
    switch (s.kind) {
    case SlotKind::Sigma:
        return state.shape != LineShape::Gaussian || !state.detection.plain();
    case SlotKind::SigmaSquared:
    case SlotKind::Gamma:
    case SlotKind::WidthB:
    case SlotKind::WidthC:
        return true;
    // These slopes are filled elsewhere: couplings and positions in addSpecies(), shares in
    // evaluate(), modulation amplitude and phase in detectionSlopes().
    case SlotKind::Coupling:
    case SlotKind::Position:
    case SlotKind::Share:
    case SlotKind::ModAmp:
    case SlotKind::Phase:
        break;
    }
    return false;
}

// First derivative of the broad Gaussian at u, and its slope in u.
double broadShape(const BroadComponent& broad, double u)
{
    const double s = broad.sigma;
    return -u * std::exp(-u * u / (2 * s * s)) / (kRootTwoPi * s * s * s);
}
// The derivative of broadShape() in u, so the two must change together.
double broadSlope(const BroadComponent& broad, double u)
{
    const double s = broad.sigma;
    return -std::exp(-u * u / (2 * s * s)) * (1 - u * u / (s * s)) / (kRootTwoPi * s * s * s);
}

// The first largest value becomes 100, as in Calculate, and the derivatives (a column per value)
// follow.
bool normalise(ModelSpectrum& out)
{
    const std::size_t points = out.value.size();
    const auto params = static_cast<std::size_t>(out.parameterCount);
    std::size_t top = 0;
    for (std::size_t i = 1; i < points; ++i)
        if (out.value[i] > out.value[top])
            top = i;
    const double peak = out.value[top];
    // A spectrum without a positive, finite maximum cannot be scaled, and evaluate() then fails.
    if (!(peak > 0.0) || !std::isfinite(peak))
        return false;
    // The derivatives go first, because the quotient rule needs the values before they are scaled.
    for (std::size_t p = 0; p < params; ++p) {
        double* d = &out.derivative[p * points];
        // Copied before the loop, which overwrites d[top] on the way.
        const double atTop = d[top];
        // The peak moves with the parameter as well. With a peak of 4 whose slope is 2, a point of
        // value 2 and slope 3 gets 100 * (3 - 0.5 * 2) / 4 = 50. At the peak itself the result is
        // 0.
        for (std::size_t i = 0; i < points; ++i)
            d[i] = 100.0 * (d[i] - out.value[i] / peak * atTop) / peak;
    }
    for (double& v : out.value)
        v = v * 100.0 / peak;
    // Sets the top exactly, whatever the rounding in the scaling.
    out.value[top] = 100.0;
    return true;
}

}  // namespace

// Scratch data for one pass over the species. The components stay without their share because
// evaluate() uses them directly as the share slopes and widthSlopes() uses them as the unshifted
// sum.
struct MixtureModel::Work {
    const FieldGrid* grid = nullptr;
    std::vector<std::vector<double>> components;  // per species, before its share
    std::vector<double>* derivative = nullptr;    // null: values only; a column of the grid's points per slot
    const std::atomic<bool>* cancel = nullptr;
};

MixtureModel::MixtureModel(MixtureSetup setup, std::vector<int> sigmaGroups)
    : setup_(std::move(setup)), sigmaGroups_(std::move(sigmaGroups))
{
}

std::size_t MixtureModel::lineCount() const
{
    std::size_t lines = 0;
    for (const SpeciesPattern& s : setup_.species)
        lines += s.lineCount();
    return lines;
}

// With a frequency the position is a g-value and the centre follows from the resonance; without
// one the position is already a field shift.
double MixtureModel::centreOf(const SpeciesState& species) const
{
    if (setup_.frequency)
        return static_cast<double>(centreField(species.position, *setup_.frequency));
    return species.position;
}

// How far the outermost line can lie from the centre to first order: each row adds its largest |m|
// times its coupling. Couplings 10 and 4 with largest |m| 1 and 1.5 give 16.
double MixtureModel::extentOf(std::size_t k, const SpeciesState& species) const
{
    double extent = 0;
    const std::vector<ModelRow>& rows = setup_.species[k].rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        double most = 0;
        for (const RowState& s : rows[r].states)
            most = std::max(most, std::abs(s.m));
        extent += most * std::abs(species.couplings[r]);
    }
    return extent;
}

bool MixtureModel::addSpecies(std::size_t k, const MixtureState& state, const std::vector<ModelSlot>& slots,
                              Work& work) const
{
    const SpeciesPattern& lines = setup_.species[k];
    const SpeciesState& sp = state.species[k];
    // The slots that move this species' lines: a row's coupling, or its position (-1).
    std::vector<std::size_t> columns;
    // Runs parallel to columns: moved[j] tells what moves the lines for column columns[j].
    std::vector<int> moved;
    std::optional<std::size_t> sigmaColumn;
    // Without a derivative array the loop does not run, so no slopes are worked out. plainSum()
    // and the shifted sums of widthSlopes() use this.
    for (std::size_t p = 0; p < slots.size() && work.derivative; ++p) {
        const ModelSlot& s = slots[p];
        if ((s.kind == SlotKind::Coupling || s.kind == SlotKind::Position) && s.species == static_cast<int>(k)) {
            columns.push_back(p);
            moved.push_back(s.kind == SlotKind::Coupling ? s.row : -1);
        }
        if (s.kind == SlotKind::Sigma && state.shape == LineShape::Gaussian && state.detection.plain() &&
            s.species == sigmaGroups_[k])
            sigmaColumn = p;
    }
    const double g = setup_.frequency ? sp.position : 0;
    std::vector<RowOffsets> offsets;
    if (!lines.offsets(sp.couplings, setup_.positions, g, setup_.frequency.value_or(0), !columns.empty(), offsets))
        return false;
    const double centre = centreOf(sp);
    // The centre field goes as 1 / g, so its slope is -field / g: 3400 G at g = 2 moves by -1700 G
    // per unit of g.
    const double centreSlope = setup_.frequency ? -centre / sp.position : 1.0;  // dB0/dg, or 1 for a shift
    const bool exact = setup_.positions == LinePositions::Exact;
    const std::size_t n = lines.lineCount(), rows = lines.rowCount(), q = columns.size();
    std::vector<double> fields(n), slopes(n * q);
    // A line's field is the centre plus one offset per row, picked by the state that row has in
    // this line.
    for (std::size_t l = 0; l < n; ++l) {
        double f = centre, byG = centreSlope;
        for (std::size_t r = 0; r < rows; ++r) {
            const auto st = static_cast<std::size_t>(lines.stateOf(l, r));
            f += offsets[r].offset[st];
            // The offsets contribute to the g slope for exact positions only; otherwise just the
            // centre does.
            if (exact && q > 0)
                byG += offsets[r].byG[st];
        }
        fields[l] = f;
        for (std::size_t j = 0; j < q; ++j) {
            const int r = moved[j];
            // A coupling moves the line through its own row's offset alone, so one table entry is
            // the whole slope.
            slopes[l * q + j] =
                r < 0 ? byG
                      : offsets[static_cast<std::size_t>(r)]
                            .byCoupling[static_cast<std::size_t>(lines.stateOf(l, static_cast<std::size_t>(r)))];
        }
    }
    // Lines of one Lorentzian width share a kernel.
    std::map<double, std::vector<std::size_t>> byWidth;
    for (std::size_t l = 0; l < n; ++l) {
        const double m = lines.followedM(l);
        // The width depends on m: gamma 1, B 0.1 and C 0.02 give 0.92 at m = -1 and 1.12 at m = 1.
        // Gaussian lines have no such width and go under one key, hence one batch.
        byWidth[state.shape == LineShape::Gaussian ? 0.0 : state.gamma + sp.B * m + sp.C * m * m].push_back(l);
    }
    GridSums sums;
    sums.value = &work.components[k];
    sums.derivative = work.derivative;
    sums.columns = &columns;
    // Puts the share into the derivative columns while the component itself stays unweighted.
    sums.factor = sp.share;
    sums.sigmaColumn = sigmaColumn;
    // With a single width the full arrays are passed as they are, without copying.
    const bool all = byWidth.size() == 1;
    std::vector<double> f, w, s;
    for (const auto& [gamma, members] : byWidth) {
        if (!all) {
            f.clear(), w.clear(), s.clear();
            for (std::size_t l : members) {
                f.push_back(fields[l]);
                w.push_back(lines.intensities()[l]);
                // Copies the line's whole row of q slopes, so that the group's array stays
                // row-major in the order of its fields.
                s.insert(s.end(), slopes.begin() + static_cast<std::ptrdiff_t>(l * q),
                         slopes.begin() + static_cast<std::ptrdiff_t>((l + 1) * q));
            }
        }
        const LineBatch batch{state.shape,
                              sp.sigma,
                              gamma,
                              all ? &fields : &f,
                              all ? &lines.intensities() : &w,
                              q > 0 ? (all ? &slopes : &s) : nullptr,
                              q,
                              state.detection};
        // This also fails when B and C bring a group's width to a value its shape cannot take,
        // such as a negative one.
        if (!addLineBatch(batch, *work.grid, sums, work.cancel))
            return false;
    }
    return true;
}

// Slopes in the widths by central differences of the species they broaden (one-sided where a
// step down leaves what the lines can take).
bool MixtureModel::widthSlopes(const MixtureState& state, const std::vector<ModelSlot>& slots, Work& work) const
{
    // Needs the components that addSpecies() has already summed at the unshifted state.
    const std::size_t points = work.components.empty() ? 0 : work.components.front().size();
    for (std::size_t p = 0; p < slots.size(); ++p) {
        const ModelSlot& slot = slots[p];
        if (!isWidthSlot(slot, state))
            continue;
        for (std::size_t k = 0; k < state.species.size(); ++k) {
            // Gamma broadens each species, a sigma the species of its group, and B and C their own
            // species only.
            const bool affected =
                slot.kind == SlotKind::Gamma || ((slot.kind == SlotKind::Sigma || slot.kind == SlotKind::SigmaSquared)
                                                     ? sigmaGroups_[k] == slot.species
                                                     : slot.species == static_cast<int>(k));
            if (!affected)
                continue;
            const SpeciesState& sp = state.species[k];
            const double width = std::max({sp.sigma, state.gamma, kLeastWidth});
            // Sigma 0.5 and gamma 0.2 give a step of 5e-5 G, or 2.5e-5 for the squared sigma. The
            // floor kLeastWidth keeps the step above 0.
            const double h = kWidthStep * (slot.kind == SlotKind::SigmaSquared ? width * width : width);
            const auto shifted = [&](double delta, std::vector<double>& into) {
                MixtureState moved = state;
                SpeciesState& m = moved.species[k];
                switch (slot.kind) {
                case SlotKind::Sigma:
                    m.sigma += delta;
                    break;
                case SlotKind::SigmaSquared:
                    m.sigma = std::sqrt(std::max(0.0, m.sigma * m.sigma + delta));
                    break;
                case SlotKind::Gamma:
                    moved.gamma += delta;
                    break;
                case SlotKind::WidthB:
                    m.B += delta;
                    break;
                case SlotKind::WidthC:
                    m.C += delta;
                    break;
                default:
                    break;
                }
                // Only component k gets storage, since only species k is summed again, and the
                // null derivative asks for values alone.
                Work w{work.grid, std::vector<std::vector<double>>(state.species.size()), nullptr, work.cancel};
                w.components[k].assign(points, 0.0);
                if (!addSpecies(k, moved, {}, w))
                    return false;
                into = std::move(w.components[k]);
                return true;
            };
            std::vector<double> up, down;
            double span = 2 * h;
            // Below this, the clamp at 0 in shifted() would shorten the downward step and the
            // divisor 2h would no longer match it.
            const bool noRoomBelow = slot.kind == SlotKind::SigmaSquared && sp.sigma * sp.sigma < h;
            // If the lower state cannot be summed, the unshifted component takes its place and the
            // divisor becomes h.
            if (noRoomBelow || !shifted(-h, down)) {
                down = work.components[k];
                span = h;
            }
            if (!shifted(h, up))
                return false;
            // Accumulates, because one sigma or gamma may broaden several species, each with its
            // own share.
            for (std::size_t i = 0; i < points; ++i)
                (*work.derivative)[p * points + i] += sp.share * (up[i] - down[i]) / span;
        }
    }
    return true;
}

bool MixtureModel::evaluate(const MixtureState& state, const FieldGrid& grid, const std::vector<ModelSlot>& slots,
                            ModelSpectrum& out, const std::atomic<bool>* cancel) const
{
    const auto points = static_cast<std::size_t>(grid.intervals) + 1;
    const std::size_t P = slots.size();
    out.parameterCount = static_cast<int>(P);
    out.field.resize(points);
    for (std::size_t i = 0; i < points; ++i)
        out.field[i] = grid.at(static_cast<int>(i));
    // Cleared here because the later steps mostly add to these arrays instead of setting them.
    out.value.assign(points, 0.0);
    out.derivative.assign(points * P, 0.0);
    Work work{&grid, std::vector<std::vector<double>>(setup_.species.size(), std::vector<double>(points, 0.0)),
              P > 0 ? &out.derivative : nullptr, cancel};
    for (std::size_t k = 0; k < setup_.species.size(); ++k)
        if (!addSpecies(k, state, slots, work))
            return false;
    for (std::size_t k = 0; k < setup_.species.size(); ++k)
        for (std::size_t i = 0; i < points; ++i)
            out.value[i] += state.species[k].share * work.components[k][i];
    if (setup_.broad.on) {
        std::optional<std::size_t> column;
        // The broad component is centred by the first species, so that species' position slot also
        // moves it.
        for (std::size_t p = 0; p < P; ++p)
            if (slots[p].kind == SlotKind::Position && slots[p].species == 0)
                column = p;
        addBroad(state, grid, out.value, column ? out.derivative.data() + *column * points : nullptr);
    }
    // The sum is linear in each share, so the slope is the component itself. Each share is treated
    // here as an independent value.
    for (std::size_t p = 0; p < P; ++p)
        if (slots[p].kind == SlotKind::Share)
            for (std::size_t i = 0; i < points; ++i)
                out.derivative[p * points + i] = work.components[static_cast<std::size_t>(slots[p].species)][i];
    // Both take differences against the raw sums, so they must run before normalise() changes
    // out.value.
    if (P > 0 && (!widthSlopes(state, slots, work) || !detectionSlopes(state, slots, out.value, work)))
        return false;
    return normalise(out);
}

void MixtureModel::addBroad(const MixtureState& state, const FieldGrid& grid, std::vector<double>& value,
                            double* positionColumn) const
{
    const BroadComponent& broad = setup_.broad;
    // On a relative axis the broad component sits at 0 and does not follow the first species'
    // shift, so its slope there is 0.
    const double origin = setup_.frequency ? centreOf(state.species.front()) : 0.0;
    const double originSlope = setup_.frequency ? -origin / state.species.front().position : 0.0;
    const std::size_t points = value.size();
    if (state.detection.plain()) {
        for (std::size_t i = 0; i < points; ++i) {
            const double u = grid.at(static_cast<int>(i)) - origin;
            value[i] += broad.weight * broadShape(broad, u);
            // Subtracted because u shrinks as the origin grows.
            if (positionColumn)
                positionColumn[i] -= broad.weight * broadSlope(broad, u) * originSlope;
        }
        return;
    }
    // The larger distance from the origin to an end of the grid, with a margin of 1 G for the
    // shifted points of the difference.
    const double reach = std::max(std::abs(grid.gaussMin - origin), std::abs(grid.gaussMin + grid.range - origin)) + 1;
    const LineKernel kernel(LineShape::Gaussian, broad.sigma, 0.0, state.detection, reach);
    const double h = kBroadSlopeStep * broad.sigma;
    for (std::size_t i = 0; i < points; ++i) {
        const double u = grid.at(static_cast<int>(i)) - origin;
        value[i] += broad.weight * kernel(u);
        if (positionColumn)
            positionColumn[i] -= broad.weight * (kernel(u + h) - kernel(u - h)) / (2 * h) * originSlope;
    }
}

// The unnormalised values at a state, broad component included, without slopes. It uses a Work of
// its own so that the caller's components stay as they were.
bool MixtureModel::plainSum(const MixtureState& state, Work& work, std::vector<double>& sum) const
{
    const auto points = static_cast<std::size_t>(work.grid->intervals) + 1;
    Work w{work.grid, std::vector<std::vector<double>>(setup_.species.size(), std::vector<double>(points, 0.0)),
           nullptr, work.cancel};
    sum.assign(points, 0.0);
    for (std::size_t k = 0; k < setup_.species.size(); ++k) {
        if (!addSpecies(k, state, {}, w))
            return false;
        for (std::size_t i = 0; i < points; ++i)
            sum[i] += state.species[k].share * w.components[k][i];
    }
    if (setup_.broad.on)
        addBroad(state, *work.grid, sum, nullptr);
    return true;
}

// The slope in the phase is exact: d/dphase Re[e^(-i phase) K] is the line detected 90 degrees
// further on (per radian). The slope in the modulation amplitude by a central difference, one-
// sided at 0.
bool MixtureModel::detectionSlopes(const MixtureState& state, const std::vector<ModelSlot>& slots,
                                   const std::vector<double>& sum, Work& work) const
{
    const std::size_t points = sum.size();
    for (std::size_t p = 0; p < slots.size(); ++p) {
        const SlotKind kind = slots[p].kind;
        if (kind != SlotKind::ModAmp && kind != SlotKind::Phase)
            continue;
        double* column = work.derivative->data() + p * points;
        MixtureState moved = state;
        std::vector<double> up, down;
        if (kind == SlotKind::Phase) {
            // The result is per radian while the phase is in degrees, so the factor pi / 180 below
            // gives the slope per degree.
            moved.detection.phase += 90;
            if (!plainSum(moved, work, up))
                return false;
            for (std::size_t i = 0; i < points; ++i)
                column[i] += up[i] * std::numbers::pi / 180;
            continue;
        }
        double width = std::max({state.detection.modAmp, state.gamma, kLeastWidth});
        for (const SpeciesState& sp : state.species)
            width = std::max(width, sp.sigma);
        const double h = kModAmpStep * width;
        // A full step down would make the amplitude negative. With a widest line of 1 G the step
        // is 0.001 G, so an amplitude of 0.0005 G is differenced upwards only, against the sum
        // evaluate() already has.
        const bool oneSided = state.detection.modAmp < h;
        moved.detection.modAmp = state.detection.modAmp + h;
        if (!plainSum(moved, work, up))
            return false;
        moved.detection.modAmp = state.detection.modAmp - h;
        if (oneSided)
            down = sum;
        else if (!plainSum(moved, work, down))
            return false;
        const double span = oneSided ? h : 2 * h;
        for (std::size_t i = 0; i < points; ++i)
            column[i] += (up[i] - down[i]) / span;
    }
    return true;
}

// Starts from one term per grid point, so the cost is above 0 even without lines. Slopes are not
// counted, and B and C are left out: each species counts as one batch at the common gamma.
double MixtureModel::evaluationCost(const MixtureState& state, const FieldGrid& grid) const
{
    double cost = static_cast<double>(grid.intervals) + 1;
    for (std::size_t k = 0; k < setup_.species.size(); ++k) {
        // The cost depends on the number of lines, not on their fields or intensities, so zeros
        // will do.
        const std::vector<double> none(setup_.species[k].lineCount());
        const LineBatch batch{state.shape, state.species[k].sigma, state.gamma, &none, &none, nullptr,
                              0,           state.detection};
        cost += lineBatchCost(batch, grid);
    }
    return cost;
}

}  // namespace velmora
