// Any TABLE text for velmora-calc: the reader refuses it with a message or gives a table whose
// record, written and read again, gives back the same cells and sigma. Whatever spin and count
// the table holds, judging its splitting takes no work that grows with them.
#include "engine/calculation.h"
#include "export/calcdfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const velmora::TableReadResult read = velmora::readTableText(text);
    if (read.error) {
        check(!read.error->empty());
        return 0;
    }
    check(read.table.rowCount() >= 1);
    for (const std::int64_t n : {std::int64_t{200}, std::int64_t{20'000'000}})
        (void)velmora::splittingRefusal(read.table, n);
    const std::string sigma = read.sigma.value_or("1.0");
    const std::string header = velmora::calculatedHeaderBlock(read.table, sigma);
    check(header.size() >= static_cast<std::size_t>(read.table.rowCount()) * 7);

    const velmora::TableReadResult again = velmora::readTableText(header);
    check(!again.error && again.sigma == sigma);
    check(again.table.rowCount() == read.table.rowCount());
    for (int r = 0; r < read.table.rowCount(); ++r)
        check(again.table.row(r) == read.table.row(r));
    return 0;
}
