// The detection in a project: written only when not the plain first derivative, read back into
// the request with every digit, and a hostile value refused with a message naming its key.
#include "project/project.h"
#include "project/projectrequest.h"

#include <gtest/gtest.h>

#include <string>

using namespace velmora;

namespace {

// Row 0 of the table. Data rows follow this column order, so the coupling constant sits in column
// 4.
const TableRow kHeading{"Row",          "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)",
                        "Abundance (%)"};

// Goes through a Project because its table() turns rows of text into a CouplingTable. The coupling
// stays text here, which lets the test look for the very digits it put in.
CouplingTable tableWith(const std::string& coupling)
{
    Project holder;
    holder.rows = {kHeading, TableRow{"1", "14N (I=1)", "2", "1", coupling, "100"}};
    return holder.table();
}

// The shift and the weight need 17 significant digits: 0.1 + 0.2 is 0.30000000000000004, and a
// writer that rounded to 15 would bring back 0.3 and fail the comparison.
TEST(DetectionProject, aRequestWithDetectionAndFinePrecisionComesBackUnchanged)
{
    CalcRequest request;
    request.species.front().table = tableWith("15.593");
    SpeciesRequest second;
    second.table = tableWith("5.125");
    second.shift = 1.2345678901234567;
    second.weight = 0.1 + 0.2;
    request.species.push_back(second);
    request.sigma = 0.25;
    request.sigmaText = "0.25";
    request.harmonic = 2;
    request.modAmp = 0.7;
    request.phase = 12.5;

    Project project;
    putRequest(request, project);
    const std::string text = writeProject(project);
    // Pins the layout as well as the values: four spaces a level, the three keys in ascending
    // order, and a comma after the brace because another key follows.
    EXPECT_NE(text.find("\"detection\": {\n        \"harmonic\": 2,\n        \"modAmp\": 0.7,\n"
                        "        \"phase\": 12.5\n    },"),
              std::string::npos)
        << text;
    const ProjectRead read = readProject(text);
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_EQ(read.project->detection, (Detection{2, 0.7, 12.5}));
    CalcRequest back = requestFromProject(*read.project);
    // The observed range is left out of the comparison: it is emptied in the request read back,
    // and the original then takes the same empty value.
    back.range.observed.reset();
    request.range.observed = back.range.observed;
    EXPECT_TRUE(back == request);
    EXPECT_EQ(back.species[1].shift, 1.2345678901234567);
    // Column 4, row 1: the coupling of the first row below the heading, still the text that was
    // typed.
    EXPECT_EQ(back.species[1].table.cell(4, 1), "5.125");
}

// The search covers the whole text, so neither the key nor the word may turn up anywhere in a
// default project.
TEST(DetectionProject, thePlainFirstDerivativeWritesNoKeyAndAnAbsentKeyReadsAsIt)
{
    Project project;
    putRequest(CalcRequest{}, project);
    const std::string text = writeProject(project);
    EXPECT_EQ(text.find("detection"), std::string::npos);
    const ProjectRead read = readProject(text);
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_TRUE(read.project->detection.plain());

    // Each key alone; the others keep their defaults.
    Project phaseOnly;
    phaseOnly.detection.phase = -90;
    // A phase alone makes the detection differ from the plain one, so it is written; harmonic 1
    // and amplitude 0 must come back beside it.
    const ProjectRead again = readProject(writeProject(phaseOnly));
    ASSERT_TRUE(again.project) << again.error;
    EXPECT_EQ(again.project->detection, (Detection{1, 0, -90}));
}

// One refused value: the name labels the test, and the error is the whole message expected, not a
// part of it.
struct HostileCase {
    const char* name;
    const char* detection;  // the value of the "detection" key
    const char* error;
};

class HostileDetection : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileDetection, isRefusedNamingTheKey)
{
    // A complete project but for the value spliced in at the end, so the detection is the only
    // thing to refuse. The second literal needs its own delimiter because the heading contains a
    // bracket followed by a quote, which would end a plain raw string.
    const std::string text = std::string(R"({"format": "velmora-project", "version": 1, "table": {"rows": [["Row", )"
                                         R"("Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", )"
                                         R"json("Coupling Const (G)", "Abundance (%)"]]}, "detection": )json") +
                             GetParam().detection + "}";
    const ProjectRead read = readProject(text);
    EXPECT_FALSE(read.project);
    EXPECT_EQ(read.error, GetParam().error);
}

// 1e300 is whole as a double but far beyond any int, so it gets the same message as 1.5. In the
// last case each value is within its own limits and only the pair is refused, so the message names
// the detection and no single key.
INSTANTIATE_TEST_SUITE_P(
    Values, HostileDetection,
    ::testing::Values(
        HostileCase{"notAnObject", "[2]", "detection is not an object"},
        HostileCase{"harmonicThree", R"({"harmonic": 3})", "detection.harmonic is outside 0 to 2"},
        HostileCase{"harmonicNegative", R"({"harmonic": -1})", "detection.harmonic is outside 0 to 2"},
        HostileCase{"harmonicFraction", R"({"harmonic": 1.5})", "detection.harmonic is not a whole number"},
        HostileCase{"harmonicText", R"({"harmonic": "2"})", "detection.harmonic is not a whole number"},
        HostileCase{"harmonicHuge", R"({"harmonic": 1e300})", "detection.harmonic is not a whole number"},
        HostileCase{"modAmpNegative", R"({"modAmp": -0.5})", "detection.modAmp is outside 0 to 1000000"},
        HostileCase{"modAmpHuge", R"({"modAmp": 1e308})", "detection.modAmp is outside 0 to 1000000"},
        HostileCase{"modAmpNull", R"({"modAmp": null})", "detection.modAmp is not a number"},
        HostileCase{"phaseBeyondATurn", R"({"phase": 360.5})", "detection.phase is outside -360 to 360"},
        HostileCase{"phaseText", R"({"phase": "12.5"})", "detection.phase is not a number"},
        HostileCase{"modulatedAbsorption", R"({"harmonic": 0, "modAmp": 0.5})",
                    "detection: Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is recorded "
                    "without it (modulation amplitude 0)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
