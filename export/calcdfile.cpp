#include "calcdfile.h"
namespace velmora {
std::string calculatedHeaderBlock(const CouplingTable&, std::string_view) { return {}; }
std::string calculatedDataLine(double, double) { return {}; }
std::string calculatedSpectrumFile(const CouplingTable&, std::string_view, const Spectrum&) { return {}; }
}
