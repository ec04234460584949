/*
 * Converts a document state into the project structure and back. Saving writes the view's texts
 * first, then the request, then the grid species' selection and the observed points. Opening
 * rebuilds the request first, since the current species is clamped against its list and the
 * selection then goes to that species' table. A view field added to one direction needs its
 * counterpart in the other, or it is lost on a round trip.
 */
#include "document/documentproject.h"

#include "project/projectrequest.h"

#include <algorithm>

namespace velmora {

Project projectOf(const DocumentState& state)
{
    const ViewState& v = state.view;
    Project p;
    // The texts first: putRequest keeps each one that reads as the request's value.
    p.controls.sigma2 = v.broadSigmaText;
    p.controls.yFactor = v.broadFactorText;
    p.fieldRange.from = v.rangeFrom;
    p.fieldRange.to = v.rangeTo;
    putRequest(state.request, p);
    p.species.current = static_cast<int>(v.currentSpecies);
    // The current species must be within the list: at() throws otherwise, and nothing is returned.
    const CouplingTable& grid = state.request.species.at(v.currentSpecies).table;
    p.colSelected = grid.col_selected;
    p.rowSelected = grid.row_selected;
    p.controls.yMargin = v.yMargin;
    p.controls.gaussMin = v.gaussMin;
    p.controls.gaussMax = v.gaussMax;
    p.observed.display = v.obsDisp;
    p.analysisView.millitesla = v.analysisMillitesla;
    p.observed.fileDum = state.fileDum;
    if (!state.observed.empty())
        p.observed.source = state.fileDum;
    p.observed.points = state.observed.points();
    return p;
}

DocumentState documentStateOf(const Project& project)
{
    DocumentState state;
    state.request = requestFromProject(project);
    // The clamp below needs a last index of at least 0. With three species, a stored current of 5
    // becomes 2 and -1 becomes 0.
    if (state.request.species.empty())
        state.request.species.emplace_back();
    ViewState& v = state.view;
    v.currentSpecies = static_cast<std::size_t>(
        std::clamp(project.species.current, 0, static_cast<int>(state.request.species.size()) - 1));
    // The project's selection is the grid's: it goes with the grid species' table.
    std::vector<SpeciesRequest>& species = state.request.species;
    // With species 0 current nothing has to move.
    if (v.currentSpecies != 0) {
        species[v.currentSpecies].table.col_selected = project.colSelected;
        species[v.currentSpecies].table.row_selected = project.rowSelected;
        species[0].table.col_selected = species[0].table.row_selected = 0;
    }
    v.yMargin = project.controls.yMargin;
    v.obsDisp = project.observed.display;
    v.analysisMillitesla = project.analysisView.millitesla;
    v.gaussMin = project.controls.gaussMin;
    v.gaussMax = project.controls.gaussMax;
    v.broadSigmaText = project.controls.sigma2;
    v.broadFactorText = project.controls.yFactor;
    v.rangeFrom = project.fieldRange.from;
    v.rangeTo = project.fieldRange.to;
    state.observed.assign(project.observed.points);
    state.fileDum = project.observed.fileDum;
    return state;
}

}  // namespace velmora
