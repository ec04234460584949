// A TABLE text and a request around it whose numbers are any doubles (NaN, infinities, huge,
// tiny): the request's check and the cell reader take anything, a request the check refuses is
// never calculated, and a calculation that finishes gives a finite spectrum on the grid asked for,
// whose largest value is 100. Tables whose splitting is small are calculated in full.
#include "engine/pipeline.h"
#include "engine/tablecells.h"
#include "export/calcdfile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Reads the settings from the front of the input, one field at a time.
class Settings {
public:
    Settings(const std::uint8_t*& data, std::size_t& size) : data_(data), size_(size) {}

    std::uint8_t byte()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    double number()
    {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = bits << 8 | byte();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }

private:
    const std::uint8_t*& data_;
    std::size_t& size_;
};

velmora::CalcRequest requestFrom(Settings& in, const velmora::CouplingTable& table)
{
    using namespace velmora;
    CalcRequest r;
    r.species.front().table = table;
    const std::uint8_t flags = in.byte();
    r.shape = static_cast<LineShape>(flags % 3);
    r.positions = flags & 4 ? LinePositions::Exact : LinePositions::FirstOrder;
    if (flags & 8)
        r.frequency = flags & 16 ? in.number() : 9.5;
    if (flags & 32) {
        r.species.push_back(r.species.front());
        r.species.back().shift = in.number();
        r.species.back().g = in.number();
        r.species.back().weight = in.number();
    }
    if (flags & 64)
        r.species.front().widthVariation = {in.byte() % 4, in.number(), in.number()};
    const std::uint8_t range = in.byte() % 3;
    r.range.mode = static_cast<FieldRangeMode>(range);
    r.range.custom = {in.number(), in.number()};
    if (range == 1 && flags & 128)
        r.range.observed = FieldSpan{in.number(), in.number()};
    r.gamma = in.number();
    r.sigma = in.byte() % 2 ? in.number() : 1.0;
    r.xScale = in.byte() % 2 ? in.number() : 1.5;
    r.points = 100 + in.byte() * 8;
    r.broad = {in.byte() % 2 == 1, in.number(), in.number()};
    // The detection last, so that inputs without it keep the default.
    if (const std::uint8_t detection = in.byte()) {
        r.harmonic = detection % 4;  // 3 is refused
        r.modAmp = detection & 4 ? in.number() : 0;
        r.phase = detection & 8 ? in.number() : 0;
    }
    return r;
}

// Few enough lines that the whole calculation stays quick.
bool smallSplitting(const velmora::TableCells& cells)
{
    std::int64_t lines = 1;
    for (const velmora::RowCells& row : cells.rows) {
        if (!row.count || *row.count <= 0 || !row.spin2)
            continue;
        if (*row.count > 6 || *row.spin2 > 10 || *row.spin2 < 0)
            return false;
        for (std::int64_t k = 0; k < *row.count; ++k)
            lines *= *row.spin2 + 2;
        if (lines > 4096)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The settings take the first bytes (up to 96), the table the rest.
    std::size_t settingsSize = std::min<std::size_t>(size, 96);
    const std::string_view text(reinterpret_cast<const char*>(data) + settingsSize, size - settingsSize);
    velmora::TableReadResult read = velmora::readTableText(text);
    if (read.error)
        return 0;
    velmora::purgeUnfilledRows(read.table);
    const std::uint8_t* front = data;
    Settings settings(front, settingsSize);
    const velmora::CalcRequest r = requestFrom(settings, read.table);

    const auto refusal = velmora::requestRefusal(r);
    const velmora::TableCells cells = velmora::readTableCells(read.table);
    (void)velmora::tableReach(cells);
    if (!smallSplitting(cells))
        return 0;
    const velmora::CalcResult result = velmora::calculate(r);
    if (refusal)
        check(!result.finished());
    if (!result.finished()) {
        check(!result.messages.empty() && result.spectrum.empty());
        return 0;
    }
    check(result.spectrum.x_real.size() == static_cast<std::size_t>(r.points) + 1);
    check(result.range && result.range->from < result.range->to);
    double largest = -1;
    for (double y : result.spectrum.y_sum) {
        check(std::isfinite(y));
        largest = std::max(largest, y);
    }
    check(largest == 100);
    return 0;
}
