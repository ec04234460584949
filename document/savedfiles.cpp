#include "document/savedfiles.h"

#include "export/calcdfile.h"
#include "engine/numtext.h"
#include "project/projectrequest.h"

#include <limits>

namespace velmora {

namespace {

// One species without a shift or an own width, no frequency, first-order positions: the spectrum
// is that of the grid's table alone and the file records nothing else.
bool oneTable(const CalcRequest& r)
{
    return r.species.size() == 1 && !r.frequency && r.positions == LinePositions::FirstOrder &&
           r.species.front().shift == 0 && !r.species.front().sigma;
}

// The parts of a saved file's record that come from the calculation.
struct Record {
    const CouplingTable* table = nullptr;
    LineShapeSettings shape;
    SpeciesRecord species;
    Detection detection;
};

Record recordOf(const Document& document)
{
    const CalcRequest& used = document.calculatedRequest();
    Record r;
    r.detection = used.detection();
    if (used.shape != LineShape::Gaussian)
        r.shape = used.lineShapeOf(0);
    if (oneTable(used)) {
        r.table = &document.gridTable();
        return r;
    }
    r.table = &used.species.front().table;
    // The species as a project writes their texts.
    Project texts;
    putRequest(used, texts);
    r.species = SpeciesRecord{texts.allSpecies(), texts.species.frequency, texts.species.positions};
    return r;
}

}  // namespace

std::string calculatedFileOf(const Document& document)
{
    const Record r = recordOf(document);
    return calculatedSpectrumFile(*r.table, document.request().sigmaText, document.result().spectrum, r.shape,
                                  r.species, r.detection);
}

ObservedCalculatedFile observedCalculatedFileOf(const Document& document, std::string_view fileDum)
{
    const Record r = recordOf(document);
    return observedCalculatedFile(fileDum, *r.table, document.request().sigmaText, document.observed(),
                                  document.request().overlay, document.result().spectrum, r.shape, r.species,
                                  r.detection);
}

OpenedRecord openRecord(std::string_view bytes, const DocumentState& now)
{
    TableReadResult read = readTableText(bytes);
    if (read.error)
        return {std::nullopt, read.error};
    DocumentState opened = now;
    CalcRequest& r = opened.request;
    const std::vector<SpeciesRequest> before = r.species;
    if (read.species.species.empty()) {
        r.species = {SpeciesRequest{}};
        r.species.front().table = std::move(read.table);
        r.frequency.reset();
        r.positions = LinePositions::FirstOrder;
    } else {
        // The species' values as a project reads their texts.
        Project texts;
        texts.setSpecies(read.species.species);
        texts.species.frequency = read.species.frequency;
        texts.species.positions = read.species.positions;
        const CalcRequest recorded = requestFromProject(texts);
        r.species = recorded.species;
        r.frequency = recorded.frequency;
        r.positions = recorded.positions;
    }
    // A Gaussian record keeps gamma and each species' width variation for a later Lorentzian part.
    for (std::size_t i = 0; i < r.species.size(); ++i)
        r.species[i].widthVariation = i < before.size() ? before[i].widthVariation : WidthVariation{};
    r.shape = LineShape::Gaussian;
    if (read.lineShape && read.lineShape->shape != LineShape::Gaussian) {
        r.shape = read.lineShape->shape;
        r.gamma = read.lineShape->gamma;
        // The record's width variation applied to every species.
        for (SpeciesRequest& s : r.species)
            s.widthVariation = read.lineShape->widthVariation;
    }
    // A record without detection lines was calculated as the plain first derivative.
    const Detection detection = read.detection.value_or(Detection{});
    r.harmonic = detection.harmonic;
    r.modAmp = detection.modAmp;
    r.phase = detection.phase;
    if (read.sigma) {
        r.sigmaText = *read.sigma;
        r.sigma = parseReal(*read.sigma).value_or(std::numeric_limits<double>::quiet_NaN());
    }
    opened.view.currentSpecies = 0;
    return {std::move(opened), std::nullopt};
}

}  // namespace velmora
