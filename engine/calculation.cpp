#include "calculation.h"
namespace velmora {
double dif_gau(double, double, double) { return 0; }
RangePassResult rangePass(CouplingTable&, const std::string&) { return {}; }
StickResult stickSpectrum(const CouplingTable&, const std::string&, const std::string&) { return {}; }
LineShapeResult lineShape(const StickSpectrum&, const std::string&, const std::string&, const CalcSettings&) { return {}; }
CalcOutcome Calculator::calculate(CouplingTable&, const CalcSettings&) { return {}; }
}
