#pragma once
// The document and the saved-file writers and reader (export/), in this one place: the
// calculated-spectrum file and the observed-and-calculated file of the last Calculate, and the
// record of such a file opened into the document.

#include "document/document.h"
#include "export/obcalfile.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The calculated-spectrum file of the last spectrum: its points, the line shape, detection and species that
// made it, the sigma text shown now, and the table of the grid now when the spectrum was one
// species' of shift 0 (otherwise the first species' of that calculation). Call with a spectrum.
std::string calculatedFileOf(const Document& document);

// The observed-and-calculated file likewise, naming `fileDum` (as the file system spells it) on
// its first line, with the observed spectrum and the overlay now.
ObservedCalculatedFile observedCalculatedFileOf(const Document& document, std::string_view fileDum);

// A saved file's record (or plain table lines) read into the document state `now`: the species
// with their tables (the first current), the frequency, the positions, the sigma when the record
// has one, its line shape (a record without one was Gaussian: gamma and the width variation
// stay) and its detection (a record without one was the plain first derivative); everything
// else stays.
struct OpenedRecord {
    std::optional<DocumentState> state;
    std::optional<std::string> error;  // why the text holds no table
};
OpenedRecord openRecord(std::string_view bytes, const DocumentState& now);

}  // namespace velmora
