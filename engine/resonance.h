#pragma once
// Resonance physics of an electron spin 1/2: the centre field of a g-value at a microwave
// frequency, and the exact (Breit-Rabi) resonance fields of a nuclear spin manifold.
// Fields are in gauss, frequencies in GHz; everything is computed in long double.

#include <optional>

namespace velmora {

inline constexpr long double kPlanck = 6.62607015e-34L;             // J s (exact)
inline constexpr long double kBohrMagneton = 9.2740100657e-24L;     // J/T
inline constexpr long double kNuclearMagneton = 5.0507837393e-27L;  // J/T
inline constexpr long double kGaussPerTesla = 1e4L;
inline constexpr long double kFreeElectronG = 2.0023L;  // default g of a species

// B0 = h nu / (g muB), gauss, for a frequency in GHz. Both arguments must be above 0.
long double centreField(long double g, long double frequencyGHz);

// The g-value that resonates at `fieldGauss` (above 0) for a frequency in GHz.
long double gFromField(long double fieldGauss, long double frequencyGHz);

// One nuclear spin manifold (total spin F = twiceF / 2) coupled with `coupling` gauss to the
// electron. The hyperfine energy is coupling * g * muB; g_n (0 for none) adds the nuclear
// Zeeman term -g_n muN B F_z.
struct ManifoldCoupling {
    int twiceF = 0;
    long double coupling = 0;  // gauss
    long double g_n = 0;
};

// The field, in gauss, of the allowed transition M_S -1/2 -> +1/2 at fixed M_F = twiceM / 2
// (twiceM of the parity of twiceF, |twiceM| <= twiceF), at the centre field b0 = centreField(g,
// nu): solved to 1e-9 G. First order, it lies at b0 - coupling * M_F. Empty when no
// high-field resonance exists (the coupling is too large for the field).
std::optional<long double> breitRabiField(const ManifoldCoupling& m, int twiceM, long double g, long double b0);

}  // namespace velmora
