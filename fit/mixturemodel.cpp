#include "fit/mixturemodel.h"

#include "engine/difgau.h"
#include "engine/resonance.h"
#include "fit/linesums.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora {

namespace {

// Steps of the width slopes, as shares of the line width (of its square for sigma^2).
constexpr double kWidthStep = 1e-4;
constexpr double kLeastWidth = 1e-3;  // gauss: the scale of a step when every width is 0

const double kRootTwoPi = std::sqrt(static_cast<double>(kLineShapeTwoPi));

bool isWidthSlot(const ModelSlot& s, LineShape shape)
{
    switch (s.kind) {
    case SlotKind::Sigma:
        return shape != LineShape::Gaussian;
    case SlotKind::SigmaSquared:
    case SlotKind::Gamma:
    case SlotKind::WidthB:
    case SlotKind::WidthC:
        return true;
    case SlotKind::Coupling:
    case SlotKind::Position:
    case SlotKind::Share:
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
    if (!(peak > 0.0) || !std::isfinite(peak))
        return false;
    for (std::size_t p = 0; p < params; ++p) {
        double* d = &out.derivative[p * points];
        const double atTop = d[top];
        for (std::size_t i = 0; i < points; ++i)
            d[i] = 100.0 * (d[i] - out.value[i] / peak * atTop) / peak;
    }
    for (double& v : out.value)
        v = v * 100.0 / peak;
    out.value[top] = 100.0;
    return true;
}

}  // namespace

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

double MixtureModel::centreOf(const SpeciesState& species) const
{
    if (setup_.frequency)
        return static_cast<double>(centreField(species.position, *setup_.frequency));
    return species.position;
}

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
    std::vector<int> moved;
    std::optional<std::size_t> sigmaColumn;
    for (std::size_t p = 0; p < slots.size() && work.derivative; ++p) {
        const ModelSlot& s = slots[p];
        if ((s.kind == SlotKind::Coupling || s.kind == SlotKind::Position) && s.species == static_cast<int>(k)) {
            columns.push_back(p);
            moved.push_back(s.kind == SlotKind::Coupling ? s.row : -1);
        }
        if (s.kind == SlotKind::Sigma && state.shape == LineShape::Gaussian && s.species == sigmaGroups_[k])
            sigmaColumn = p;
    }
    const double g = setup_.frequency ? sp.position : 0;
    std::vector<RowOffsets> offsets;
    if (!lines.offsets(sp.couplings, setup_.positions, g, setup_.frequency.value_or(0), !columns.empty(), offsets))
        return false;
    const double centre = centreOf(sp);
    const double centreSlope = setup_.frequency ? -centre / sp.position : 1.0;  // dB0/dg, or 1 for a shift
    const bool exact = setup_.positions == LinePositions::Exact;
    const std::size_t n = lines.lineCount(), rows = lines.rowCount(), q = columns.size();
    std::vector<double> fields(n), slopes(n * q);
    for (std::size_t l = 0; l < n; ++l) {
        double f = centre, byG = centreSlope;
        for (std::size_t r = 0; r < rows; ++r) {
            const auto st = static_cast<std::size_t>(lines.stateOf(l, r));
            f += offsets[r].offset[st];
            if (exact && q > 0)
                byG += offsets[r].byG[st];
        }
        fields[l] = f;
        for (std::size_t j = 0; j < q; ++j) {
            const int r = moved[j];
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
        byWidth[state.shape == LineShape::Gaussian ? 0.0 : state.gamma + sp.B * m + sp.C * m * m].push_back(l);
    }
    GridSums sums;
    sums.value = &work.components[k];
    sums.derivative = work.derivative;
    sums.columns = &columns;
    sums.factor = sp.share;
    sums.sigmaColumn = sigmaColumn;
    const bool all = byWidth.size() == 1;
    std::vector<double> f, w, s;
    for (const auto& [gamma, members] : byWidth) {
        if (!all) {
            f.clear(), w.clear(), s.clear();
            for (std::size_t l : members) {
                f.push_back(fields[l]);
                w.push_back(lines.intensities()[l]);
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
                              q};
        if (!addLineBatch(batch, *work.grid, sums, work.cancel))
            return false;
    }
    return true;
}

// Slopes in the widths by central differences of the species they broaden (one-sided where a
// step down leaves what the lines can take).
bool MixtureModel::widthSlopes(const MixtureState& state, const std::vector<ModelSlot>& slots, Work& work) const
{
    const std::size_t points = work.components.empty() ? 0 : work.components.front().size();
    for (std::size_t p = 0; p < slots.size(); ++p) {
        const ModelSlot& slot = slots[p];
        if (!isWidthSlot(slot, state.shape))
            continue;
        for (std::size_t k = 0; k < state.species.size(); ++k) {
            const bool affected =
                slot.kind == SlotKind::Gamma || ((slot.kind == SlotKind::Sigma || slot.kind == SlotKind::SigmaSquared)
                                                     ? sigmaGroups_[k] == slot.species
                                                     : slot.species == static_cast<int>(k));
            if (!affected)
                continue;
            const SpeciesState& sp = state.species[k];
            const double width = std::max({sp.sigma, state.gamma, kLeastWidth});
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
                Work w{work.grid, std::vector<std::vector<double>>(state.species.size()), nullptr, work.cancel};
                w.components[k].assign(points, 0.0);
                if (!addSpecies(k, moved, {}, w))
                    return false;
                into = std::move(w.components[k]);
                return true;
            };
            std::vector<double> up, down;
            double span = 2 * h;
            const bool noRoomBelow = slot.kind == SlotKind::SigmaSquared && sp.sigma * sp.sigma < h;
            if (noRoomBelow || !shifted(-h, down)) {
                down = work.components[k];
                span = h;
            }
            if (!shifted(h, up))
                return false;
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
        const double origin = setup_.frequency ? centreOf(state.species.front()) : 0.0;
        const double originSlope = setup_.frequency ? -origin / state.species.front().position : 0.0;
        std::optional<std::size_t> column;
        for (std::size_t p = 0; p < P; ++p)
            if (slots[p].kind == SlotKind::Position && slots[p].species == 0)
                column = p;
        for (std::size_t i = 0; i < points; ++i) {
            const double u = out.field[i] - origin;
            out.value[i] += setup_.broad.weight * broadShape(setup_.broad, u);
            if (column)
                out.derivative[*column * points + i] -= setup_.broad.weight * broadSlope(setup_.broad, u) * originSlope;
        }
    }
    for (std::size_t p = 0; p < P; ++p)
        if (slots[p].kind == SlotKind::Share)
            for (std::size_t i = 0; i < points; ++i)
                out.derivative[p * points + i] = work.components[static_cast<std::size_t>(slots[p].species)][i];
    if (P > 0 && !widthSlopes(state, slots, work))
        return false;
    return normalise(out);
}

double MixtureModel::evaluationCost(const MixtureState& state, const FieldGrid& grid) const
{
    double cost = static_cast<double>(grid.intervals) + 1;
    for (std::size_t k = 0; k < setup_.species.size(); ++k) {
        const std::vector<double> none(setup_.species[k].lineCount());
        const LineBatch batch{state.shape, state.species[k].sigma, state.gamma, &none, &none, nullptr, 0};
        cost += lineBatchCost(batch, grid);
    }
    return cost;
}

}  // namespace velmora
