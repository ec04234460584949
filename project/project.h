#pragma once
// A project: everything needed to bring the main window back as it was. The coupling table with
// its heading row and selection, the text or value of every parameter control, the overlay
// controls and the observed spectrum (its source path and its points, embedded so the project
// reopens when the file has moved). Kept as JSON ("format": "velmora-project", "version").
//
// Keys that later versions add (line shape, species, frequency, field range, detection) are
// optional: a
// project that lacks one reads as today's default.

#include "engine/couplingtable.h"
#include "engine/lineshapes.h"
#include "engine/species.h"
#include "engine/fieldrange.h"
#include "engine/inputlimits.h"
#include "observed/observedspectrum.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::string_view kProjectFormat = "velmora-project";
inline constexpr int kProjectVersion = 1;
// Data rows a project may hold; a larger table is refused as damaged.
inline constexpr int kProjectMaxRows = 10000;
inline constexpr std::string_view kProjectSuffix = ".velmora";

struct ProjectControls {
    std::string sigma = "1.0";     // sigma_disp
    bool broadComponent = false;   // the broad-component check box
    std::string sigma2 = "100";    // sigma2_disp
    std::string yFactor = "100";   // Y_factor
    int points = 2000;             // no_points
    int xScale = 15;               // X_Scale
    int yMargin = 20;              // Y_Margin
    std::string gaussMin = "-50";  // field range as last written by Calculate
    std::string gaussMax = "50";

    bool operator==(const ProjectControls&) const = default;
};

struct ProjectObserved {
    int display = 0;      // Obs_Disp
    Overlay overlay;      // Obs_Center, Field_Fine, Y_scale, Y_offset
    std::string source;   // the file the points were imported from
    std::string fileDum;  // the path last chosen in the import dialog
    std::vector<ObservedPoint> points;

    bool operator==(const ProjectObserved&) const = default;
};

// The model settings beyond the table: the line-shape panel as shown. Gamma and the width
// variation are kept while the shape is Gaussian too, for when the user turns back to a
// Lorentzian part; Calculate ignores them then.
struct ProjectModel {
    LineShapeSettings lineShape{LineShape::Gaussian, 0.1, {}};

    bool operator==(const ProjectModel&) const = default;
};

// One species' settings; every species but the first also holds its table (the first
// species' table is the project's table).
struct ProjectSpecies {
    std::string name;
    std::string weight = "100";
    std::string shift = "0";
    std::string g = "2.0023";
    std::string sigma;           // own width; empty: the common one
    std::vector<TableRow> rows;  // heading row first; empty for the first species
    // The Lorentzian width's variation over one row of this species' table; the first
    // species' is model.lineShape.widthVariation (this one is then unused).
    WidthVariation widthVariation;

    bool operator==(const ProjectSpecies&) const = default;
};

// The species, the microwave frequency and the line positions. The default is one species with
// today's settings, no frequency and first-order positions: such a project has no "species" key.
struct ProjectSpeciesSettings {
    std::vector<ProjectSpecies> list{ProjectSpecies{}};
    int current = 0;        // the species the main window's grid edits, from 0
    std::string frequency;  // GHz text; blank: off
    LinePositions positions = LinePositions::FirstOrder;

    bool operator==(const ProjectSpeciesSettings&) const = default;
};

// What the analysis view shows beyond the document: the field axis in millitesla instead of
// gauss. Written only when not the default (an "analysisView" object).
struct ProjectAnalysisView {
    bool millitesla = false;

    bool operator==(const ProjectAnalysisView&) const = default;
};

struct Project {
    std::vector<TableRow> rows{TableRow{}, TableRow{}};  // heading row first, as at start-up
    int colSelected = 0;
    int rowSelected = 0;
    ProjectControls controls;
    ProjectObserved observed;
    ProjectSpeciesSettings species;
    ProjectModel model;  // written only when it differs from the default
    // Kept only when not automatic; the observed span is never stored (it follows the points).
    FieldRangeSetting fieldRange;
    ProjectAnalysisView analysisView;  // written only when it differs from the default
    // The harmonic, modulation amplitude and phase: a "detection" object, written only when not
    // the plain first derivative; an absent key reads as its default.
    Detection detection;

    CouplingTable table() const;
    void setTable(const CouplingTable& table);
    // Every species with its table, the first holding table(). setSpecies takes the first
    // species' table as the project's table (with its selection) and the others' tables with
    // their settings; the frequency, positions and current species are set apart.
    std::vector<Species> allSpecies() const;
    void setSpecies(const std::vector<Species>& species);

    bool operator==(const Project&) const = default;
};

// The project as JSON text (UTF-8, indented, LF line ends), byte for byte as earlier versions
// wrote it with Qt's JSON classes.
std::string writeProject(const Project& project);

struct ProjectRead {
    std::optional<Project> project;
    std::string error;  // names the field that is wrong; empty when project is set
};

// Reads a project file's bytes. More than kMaxTableBytes, a text that is not JSON, another
// format, a newer version, a missing or wrongly typed field, more than kProjectMaxRows data
// rows, a value outside its control's range, or observed points that the import could not have
// left (more than kMaxObservedPoints, not finite, intensities beyond -100..+100, the last field
// below the first) give no project and a message naming the field. Texts of the file that a
// message quotes go through quotedText. Memory stays within the project read and the bytes.
ProjectRead readProject(std::string_view bytes);

// True when the bytes look like a project file (their first non-blank character opens a JSON
// object), so that Open refuses a damaged project instead of importing it as a spectrum.
bool looksLikeProject(std::string_view bytes);

}  // namespace velmora
