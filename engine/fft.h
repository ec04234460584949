#pragma once
// Circular convolution of real sequences by FFTW, shared by the sums of lines. FFTW's planner
// is not thread-safe (a fit may calculate beside the window): planning and destroying plans are
// serialised here; running a plan is safe.

#include <fftw3.h>

#include <cstddef>
#include <memory>

namespace velmora {

// Smallest length of at least `need` whose factors are 2, 3, 5 and 7 (fast for FFTW), even.
std::size_t fftLength(std::size_t need);

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <typename T>
using FftwArray = std::unique_ptr<T[], FftwFree>;
template <typename T>
FftwArray<T> fftwArray(std::size_t n)
{
    return FftwArray<T>(static_cast<T*>(fftw_malloc(sizeof(T) * n)));
}

struct PlanFree {
    void operator()(fftw_plan_s* p) const;
};
using Plan = std::unique_ptr<fftw_plan_s, PlanFree>;
Plan forwardPlan(std::size_t length, double* in, fftw_complex* out);
Plan backwardPlan(std::size_t length, fftw_complex* in, double* out);

// signal <- signal (*) kernel, circular over `length` points: fill signal() and kernel(), run().
class CircularConvolution {
public:
    explicit CircularConvolution(std::size_t length);
    std::size_t length() const { return length_; }
    double* signal() { return signal_.get(); }
    double* kernel() { return kernel_.get(); }
    // Replaces signal() by the convolution; kernel() is left undefined.
    void run();

private:
    std::size_t length_;
    FftwArray<double> signal_, kernel_;
    FftwArray<fftw_complex> signalSpectrum_, kernelSpectrum_;
    Plan forwardSignal_, forwardKernel_, backward_;
};

}  // namespace velmora
