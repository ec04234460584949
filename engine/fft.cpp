/*
 * Convolves two real arrays of equal length by multiplying their spectra, at lengths picked to
 * transform quickly. The constructor allocates the arrays and makes three plans bound to them, so
 * run() can be repeated once both inputs are refilled. One process-wide mutex covers making and
 * destroying plans, but not executing them.
 */
#include "engine/fft.h"

#include <algorithm>
#include <bit>
#include <mutex>

namespace velmora {

namespace {

std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

std::size_t fftLength(std::size_t need)
{
    // The power of two is the fallback; best shrinks as smaller products turn up, which also
    // tightens the loop bounds. For need = 11 it starts at 16, drops to 14 (2 x 7) and ends at 12
    // (4 x 3).
    std::size_t best = std::bit_ceil(std::max<std::size_t>(need, 2));
    for (std::size_t p2 = 2; p2 < best; p2 *= 2)
        for (std::size_t p3 = p2; p3 < best; p3 *= 3)
            for (std::size_t p5 = p3; p5 < best; p5 *= 5)
                for (std::size_t p7 = p5; p7 < best; p7 *= 7)
                    if (p7 >= need)
                        best = p7;
    return best;
}

void PlanFree::operator()(fftw_plan_s* p) const
{
    const std::lock_guard guard(plannerLock());
    fftw_destroy_plan(p);
}

Plan forwardPlan(std::size_t length, double* in, fftw_complex* out)
{
    const std::lock_guard guard(plannerLock());
    return Plan(fftw_plan_dft_r2c_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE));
}

Plan backwardPlan(std::size_t length, fftw_complex* in, double* out)
{
    const std::lock_guard guard(plannerLock());
    return Plan(fftw_plan_dft_c2r_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE));
}

CircularConvolution::CircularConvolution(std::size_t length)
    : length_(length), signal_(fftwArray<double>(length)), kernel_(fftwArray<double>(length)),
      signalSpectrum_(fftwArray<fftw_complex>(length / 2 + 1)),
      kernelSpectrum_(fftwArray<fftw_complex>(length / 2 + 1)),
      forwardSignal_(forwardPlan(length, signal_.get(), signalSpectrum_.get())),
      forwardKernel_(forwardPlan(length, kernel_.get(), kernelSpectrum_.get())),
      backward_(backwardPlan(length, signalSpectrum_.get(), signal_.get()))
{
}

void CircularConvolution::run()
{
    fftw_execute(forwardSignal_.get());
    fftw_execute(forwardKernel_.get());
    const double inverse = 1 / static_cast<double>(length_);
    // The spectrum of real input is conjugate symmetric, so bins 0 to length/2 carry it whole.
    // FFTW leaves a round trip scaled by length, hence the factor inverse.
    for (std::size_t f = 0; f <= length_ / 2; ++f) {
        const double a = signalSpectrum_[f][0], b = signalSpectrum_[f][1];
        const double c = kernelSpectrum_[f][0], d = kernelSpectrum_[f][1];
        signalSpectrum_[f][0] = (a * c - b * d) * inverse;
        signalSpectrum_[f][1] = (a * d + b * c) * inverse;
    }
    fftw_execute(backward_.get());
}

}  // namespace velmora
