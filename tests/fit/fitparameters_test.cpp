// The fit's parameters of a request, their names as the front ends take them, and the choice of
// free values: the one list velmora-calc, Python and the fit window share.
#include "fit/fitparameters.h"

#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// Sets the table only, so every other value of the species keeps its default. Cases that need a
// species with its own sigma or a width variation change the returned request afterwards.
SpeciesRequest speciesOf(const std::vector<Row>& rows)
{
    SpeciesRequest s;
    s.table = makeTable(rows);
    return s;
}

// The names of the parameters, the free ones marked with "*".
std::string listed(const std::vector<ModelParameter>& list)
{
    // The separator is added only once text holds something, so the result has no leading or
    // trailing space and compares exactly with an expected string such as "a1* a2* sigma*".
    std::string text;
    for (const ModelParameter& p : list)
        text += (text.empty() ? "" : " ") + p.name + (p.freeByDefault ? "*" : "");
    return text;
}

// Pairs the two vectors by position, so free needs an entry for each parameter in the list; the
// indexing is unchecked. The names come out in list order, whatever order they were asked for in.
std::string freed(const std::vector<ModelParameter>& list, const std::vector<bool>& free)
{
    std::string text;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (free[i])
            text += (text.empty() ? "" : " ") + list[i].name;
    return text;
}

CalcRequest nitroxide()
{
    CalcRequest r;
    // The empty row in the middle makes table rows and couplings count differently: the proton
    // stands in row 3 but is the second coupling, a2.
    r.species = {speciesOf({nitrogen("15"), Row{"", "", "", "", ""}, proton("2", "2")})};
    return r;
}

// Neither species has a sigma of its own, so the list holds one shared "sigma". Couplings of the
// first species are named without a prefix, a1 and a2, those of the second as 2:a1 and 2:a2. Later
// helpers start from this mixture.
CalcRequest twoAdducts()
{
    CalcRequest r;
    r.species = {speciesOf({nitrogen("14.9"), proton("14.9")}), speciesOf({nitrogen("16.1"), proton("23")})};
    return r;
}

struct ListCase {
    const char* name;
    // A plain function pointer, so the request is built when the test runs and not when the cases
    // are registered. The lambdas below convert to it because they capture nothing.
    CalcRequest (*request)();
    // Names in list order, with a star on each one free by default; a changed order fails the case
    // as much as a missing name does.
    std::string expected;
    friend void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class ModelParameterList : public ::testing::TestWithParam<ListCase> {};

TEST_P(ModelParameterList, namesEveryValueOfTheModelWithItsDefault)
{
    // Comparing one string checks the names, their order and their defaults together.
    EXPECT_EQ(listed(modelParameters(GetParam().request())), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ModelParameterList,
    ::testing::Values(ListCase{"classicGaussian", &nitroxide, "a1* a2* sigma* center* scale* offset"},
                      ListCase{"lorentzianHasNoSigma",
                               [] {
                                   CalcRequest r = nitroxide();
                                   r.shape = LineShape::Lorentzian;
                                   return r;
                               },
                               "a1* a2* gamma* center* scale* offset"},
                      ListCase{"voigtVaryingOverTheNitrogen",
                               [] {
                                   CalcRequest r = nitroxide();
                                   r.shape = LineShape::Voigt;
                                   // This setting adds width-b and width-c to the list, both free,
                                   // between gamma and center.
                                   r.species[0].widthVariation = {1, 0, 0};
                                   return r;
                               },
                               "a1* a2* sigma* gamma* width-b* width-c* center* scale* offset"},
                      ListCase{"mixtureSharesFreeShiftsHeld", &twoAdducts,
                               "a1* a2* 2:a1* 2:a2* sigma* 1:weight* 2:weight* 1:shift 2:shift center* scale* offset"},
                      ListCase{"frequencyFreesGHoldsTheCentre",
                               [] {
                                   CalcRequest r = nitroxide();
                                   // With a frequency the list gains 1:g, free, and center loses
                                   // its star: both place the same lines, so freeing the two
                                   // together would leave the fit no way to tell them apart.
                                   r.frequency = 9.5;
                                   return r;
                               },
                               "a1* a2* sigma* 1:g* center scale* offset"},
                      ListCase{
                          "ownSigmaOfTheSecondSpecies",
                          [] {
                              CalcRequest r = twoAdducts();
                              // A sigma of its own gives species 2 the extra entry 2:sigma, while
                              // the plain sigma stays for species 1. The frequency set next
                              // replaces both shifts by 1:g and 2:g.
                              r.species[1].sigma = 0.8;
                              r.frequency = 9.5;
                              return r;
                          },
                          "a1* a2* 2:a1* 2:a2* sigma* 2:sigma* 1:weight* 2:weight* 1:g* 2:g* center scale* offset"},
                      ListCase{"modulationOffersItsAmplitudeAndThePhaseHeld",
                               [] {
                                   CalcRequest r = nitroxide();
                                   // A modulation amplitude brings in mod-amp and phase, both
                                   // without a star: they are offered but stay held until a caller
                                   // names them.
                                   r.modAmp = 0.5;
                                   return r;
                               },
                               "a1* a2* sigma* mod-amp phase center* scale* offset"},
                      ListCase{"aPhaseOrASecondHarmonicOffersBoth",
                               [] {
                                   CalcRequest r = nitroxide();
                                   // The second harmonic alone is enough to list both detection
                                   // values; the request sets neither an amplitude nor a phase.
                                   r.harmonic = 2;
                                   return r;
                               },
                               "a1* a2* sigma* mod-amp phase center* scale* offset"},
                      ListCase{"theAbsorptionHasNoModulation",
                               [] {
                                   CalcRequest r = nitroxide();
                                   // Harmonic 0 keeps phase in the list but drops mod-amp, so
                                   // naming mod-amp for such a request is refused.
                                   r.harmonic = 0;
                                   return r;
                               },
                               "a1* a2* sigma* phase center* scale* offset"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(ModelParameterList, couplingsKeepTheirTableRowsAndLabels)
{
    const std::vector<ModelParameter> single = modelParameters(nitroxide());
    EXPECT_EQ(single[1].row, 3);  // row 2 is unfilled
    // Coupling numbers skip unfilled rows and start at 1, which is why row 3 gives coupling 2 and
    // the name a2.
    EXPECT_EQ(single[1].coupling, 2);
    EXPECT_EQ(single[1].label, "Row 3: 1H (I=1/2)");
    const std::vector<ModelParameter> mixed = modelParameters(twoAdducts());
    // Index 2 is the first coupling of the second species, since a1 and a2 of the first come
    // before it.
    EXPECT_EQ(mixed[2].label, "Species 2, row 1: 14N (I=1)");
    // The species field counts from 0, while labels and name prefixes count from 1: species 1 here
    // is "Species 2" and "2:".
    EXPECT_EQ(mixed[2].species, 1);
}

namespace {

struct NameCase {
    std::string name;
    bool accepted;
};

}  // namespace

class FitNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FitNames, areCheckedByTheirSpellingAlone)
{
    // A refusal is an optional text, so an empty one means the name is accepted. No model is
    // passed in: a name may be well spelled and still be missing from a given model, which
    // chooseFitParameters reports.
    EXPECT_EQ(!fitNameRefusal(GetParam().name), GetParam().accepted) << GetParam().name;
}

// The refused spellings mark the edges of the grammar. Coupling and species numbers start at 1
// without leading zeros, and species 65 is too high. The singular weight and shift need a species
// prefix, the plural weights refuses one, and g works with or without. Values shared by all
// species, such as gamma, center and phase, take no prefix, and case matters.
INSTANTIATE_TEST_SUITE_P(Spellings, FitNames,
                         ::testing::Values(NameCase{"a1", true}, NameCase{"a12", true}, NameCase{"2:a1", true},
                                           NameCase{"couplings", true}, NameCase{"3:couplings", true},
                                           NameCase{"sigma", true}, NameCase{"2:sigma", true}, NameCase{"gamma", true},
                                           NameCase{"width-b", true}, NameCase{"2:width-c", true},
                                           NameCase{"weights", true}, NameCase{"g", true}, NameCase{"shifts", true},
                                           NameCase{"2:weight", true}, NameCase{"1:g", true}, NameCase{"2:shift", true},
                                           NameCase{"center", true}, NameCase{"scale", true}, NameCase{"offset", true},
                                           NameCase{"mod-amp", true}, NameCase{"phase", true},
                                           NameCase{"2:phase", false}, NameCase{"modamp", false}, NameCase{"a0", false},
                                           NameCase{"a01", false}, NameCase{"b1", false}, NameCase{"weight", false},
                                           NameCase{"shift", false}, NameCase{"0:a1", false}, NameCase{"65:a1", false},
                                           NameCase{"02:a1", false}, NameCase{"2:", false}, NameCase{"2:gamma", false},
                                           NameCase{"2:center", false}, NameCase{"2:weights", false},
                                           NameCase{"", false}, NameCase{"Sigma", false}));

TEST(FitNames, refusalNamesTheTextAndTheNamesThereAre)
{
    // An unknown name and a known name with a wrong prefix get different texts. With value_or, a
    // name accepted by mistake fails the comparison instead of reading an empty optional.
    EXPECT_EQ(fitNameRefusal("b1").value_or(""),
              "unknown fit parameter 'b1' (a1, a2, ..., couplings, sigma, gamma, width-b, width-c, weights, g, "
              "shifts, mod-amp, phase, center, scale, offset; K:NAME for species K, and K:weight, K:g, K:shift)");
    EXPECT_EQ(fitNameRefusal("2:gamma").value_or(""), "'2:gamma': gamma is not a value of one species");
}

namespace {

struct ChoiceCase {
    const char* name;
    CalcRequest (*request)();
    std::vector<std::string> free, fix;
    std::string expected;  // the free names, or the refusal
    // Compared in full, so a case with an empty list also checks that no note is given.
    std::vector<std::string> notes;
    friend void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }
};

// The frequency puts 1:g and 2:g in the list in place of the shifts, with the centre held by
// default.
CalcRequest withFrequency()
{
    CalcRequest r = twoAdducts();
    r.frequency = 9.5;
    return r;
}

CalcRequest ownSigmaOfSpeciesTwo()
{
    CalcRequest r = twoAdducts();
    // The copy must come before the next line sets sigma. That way species 3 still shares the
    // plain sigma with species 1, and only species 2 has its own; in the other order species 3
    // would carry 0.8 too.
    r.species.push_back(r.species[1]);
    r.species[1].sigma = 0.8;
    return r;
}

}  // namespace

class FitNameChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FitNameChoices, applyTheDefaultsThenFreeThenFix)
{
    const ChoiceCase& c = GetParam();
    const std::vector<ModelParameter> list = modelParameters(c.request());
    const FitChoice choice = chooseFitParameters(list, c.free, c.fix);
    // The refusal is looked at first, so the free flags are read only when the choice was
    // accepted.
    EXPECT_EQ(choice.refusal ? *choice.refusal : freed(list, choice.free), c.expected);
    EXPECT_EQ(choice.notes, c.notes);
}

// For fixWinsOverFree, offset starts held, the free list frees it and the fix list holds it again
// along with scale, leaving center as the last free name. A shared value can be fixed through any
// species that uses it: 3:sigma holds the plain sigma, while 2:sigma stays free. When a request
// frees two values that place the same lines, the centre stays free and the first species' shift
// or g is held, with a note; the second species' value stays free.
INSTANTIATE_TEST_SUITE_P(
    Names, FitNameChoices,
    ::testing::Values(
        ChoiceCase{"defaults", &twoAdducts, {}, {}, "a1 a2 2:a1 2:a2 sigma 1:weight 2:weight center scale", {}},
        ChoiceCase{"fixOneCouplingOfSpeciesTwo",
                   &twoAdducts,
                   {},
                   {"2:a2"},
                   "a1 a2 2:a1 sigma 1:weight 2:weight center scale",
                   {}},
        ChoiceCase{"plainNamesAreSpeciesOne",
                   &twoAdducts,
                   {},
                   {"couplings", "1:a1"},
                   "2:a1 2:a2 sigma 1:weight 2:weight center scale",
                   {}},
        ChoiceCase{"groupOfOneSpecies", &twoAdducts, {}, {"2:couplings", "weights"}, "a1 a2 sigma center scale", {}},
        ChoiceCase{"fixWinsOverFree",
                   &twoAdducts,
                   {"offset"},
                   {"offset", "scale"},
                   "a1 a2 2:a1 2:a2 sigma 1:weight 2:weight center",
                   {}},
        ChoiceCase{"sharedSigmaByAnyOfItsSpecies",
                   &ownSigmaOfSpeciesTwo,
                   {},
                   {"3:sigma"},
                   "a1 a2 2:a1 2:a2 3:a1 3:a2 2:sigma 1:weight 2:weight 3:weight center scale",
                   {}},
        ChoiceCase{"shiftsBesideTheCentreHoldSpeciesOne",
                   &twoAdducts,
                   {"shifts"},
                   {},
                   "a1 a2 2:a1 2:a2 sigma 1:weight 2:weight 2:shift center scale",
                   {"1:shift is held: the centre is free, and both place the same lines."}},
        ChoiceCase{"centreBesideGHoldsTheFirstG",
                   &withFrequency,
                   {"center"},
                   {},
                   "a1 a2 2:a1 2:a2 sigma 1:weight 2:weight 2:g center scale",
                   {"1:g is held: the centre is free, and both place the same lines."}},
        ChoiceCase{"aNameTheModelLacks", &twoAdducts, {"2:a3"}, {}, "this model has no parameter '2:a3'", {}},
        ChoiceCase{"gWithoutAFrequency", &twoAdducts, {"g"}, {}, "this model has no parameter 'g'", {}},
        ChoiceCase{"aMisspelling",
                   &twoAdducts,
                   {},
                   {"sigmas"},
                   "unknown fit parameter 'sigmas' (a1, a2, ..., couplings, sigma, gamma, width-b, width-c, "
                   "weights, g, shifts, mod-amp, phase, center, scale, offset; K:NAME for species K, and K:weight, K:g, K:shift)",
                   {}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });
