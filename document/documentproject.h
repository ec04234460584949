#pragma once
// The project file is the document's format: a document state as a project and back, in this
// one place. The request goes through requestFromProject and putRequest; the texts a project
// keeps beyond the request's values (the broad component's boxes, the custom range, the range
// boxes) come from the view state, so that a project opened and saved again keeps its bytes.

#include "document/document.h"
#include "project/project.h"

namespace velmora {

// The state as a project: the first species' table as its table, the grid species' selection.
Project projectOf(const DocumentState& state);
// The state a project brings; a current species beyond the list is the last one.
DocumentState documentStateOf(const Project& project);

}  // namespace velmora
