#pragma once
// Eight ordinary radicals for the fit's search: synthetic observed spectra with seeded noise of
// 2 % of the largest value, and coupling tables whose couplings start 20 to 30 % off the true
// ones (some high, some low, some as good as exchanged between rows).

#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <string>
#include <vector>

namespace velmora::testing {

struct RadicalCase {
    const char* name;
    std::vector<Row> startRows;
    std::vector<double> trueCouplings;  // gauss, one per row
    std::string startSigma;
    ObservedRecipe recipe;
};

inline Row phosphorus(std::string coupling, std::string count = "1")
{
    return {"31P (I=1/2)", "1", std::move(count), std::move(coupling)};
}

inline std::vector<RadicalCase> ordinaryRadicals()
{
    constexpr double noise = 0.02;
    return {
        {"naphthalene",
         {proton("6.13", "4"), proton("1.37", "4")},
         {4.90, 1.83},
         "0.3",
         {{{1, 4, 4.90}, {1, 4, 1.83}}, 0.2, 3480, 0.04, 1024, noise, 21}},
        {"anthracene",
         {proton("4.11", "2"), proton("3.51", "4"), proton("1.19", "4")},
         {5.34, 2.74, 1.57},
         "0.3",
         {{{1, 2, 5.34}, {1, 4, 2.74}, {1, 4, 1.57}}, 0.2, 3480, 0.04, 1024, noise, 22}},
        {"perinaphthenyl",
         {proton("4.71", "6"), proton("2.35", "3")},
         {6.28, 1.81},
         "0.3",
         {{{1, 6, 6.28}, {1, 3, 1.81}}, 0.2, 3480, 0.06, 1024, noise, 23}},
        {"pentaceneLike",
         {proton("6.35", "2"), proton("2.72", "4"), proton("1.26", "4")},
         {5.08, 3.53, 1.01},
         "0.3",
         {{{1, 2, 5.08}, {1, 4, 3.53}, {1, 4, 1.01}}, 0.2, 3480, 0.04, 1024, noise, 24}},
        {"nitroxideWithTwelveMethylProtons",
         {nitrogen("11.86"), proton("0.52", "12")},
         {15.60, 0.41},
         "0.3",
         {{{2, 1, 15.60}, {1, 12, 0.41}}, 0.2, 3480, 0.03, 1600, noise, 25}},
        {"wursterLikeCation",
         {nitrogen("8.81", "2"), proton("5.14", "12"), proton("2.52", "4")},
         {7.05, 6.77, 1.97},
         "0.3",
         {{{2, 2, 7.05}, {1, 12, 6.77}, {1, 4, 1.97}}, 0.2, 3480, 0.05, 2560, noise, 26}},
        {"phosphoranyl",
         {phosphorus("906.75"), proton("7.39")},
         {725.40, 9.60},
         "1.2",
         {{{1, 1, 725.40}, {1, 1, 9.60}}, 1.0, 3480, 0.4, 2048, noise, 27}},
        {"dpphLikeNitrogenPair",
         {nitrogen("7.2"), nitrogen("10.11")},
         {9.35, 7.90},
         "1",
         {{{2, 1, 9.35}, {2, 1, 7.90}}, 0.8, 3480, 0.05, 1024, noise, 28}},
    };
}

}  // namespace velmora::testing
