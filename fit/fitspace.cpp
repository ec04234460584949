/*
 * Turns a fit request into the flat vector of values a solver moves, and turns such a vector back
 * into model states and reported numbers. build() first stores the start shares, sigma groups and
 * coupling sizes, then walks the parameter list, where describe() sets a value's bounds and
 * addBlock() appends it. Position b among the blocks is position b in a vector x, and stateAt()
 * and reported() rely on that order. Shares take another path: they are held as fractions of what
 * is still free, so sharesAt() has to rebuild them from x.
 */
#include "fit/fitspace.h"

#include "engine/resonance.h"
#include "fit/fitrounding.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

// A line narrower than this share of the observed points' spacing is not resolved by them.
constexpr double kResolvedShare = 0.25;

struct Bounds {
    double lower, upper;
};

// The widest a line may get: twice the sweep, and the start even when wider.
double widthLimit(const ObservedSpan& span, double start)
{
    // For a sweep of 100 G and a start of 5 G the limit is 200 G, unless kMaxWidth is lower.
    // kMaxWidth also cuts a wider start here, but addBlock() then raises the bound to the start
    // again.
    return std::min(kMaxWidth, std::max(2 * (span.high - span.low), start));
}

double leastWidth(const ObservedSpan& span)
{
    // With points 0.1 G apart the least width is 0.025 G, unless kMinWidth is larger.
    return std::max(kMinWidth, kResolvedShare * span.spacing);
}

// g-values whose centre field lies within a sweep's width of the observed sweep.
Bounds gBounds(const ObservedSpan& span, double frequency)
{
    // At least 1 G, so that a span of a single point still leaves room on both sides.
    const double width = std::max(span.high - span.low, 1.0);
    // g goes as 1 / field, so the low field must stay above 0: it is never taken below half the
    // sweep's low end or 1 G. For a sweep of 3300 to 3400 G the fields used are 3200 and 3500 G,
    // and the higher one gives the lower g.
    const double lowField = std::max({span.low - width, 0.5 * span.low, 1.0});
    return {static_cast<double>(gFromField(span.high + width, frequency)),
            static_cast<double>(gFromField(lowField, frequency))};
}

}  // namespace

// Works on a sorted copy of the fields, so the points may come in any order. Without points the
// span stays all zero; with one point, or with equal fields only, low equals high and the spacing
// stays 0.
ObservedSpan observedSpan(const ObservedSpectrum& observed)
{
    ObservedSpan span;
    std::vector<double> fields;
    for (const ObservedPoint& p : observed.points())
        fields.push_back(p.field);
    if (fields.empty())
        return span;
    std::sort(fields.begin(), fields.end());
    span.low = fields.front();
    span.high = fields.back();
    std::vector<double> steps;
    // Repeated fields are passed over, since their zero steps would pull the median spacing down.
    for (std::size_t k = 1; k < fields.size(); ++k)
        if (fields[k] > fields[k - 1])
            steps.push_back(fields[k] - fields[k - 1]);
    if (!steps.empty()) {
        // For an even number of steps this is the upper of the two middle ones: fields 1, 2, 4
        // give steps 1 and 2, and a spacing of 2.
        const auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
        std::nth_element(steps.begin(), mid, steps.end());
        span.spacing = *mid;
    }
    return span;
}

// Widens the bounds to take in the start value, so that the search begins at a feasible point:
// bounds 0 to 5 with a start of 6 become 0 to 6. Blocks are only ever appended, which keeps the
// indices stored in centre_, scale_, offset_ and fractions_ valid.
void FitSpace::addBlock(FitBlock block, double value)
{
    block.lower = std::min(block.lower, value);
    block.upper = std::max(block.upper, value);
    block.start = value;
    blocks_.push_back(block);
}

// Needs startShares_ to be filled. The last free species gets no block, because its share is what
// the others leave.
void FitSpace::addShareFractions(const std::vector<bool>& free)
{
    for (std::size_t p = 0; p < parameters_.size(); ++p)
        if (parameters_[p].quantity == FitQuantity::Weight && free[p])
            freeShares_.push_back(parameters_[p].species);
    // A single free share has nothing to trade with, as the shares must add up to 1. With the list
    // cleared, sharesAt() returns the start shares unchanged.
    if (freeShares_.size() < 2) {
        freeShares_.clear();
        return;
    }
    for (int k : freeShares_)
        freeTotal_ += startShares_[static_cast<std::size_t>(k)];
    double rest = freeTotal_;
    for (std::size_t j = 0; j + 1 < freeShares_.size(); ++j) {
        const double s = startShares_[static_cast<std::size_t>(freeShares_[j])];
        // Each start share becomes a fraction of what the earlier ones left: shares 0.2, 0.3 and
        // 0.5 give v = 0.2 and 0.3 / 0.8 = 0.375. When nothing is left, any fraction gives the
        // same shares, and 0.5 keeps clear of both bounds. The clamp takes up rounding in rest.
        const double v = rest > 0 ? std::clamp(s / rest, 0.0, 1.0) : 0.5;
        rest -= s;
        FitBlock b;
        b.quantity = FitQuantity::Weight;
        b.species = freeShares_[j];
        b.free = true;
        b.lower = 0;
        b.upper = 1;
        // The index must be taken before addBlock() appends the block it refers to.
        fractions_.push_back(blocks_.size());
        addBlock(b, v);
    }
}

// The block of one parameter and its start; false for a share, whose fractions come apart.
bool FitSpace::describe(const ModelParameter& mp, const FitRequest& request, const ObservedSpan& span,
                        const std::vector<std::vector<ModelRow>>& rows, FitBlock& b, double& value)
{
    const CalcRequest& start = request.start;
    const auto k = static_cast<std::size_t>(mp.species);
    const SpeciesRequest& sp = start.species[k];
    const bool voigt = start.shape == LineShape::Voigt;
    const double sweep = std::max(span.high - span.low, 1.0);
    switch (mp.quantity) {
    case FitQuantity::Coupling: {
        const auto at =
            std::find_if(rows[k].begin(), rows[k].end(), [&](const ModelRow& r) { return r.row == mp.row; });
        // The block holds the position within the species' model rows, which may differ from the
        // row number in mp.row; stateAt() indexes the couplings by it.
        b.row = static_cast<int>(at - rows[k].begin());
        value = startCouplings_[k][static_cast<std::size_t>(b.row)];
        b.lower = 0;
        b.upper = kMaxHalfRange;
        return true;
    }
    case FitQuantity::Sigma:
    case FitQuantity::OwnSigma: {
        const double sigma = mp.quantity == FitQuantity::Sigma ? start.sigma : sp.sigma.value_or(start.sigma);
        // For Voigt lines the value, the start and the upper bound are all squares: a limit of 20
        // G becomes 400. The lower bound may be 0, since gamma can still broaden the line.
        b.squared = voigt;
        b.lower = voigt ? 0.0 : leastWidth(span);
        b.upper = widthLimit(span, sigma);
        if (voigt)
            b.upper *= b.upper;
        value = voigt ? sigma * sigma : sigma;
        return true;
    }
    case FitQuantity::Gamma:
        b.lower = voigt ? 0.0 : leastWidth(span);
        b.upper = widthLimit(span, start.gamma);
        value = start.gamma;
        return true;
    case FitQuantity::WidthB:
    case FitQuantity::WidthC:
        b.lower = -kWidthVariationMax;
        b.upper = kWidthVariationMax;
        value = mp.quantity == FitQuantity::WidthB ? sp.widthVariation.B : sp.widthVariation.C;
        return true;
    case FitQuantity::Weight:
        return false;
    case FitQuantity::G: {
        const Bounds g = gBounds(span, *start.frequency);
        b.lower = g.lower;
        b.upper = g.upper;
        value = sp.g;
        return true;
    }
    case FitQuantity::Shift:
        // Shifts are measured from centreStart_, so the observed ends are moved to that origin and
        // widened by one sweep. A sweep of 3300 to 3400 G about 3350 G allows -150 to 150 G.
        b.lower = span.low - centreStart_ - sweep;
        b.upper = span.high - centreStart_ + sweep;
        value = sp.shift;
        return true;
    case FitQuantity::ModAmp:
        b.lower = 0;
        b.upper = widthLimit(span, start.modAmp);
        value = start.modAmp;
        return true;
    case FitQuantity::Phase:
        b.lower = -kMaxPhase;
        b.upper = kMaxPhase;
        value = start.phase;
        return true;
    case FitQuantity::Centre:
        // Recorded while the block is not yet appended, so the current size is the index it will
        // get. The scale and offset below do the same.
        centre_ = blocks_.size();
        // On an absolute axis the lines are placed by g, and this value is the distance from the
        // field that g gives to the overlay's centre. On a relative axis it is the change from
        // centreStart_, so value keeps the 0 set by build() and the bounds always include 0.
        if (absolute_) {
            b.lower = -sweep;
            b.upper = sweep;
            value = centreStart_ - static_cast<double>(centreField(sp.g, *start.frequency));
        } else {
            b.lower = std::min(0.0, span.low + kFieldFineMin - centreStart_);
            b.upper = std::max(0.0, span.high + kFieldFineMax - centreStart_);
        }
        return true;
    case FitQuantity::Scale:
        scale_ = blocks_.size();
        b.lower = kYScaleMin;
        b.upper = kYScaleMax;
        value = request.overlay ? request.overlay->scale : start.overlay.yScale;
        return true;
    case FitQuantity::Offset:
        offset_ = blocks_.size();
        b.lower = kYOffsetMin;
        b.upper = kYOffsetMax;
        value = request.overlay ? request.overlay->offset : start.overlay.yOffset;
        return true;
    }
    return false;
}

// The request, axis kind, centre, shares and couplings have to be in place before the parameter
// loop, because describe() and addShareFractions() read them.
FitSpace FitSpace::build(const FitRequest& request, const std::vector<ModelParameter>& parameters,
                         const std::vector<bool>& free, const std::vector<std::vector<ModelRow>>& rows,
                         const ObservedSpan& span, double centreStart)
{
    FitSpace space;
    const CalcRequest& start = request.start;
    space.request_ = start;
    space.parameters_ = parameters;
    space.absolute_ = start.frequency.has_value();
    space.centreStart_ = centreStart;
    double weights = 0;
    for (const SpeciesRequest& s : start.species)
        weights += s.weight;
    int common = -1;
    for (std::size_t k = 0; k < start.species.size(); ++k) {
        // Weights are relative: 1 and 3 become shares 0.25 and 0.75.
        space.startShares_.push_back(start.species[k].weight / weights);
        if (!start.species[k].sigma && common < 0)
            common = static_cast<int>(k);
        // A species with its own sigma forms its own group, and the others share the index of the
        // first one without. If only species 0 has its own, three species get groups 0, 1, 1.
        space.sigmaGroups_.push_back(start.species[k].sigma ? static_cast<int>(k) : common);
        std::vector<double> sizes;
        for (const ModelRow& r : rows[k])
            sizes.push_back(std::min(std::abs(r.coupling), kMaxHalfRange));
        space.startCouplings_.push_back(std::move(sizes));
    }
    bool fractions = false;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        FitBlock b;
        b.quantity = parameters[p].quantity;
        b.species = parameters[p].species;
        b.parameter = static_cast<int>(p);
        b.free = free[p];
        double value = 0;
        // describe() returns false for a share. The first share met adds the fractions of all free
        // species at once, and the exchange keeps later ones from adding them again.
        if (space.describe(parameters[p], request, span, rows, b, value))
            space.addBlock(b, value);
        else if (!std::exchange(fractions, true))
            space.addShareFractions(free);
    }
    space.commonSigma_ = common;
    for (const FitBlock& b : space.blocks_)
        space.startValues_.push_back(b.start);
    return space;
}

std::vector<double> FitSpace::start() const
{
    return startValues_;
}

// Undoes addShareFractions(): with 1 free in total, v = 0.2 and 0.375 give 0.2, then 0.8 * 0.375 =
// 0.3, and 0.5 for the last. Shares that are not free keep their start values.
std::vector<double> FitSpace::sharesAt(const std::vector<double>& x) const
{
    std::vector<double> shares = startShares_;
    if (freeShares_.empty())
        return shares;
    double rest = freeTotal_;
    for (std::size_t j = 0; j < fractions_.size(); ++j) {
        const double v = std::clamp(x[fractions_[j]], 0.0, 1.0);
        shares[static_cast<std::size_t>(freeShares_[j])] = rest * v;
        rest *= 1 - v;
    }
    shares[static_cast<std::size_t>(freeShares_.back())] = rest;
    return shares;
}

std::vector<std::vector<double>> FitSpace::shareSlopes(const std::vector<double>& x) const
{
    const std::size_t f = freeShares_.size(), m = fractions_.size();
    std::vector<std::vector<double>> slopes(f, std::vector<double>(m, 0.0));
    std::vector<double> v(m);
    for (std::size_t j = 0; j < m; ++j)
        v[j] = std::clamp(x[fractions_[j]], 0.0, 1.0);
    // share i = T (1 - v_0) ... (1 - v_{i-1}) v_i, the last without its own v.
    for (std::size_t i = 0; i < f; ++i)
        for (std::size_t j = 0; j < m && j <= i; ++j) {
            // Share i does not depend on fractions after its own, hence j <= i. The factor holding
            // v_j is replaced by its derivative, -1 for an earlier fraction and 1 for the share's
            // own. With T = 1 and v = (0.2, 0.375), the slopes in v_0 are 1, -0.375 and -0.625,
            // which add up to 0.
            double d = freeTotal_;
            for (std::size_t l = 0; l < i; ++l)
                d *= l == j ? -1.0 : 1 - v[l];
            if (i < m)
                d *= j == i ? 1.0 : v[i];
            slopes[i][j] = d;
        }
    return slopes;
}

int FitSpace::fractionIndex(std::size_t b) const
{
    const auto at = std::find(fractions_.begin(), fractions_.end(), b);
    return at == fractions_.end() ? -1 : static_cast<int>(at - fractions_.begin());
}

// Fills the state from the request first, then overwrites it block by block with x, held blocks
// included, so x needs one entry per block.
MixtureState FitSpace::stateAt(const std::vector<double>& x) const
{
    MixtureState state;
    state.shape = request_.shape;
    state.gamma = request_.gamma;
    state.detection = request_.detection();
    const std::vector<double> shares = sharesAt(x);
    for (std::size_t k = 0; k < request_.species.size(); ++k) {
        const SpeciesRequest& sp = request_.species[k];
        SpeciesState s;
        s.couplings = startCouplings_[k];
        s.position = absolute_ ? sp.g : sp.shift;
        s.share = shares[k];
        s.sigma = sp.sigma.value_or(request_.sigma);
        s.B = sp.widthVariation.B;
        s.C = sp.widthVariation.C;
        state.species.push_back(std::move(s));
    }
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
        const FitBlock& block = blocks_[b];
        SpeciesState& s = state.species[static_cast<std::size_t>(block.species)];
        const double v = x[b];
        switch (block.quantity) {
        case FitQuantity::Coupling:
            s.couplings[static_cast<std::size_t>(block.row)] = v;
            break;
        case FitQuantity::Sigma:
            // The common sigma has one block but belongs to each species without a sigma of its
            // own, so it is written to all of these.
            for (std::size_t k = 0; k < state.species.size(); ++k)
                if (!request_.species[k].sigma)
                    state.species[k].sigma = block.squared ? std::sqrt(std::max(0.0, v)) : v;
            break;
        case FitQuantity::OwnSigma:
            s.sigma = block.squared ? std::sqrt(std::max(0.0, v)) : v;
            break;
        case FitQuantity::Gamma:
            state.gamma = v;
            break;
        case FitQuantity::WidthB:
            s.B = v;
            break;
        case FitQuantity::WidthC:
            s.C = v;
            break;
        case FitQuantity::G:
        case FitQuantity::Shift:
            s.position = v;
            break;
        case FitQuantity::ModAmp:
            state.detection.modAmp = std::max(0.0, v);
            break;
        case FitQuantity::Phase:
            state.detection.phase = v;
            break;
        // The shares were already set through sharesAt(). Centre, scale and offset have no place
        // in the mixture state.
        case FitQuantity::Weight:
        case FitQuantity::Centre:
        case FitQuantity::Scale:
        case FitQuantity::Offset:
            break;
        }
    }
    return state;
}

double FitSpace::reported(std::size_t p, const std::vector<double>& x) const
{
    const ModelParameter& mp = parameters_[p];
    if (mp.quantity == FitQuantity::Weight)
        return sharesAt(x)[static_cast<std::size_t>(mp.species)];
    // p counts parameters, not blocks. The two can drift apart, because the shares together have
    // one block fewer than free species, or none, so the block is looked up by its parameter
    // index.
    const auto at = std::find_if(blocks_.begin(), blocks_.end(),
                                 [&](const FitBlock& b) { return b.parameter == static_cast<int>(p); });
    const double v = x[static_cast<std::size_t>(at - blocks_.begin())];
    if (at->squared)
        return std::sqrt(std::max(0.0, v));
    if (mp.quantity == FitQuantity::Centre && !absolute_)
        return centreStart_ + v;
    return v;
}

}  // namespace velmora
