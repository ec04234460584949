#pragma once
// A project as the typed request of a calculation, and a request written back into a project.
// The project keeps the texts the user typed; the request holds their values. Writing a request
// into a project keeps every text whose value the request leaves unchanged, so that a project
// read into a request and written back is the same project, byte for byte.

#include "engine/request.h"
#include "project/project.h"

namespace velmora {

// Every setting of the project as a value: the species with their tables, weights, shifts,
// g-values and own sigmas (species 1's width variation from model.widthVariation), the
// frequency and line positions, sigma with its text, the line shape, the field range (with the
// observed sweep as the overlay places it, when points are loaded), the points, X_Scale as a
// factor (tenths / 10), the broad component, the overlay and the detection. A number text that does not read
// (only in a project that readProject did not give) becomes NaN, which requestRefusal refuses.
CalcRequest requestFromProject(const Project& project);

// Writes the request's values into the project: each text that already reads as the value is
// kept, any other becomes the shortest text that reads back as it; X_Scale is the factor in
// tenths, ties to even. The current species stays unless the list no longer holds it.
void putRequest(const CalcRequest& request, Project& project);

}  // namespace velmora
