#include "export/calcdfile.h"

#include "engine/numtext.h"

namespace velmora {

namespace {
constexpr const char* kEol = "\r\n";
}

std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText)
{
    std::string out = "Coupling constants and other parameters used: ";
    out += kEol;
    out += kEol;
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 0; c < kColumns - 1; ++c) {
            out += table.cell(c, r);
            out += '\t';
        }
        out += table.cell(kColumns - 1, r);
        out += kEol;
    }
    out += kEol;
    out += "The broadening factor for the Gaussian function: Sigma = ";
    out += sigmaText;
    out += kEol;
    out += kEol;
    out += "Simulated Spectral Data: ";
    out += kEol;
    out += kEol;
    return out;
}

std::string calculatedDataLine(double field, double intensity)
{
    return formatFixed(field, 12, 6) + '\t' + formatFixed(intensity, 12, 8) + kEol;
}

std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText,
                                   const Spectrum& spectrum)
{
    std::string out = calculatedHeaderBlock(table, sigmaText);
    out.reserve(out.size() + spectrum.x_real.size() * 27);
    for (std::size_t i = 0; i < spectrum.x_real.size(); ++i)
        out += calculatedDataLine(spectrum.x_real[i], spectrum.y_sum[i]);
    return out;
}

} // namespace velmora
