#include "engine/manifolds.h"

namespace velmora {

namespace {
constexpr ManifoldCount kLimit = ~ManifoldCount(0);
}

std::optional<ManifoldCount> nuclearStates(int spin2, int count)
{
    if (spin2 < 0 || count < 0)
        return std::nullopt;
    ManifoldCount states = 1;
    for (int k = 0; k < count; ++k) {
        if (states > kLimit / static_cast<ManifoldCount>(spin2 + 1))
            return std::nullopt;
        states *= static_cast<ManifoldCount>(spin2 + 1);
    }
    return states;
}

std::optional<std::vector<Manifold>> manifolds(int spin2, int count)
{
    if (!nuclearStates(spin2, count))
        return std::nullopt;
    // states[j]: the number of nuclear states with 2 M_F = 2j - count * spin2, the coefficients
    // of (1 + x + ... + x^spin2)^count; no sum below exceeds the total checked above.
    std::vector<ManifoldCount> states{1};
    for (int k = 0; k < count; ++k) {
        std::vector<ManifoldCount> next(states.size() + static_cast<std::size_t>(spin2), 0);
        ManifoldCount window = 0;  // sum of states[j - spin2 .. j]
        for (std::size_t j = 0; j < next.size(); ++j) {
            if (j < states.size())
                window += states[j];
            if (j >= static_cast<std::size_t>(spin2) + 1)
                window -= states[j - static_cast<std::size_t>(spin2) - 1];
            next[j] = window;
        }
        states = std::move(next);
    }
    // Every manifold F contributes one state to each M_F from -F to F, so the manifolds of F
    // are the states at M_F = F less those at M_F = F + 1.
    const int top = count * spin2;  // 2 F_max
    std::vector<Manifold> result;
    for (int twiceF = top; twiceF >= 0; twiceF -= 2) {
        const auto j = static_cast<std::size_t>((twiceF + top) / 2);
        const ManifoldCount above = j + 1 < states.size() ? states[j + 1] : 0;
        if (states[j] > above)
            result.push_back({twiceF, states[j] - above});
    }
    return result;
}

}  // namespace velmora
