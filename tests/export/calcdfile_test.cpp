#include "export/calcdfile.h"
#include "engine/calculation.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace velmora;

namespace {
std::vector<std::string> lines(const std::string& bytes)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t pos; (pos = bytes.find("\r\n", start)) != std::string::npos; start = pos + 2)
        out.push_back(bytes.substr(start, pos - start));
    EXPECT_EQ(start, bytes.size()) << "file must end with CR LF and hold nothing after it";
    return out;
}
}

TEST(CalculatedFile, ProtonExampleByteForByte)
{
    CouplingTable t = velmora::testing::makeTable({velmora::testing::proton()});
    Calculator calc;
    ASSERT_TRUE(calc.calculate(t, {}).drawn);
    const std::string bytes = calculatedSpectrumFile(t, "1.0", calc.spectrum());
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1);

    const auto l = lines(bytes);
    ASSERT_EQ(l.size(), 2 + 2 + 5 + 2001u);
    EXPECT_EQ(l[0], "Coupling constants and other parameters used: ");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2], "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)");
    EXPECT_EQ(l[3], "1\t1H (I=1/2)\t1\t1\t10\t100");
    EXPECT_EQ(l[4], "");
    EXPECT_EQ(l[5], "The broadening factor for the Gaussian function: Sigma = 1.0");
    EXPECT_EQ(l[6], "");
    EXPECT_EQ(l[7], "Simulated Spectral Data: ");
    EXPECT_EQ(l[8], "");
    EXPECT_EQ(l[9], "   -9.000000\t  0.22123574");
    EXPECT_EQ(l[10], "   -8.991000\t  0.22882003");
    EXPECT_EQ(l[9 + 1000], "    0.000000\t  0.00000000");
    EXPECT_EQ(l[9 + 2000], "    9.000000\t -0.22123574");
}

TEST(CalculatedFile, BlankHeadingRowIsFiveTabs)
{
    CouplingTable t = velmora::testing::makeTable({velmora::testing::proton()}, false);
    const std::string header = calculatedHeaderBlock(t, "0.5");
    EXPECT_NE(header.find("\r\n\r\n\t\t\t\t\t\r\n1\t1H"), std::string::npos);
}
