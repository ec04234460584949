#include "observed/bruker.h"

#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "engine/request.h"
#include "observed/boundedfile.h"
#include "observed/observedspectrum.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <system_error>
#include <tuple>
#include <utility>

namespace velmora {

namespace fs = std::filesystem;

namespace {

// Descriptors and parameter files are a few kilobytes; anything far larger is not one, and is
// not read into memory.
constexpr std::uintmax_t kMaxDescriptorBytes = 16u * 1024u * 1024u;

// Points of an ESP/WinEPR file whose parameters state no count.
constexpr std::int64_t kEspDefaultPoints = 1024;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = upperAscii(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool hasLowerCaseLetter(std::string_view text)
{
    for (char c : text)
        if (c >= 'a' && c <= 'z')
            return true;
    return false;
}

// A value of the file in a message: quoted, shortened when long, control characters as '?'.
std::string inQuotes(std::string_view text)
{
    return quotedText(text);
}

// Calls f for every line; CR, LF and CR LF all end a line (ESP parameter files use bare CR).
void forEachLine(std::string_view text, const std::function<void(std::string_view)>& f)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        f(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// "KEY value": the key is the first run of characters above code 32, the value the trimmed rest.
std::pair<std::string_view, std::string_view> splitKeyword(std::string_view line)
{
    line = trimmed(line);
    std::size_t keyEnd = 0;
    while (keyEnd < line.size() && static_cast<unsigned char>(line[keyEnd]) > 32)
        ++keyEnd;
    return {line.substr(0, keyEnd), trimmed(line.substr(keyEnd))};
}

// BES3T writes text values between single quotes: XUNI 'G'.
std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
        return value.substr(1, value.size() - 2);
    return value;
}

// The keyword table of a descriptor or parameter file. A key that appears twice with different
// values is remembered, so that a reader using it can refuse rather than pick one.
class Keywords {
public:
    void add(std::string_view key, std::string_view value)
    {
        auto [it, inserted] = values_.try_emplace(std::string(key), value);
        if (!inserted && it->second != value)
            conflicts_.try_emplace(std::string(key), value);
    }

    std::optional<std::string_view> find(std::string_view key) const
    {
        const auto it = values_.find(key);
        if (it == values_.end())
            return std::nullopt;
        return std::string_view(it->second);
    }

    std::optional<std::string> conflict(std::initializer_list<std::string_view> keys, std::string_view fileName) const
    {
        for (std::string_view key : keys) {
            const auto it = conflicts_.find(key);
            if (it != conflicts_.end())
                return std::string(fileName) + " gives " + std::string(key) + " twice, as " +
                       inQuotes(values_.find(key)->second) + " and " + inQuotes(it->second) + ".";
        }
        return std::nullopt;
    }

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, std::string, std::less<>> conflicts_;
};

enum class SampleType { Float64, Float32, Int32, Int16 };

std::uint64_t sampleBytes(SampleType type)
{
    switch (type) {
    case SampleType::Float64:
        return 8;
    case SampleType::Float32:
    case SampleType::Int32:
        return 4;
    case SampleType::Int16:
        return 2;
    }
    return 8;
}

// What a descriptor says about the data file and the field axis.
struct Layout {
    std::int64_t points = 0;
    SampleType type = SampleType::Float64;
    bool bigEndian = true;
    double firstField = 0;    // gauss
    double lastField = 0;     // gauss
    std::string countSource;  // where the number of points came from, for messages

    std::uint64_t dataBytes() const { return static_cast<std::uint64_t>(points) * sampleBytes(type); }
};

struct LayoutResult {
    std::optional<Layout> layout;
    std::string error;
};

LayoutResult refused(std::string message)
{
    return {std::nullopt, std::move(message)};
}

SpectrometerReadResult failed(std::string message)
{
    return {std::nullopt, std::move(message)};
}

// Gauss per unit of a field axis; empty for anything that is not G or mT.
std::optional<long double> gaussPerUnit(std::string_view unit)
{
    if (unit == "G")
        return 1.0L;
    if (unit == "mT")
        return 10.0L;
    return std::nullopt;
}

bool isTimeUnit(std::string_view unit)
{
    return unit == "s" || unit == "ms" || unit == "us" || unit == "ns" || unit == "ps";
}

// Number of points from its text, or why it is refused: a whole number of at least 2, because
// the first and last fields are both points, and no more than an observed spectrum may hold.
// Checked before the data file is read, so that a count in a descriptor never decides how much
// is read or allocated.
struct PointCount {
    std::optional<std::int64_t> count;
    std::string error;
};

PointCount pointCount(std::string_view key, std::string_view text)
{
    const auto n = parseInteger(text);
    if (n && *n >= 2 && *n <= kMaxObservedPoints)
        return {n, {}};
    // Digits beyond a 64-bit integer are a count far too large as well, not a malformed one.
    const std::string_view digits = trimmed(text);
    const bool tooMany = n ? *n > kMaxObservedPoints
                           : !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
    const std::string counted = "The number of points " + std::string(key) + " " + inQuotes(text);
    if (tooMany)
        return {std::nullopt, counted + " is more than the " + std::to_string(kMaxObservedPoints) +
                                  " points an observed spectrum may have."};
    return {std::nullopt, counted + " is not a whole number from 2 to " + std::to_string(kMaxObservedPoints) + "."};
}

// Sets the field axis of `layout` from its ends in the given unit; a message when they give no
// usable axis.
std::optional<std::string> setFieldAxis(Layout& layout, long double first, long double last, long double gaussPerUnit,
                                        std::string_view described)
{
    const auto firstField = static_cast<double>(first * gaussPerUnit);
    const auto lastField = static_cast<double>(last * gaussPerUnit);
    if (!std::isfinite(firstField) || !std::isfinite(lastField))
        return "The field axis (" + std::string(described) + ") is out of range.";
    if (firstField == lastField)
        return "The field axis has no width (" + std::string(described) + ").";
    layout.firstField = firstField;
    layout.lastField = lastField;
    return std::nullopt;
}

// The keywords of a descriptor's #DESC layer; `sawDescriptorLayer` tells whether it has one.
Keywords bes3tKeywords(std::string_view descriptor, bool& sawDescriptorLayer)
{
    Keywords keywords;
    sawDescriptorLayer = false;
    bool inDescriptorLayer = false;
    bool continued = false;
    forEachLine(descriptor, [&](std::string_view rawLine) {
        const std::string_view line = trimmed(rawLine);
        // A value ending in a backslash goes on in the next line, which then holds no key.
        if (continued) {
            continued = !line.empty() && line.back() == '\\';
            return;
        }
        if (line.starts_with('#')) {
            inDescriptorLayer = line.starts_with("#DESC");
            sawDescriptorLayer = sawDescriptorLayer || inDescriptorLayer;
            return;
        }
        if (!inDescriptorLayer || line.empty() || line.starts_with('*'))
            return;
        const auto [key, value] = splitKeyword(line);
        continued = !value.empty() && value.back() == '\\';
        keywords.add(key, value);
    });
    return keywords;
}

// A descriptor value without its quotes.
std::optional<std::string_view> descriptorText(const Keywords& keywords, std::string_view key)
{
    const auto value = keywords.find(key);
    if (!value)
        return std::nullopt;
    return unquoted(*value);
}

// Why the data set is not a single sweep of real values, if it is not.
std::optional<std::string> bes3tDataSetError(const Keywords& keywords)
{
    auto text = [&](std::string_view key) { return descriptorText(keywords, key); };
    const auto kind = text("IKKF");
    if (!kind)
        return "The .DSC file states no kind of data (IKKF).";
    if (kind->find(',') != std::string_view::npos)
        return "The data set holds several values per point (IKKF " + std::string(*kind) +
               "); only a single real value per point can be imported.";
    if (equalsIgnoringCase(*kind, "CPLX"))
        return std::string("The data are complex (IKKF CPLX); only real data can be imported.");
    if (!equalsIgnoringCase(*kind, "REAL"))
        return "The kind of data IKKF " + inQuotes(*kind) + " is not known; only REAL can be imported.";

    // A second or third axis with one slice still holds a single sweep.
    for (const auto& [axis, typeKey, countKey] : {std::tuple{"2D", "YTYP", "YPTS"}, std::tuple{"3D", "ZTYP", "ZPTS"}}) {
        const auto type = text(typeKey);
        const auto count = text(countKey);
        const bool axisUsed = type && !equalsIgnoringCase(*type, "NODATA");
        if (!axisUsed && !count)
            continue;
        const auto slices = count ? parseInteger(*count) : std::nullopt;
        if (slices && *slices == 1)
            continue;
        std::string found = std::string(typeKey) + " " + std::string(type ? *type : "NODATA");
        if (count)
            found += ", " + std::string(countKey) + " " + std::string(*count);
        return "This is a " + std::string(axis) + " data set (" + found +
               "); only a single field sweep can be imported.";
    }
    return std::nullopt;
}

// Gauss per unit of the x axis, or why the axis is not an equally spaced field axis.
std::optional<long double> bes3tFieldScale(const Keywords& keywords, std::string& error)
{
    if (const auto axisType = descriptorText(keywords, "XTYP"); axisType && !equalsIgnoringCase(*axisType, "IDX")) {
        if (equalsIgnoringCase(*axisType, "IGD"))
            error = "The x axis is stored point by point in a separate .XGF file (XTYP IGD); "
                    "only an equally spaced axis (XTYP IDX) can be imported.";
        else
            error = "The x axis is of type XTYP " + inQuotes(*axisType) +
                    "; only an equally spaced axis (XTYP IDX) can be imported.";
        return std::nullopt;
    }
    const auto unit = descriptorText(keywords, "XUNI");
    if (!unit) {
        error = "The .DSC file states no unit of the x axis (XUNI).";
        return std::nullopt;
    }
    if (isTimeUnit(*unit)) {
        error = "The x axis is time (XUNI " + inQuotes(*unit) +
                "), not a magnetic field; only field-swept spectra can be imported.";
        return std::nullopt;
    }
    const auto scale = gaussPerUnit(*unit);
    if (!scale)
        error = "The x axis is in " + inQuotes(*unit) + " (XUNI), not a magnetic field in G or mT.";
    return scale;
}

// The number format and byte order of the samples, or why they cannot be read.
std::optional<std::string> setBes3tStorage(const Keywords& keywords, Layout& layout)
{
    const auto format = descriptorText(keywords, "IRFMT");
    if (!format)
        return "The .DSC file states no number format (IRFMT).";
    if (equalsIgnoringCase(*format, "D"))
        layout.type = SampleType::Float64;
    else if (equalsIgnoringCase(*format, "F"))
        layout.type = SampleType::Float32;
    else if (equalsIgnoringCase(*format, "I"))
        layout.type = SampleType::Int32;
    else if (equalsIgnoringCase(*format, "S"))
        layout.type = SampleType::Int16;
    else
        return "The number format IRFMT " + inQuotes(*format) + " is not supported; D, F, I and S are.";

    const auto order = descriptorText(keywords, "BSEQ");
    if (!order)
        return "The .DSC file states no byte order (BSEQ).";
    if (equalsIgnoringCase(*order, "BIG"))
        layout.bigEndian = true;
    else if (equalsIgnoringCase(*order, "LIT"))
        layout.bigEndian = false;
    else
        return "The byte order BSEQ " + inQuotes(*order) + " is not known; BIG and LIT are.";
    return std::nullopt;
}

// The number of points and the field axis, or why they cannot be used.
std::optional<std::string> setBes3tAxis(const Keywords& keywords, long double gaussPerUnit, Layout& layout)
{
    auto text = [&](std::string_view key) { return descriptorText(keywords, key); };
    const auto countText = text("XPTS");
    if (!countText)
        return "The .DSC file states no number of points (XPTS).";
    const PointCount count = pointCount("XPTS", *countText);
    if (!count.count)
        return count.error;
    layout.points = *count.count;
    layout.countSource = "XPTS " + std::to_string(*count.count);

    const auto minText = text("XMIN");
    const auto widthText = text("XWID");
    if (!minText || !widthText)
        return "The .DSC file does not state the field axis (XMIN and XWID).";
    const auto min = parseReal(*minText);
    if (!min)
        return "XMIN " + inQuotes(*minText) + " is not a number.";
    const auto width = parseReal(*widthText);
    if (!width)
        return "XWID " + inQuotes(*widthText) + " is not a number.";
    const std::string described =
        "XMIN " + std::string(*minText) + ", XWID " + std::string(*widthText) + " " + std::string(*text("XUNI"));
    return setFieldAxis(layout, *min, static_cast<long double>(*min) + *width, gaussPerUnit, described);
}

LayoutResult bes3tLayout(std::string_view descriptor)
{
    bool sawDescriptorLayer = false;
    const Keywords keywords = bes3tKeywords(descriptor, sawDescriptorLayer);
    if (!sawDescriptorLayer)
        return refused("The .DSC file has no #DESC layer, so it is not a BES3T descriptor.");
    if (auto conflict = keywords.conflict(
            {"IKKF", "YTYP", "YPTS", "ZTYP", "ZPTS", "XTYP", "XUNI", "IRFMT", "BSEQ", "XPTS", "XMIN", "XWID"},
            "The .DSC file"))
        return refused(*conflict);
    if (auto error = bes3tDataSetError(keywords))
        return refused(*error);
    std::string axisError;
    const std::optional<long double> scale = bes3tFieldScale(keywords, axisError);
    if (!scale)
        return refused(axisError);
    Layout layout;
    if (auto error = setBes3tStorage(keywords, layout))
        return refused(*error);
    if (auto error = setBes3tAxis(keywords, *scale, layout))
        return refused(*error);
    return {layout, {}};
}

// Sets the field axis of an ESP/WinEPR layout. The start and width (GST, GSI) are what the
// spectrometer swept; the centre and width (HCF, HSW) are its settings, which some files keep
// from an earlier sweep, so GST and GSI decide whenever both are there.
std::optional<std::string> setEspAxis(const Keywords& keywords, std::string_view unit, long double gaussPerUnit,
                                      Layout& layout)
{
    auto number = [&](std::string_view key) -> std::optional<long double> {
        const auto value = parseReal(*keywords.find(key));
        return value ? std::optional<long double>(*value) : std::nullopt;
    };
    auto notANumber = [&](std::string_view key) {
        return std::string(key) + " " + inQuotes(*keywords.find(key)) + " is not a number.";
    };
    auto described = [&](std::string_view first, std::string_view second) {
        return std::string(first) + " " + std::string(*keywords.find(first)) + ", " + std::string(second) + " " +
               std::string(*keywords.find(second)) + " " + std::string(unit);
    };
    if (keywords.find("GST") && keywords.find("GSI")) {
        const auto start = number("GST");
        if (!start)
            return notANumber("GST");
        const auto span = number("GSI");
        if (!span)
            return notANumber("GSI");
        return setFieldAxis(layout, *start, *start + *span, gaussPerUnit, described("GST", "GSI"));
    }
    if (keywords.find("HCF") && keywords.find("HSW")) {
        const auto centre = number("HCF");
        if (!centre)
            return notANumber("HCF");
        const auto sweep = number("HSW");
        if (!sweep)
            return notANumber("HSW");
        return setFieldAxis(layout, *centre - *sweep / 2, *centre + *sweep / 2, gaussPerUnit, described("HCF", "HSW"));
    }
    return std::string("The .par file states no field axis (HCF and HSW, or GST and GSI).");
}

LayoutResult espLayout(std::string_view parameters)
{
    Keywords keywords;
    forEachLine(parameters, [&](std::string_view line) {
        const auto [key, value] = splitKeyword(line);
        if (!key.empty())
            keywords.add(key, value);
    });
    if (auto conflict = keywords.conflict(
            {"DOS", "JEX", "ANZ", "RES", "SSY", "JUN", "XXUN", "HCF", "HSW", "GST", "GSI"}, "The .par file"))
        return refused(*conflict);

    Layout layout;
    // WinEPR marks its files with a line "DOS  Format"; the older ESP software does not.
    const auto dos = keywords.find("DOS");
    const bool winEpr = dos && equalsIgnoringCase(*dos, "Format");
    layout.type = winEpr ? SampleType::Float32 : SampleType::Int32;
    layout.bigEndian = !winEpr;

    if (const auto experiment = keywords.find("JEX"); experiment && !equalsIgnoringCase(*experiment, "field-sweep"))
        return refused("The experiment is " + inQuotes(*experiment) +
                       " (JEX), not a field sweep; only field-swept spectra can be imported.");

    // ANZ counts all points, RES those of one sweep: they differ for a 2D data set.
    const auto total = keywords.find("ANZ");
    const auto resolution = keywords.find("RES");
    std::optional<std::int64_t> totalCount, sweepCount;
    if (total) {
        const PointCount count = pointCount("ANZ", *total);
        if (!count.count)
            return refused(count.error);
        totalCount = count.count;
    }
    if (resolution) {
        const PointCount count = pointCount("RES", *resolution);
        if (!count.count)
            return refused(count.error);
        sweepCount = count.count;
    }
    if (totalCount && sweepCount && *totalCount != *sweepCount)
        return refused("The .par file states ANZ " + std::to_string(*totalCount) + " points in all but RES " +
                       std::to_string(*sweepCount) +
                       " per sweep: a 2D data set or an inconsistent file; "
                       "only a single field sweep can be imported.");
    if (const auto slices = keywords.find("SSY")) {
        const auto n = parseReal(*slices);
        if (!n || *n > 1)
            return refused("This is a 2D data set (SSY " + std::string(*slices) +
                           "); only a single field sweep can be imported.");
    }
    if (totalCount) {
        layout.points = *totalCount;
        layout.countSource = "ANZ " + std::to_string(*totalCount);
    } else if (sweepCount) {
        layout.points = *sweepCount;
        layout.countSource = "RES " + std::to_string(*sweepCount);
    } else {
        layout.points = kEspDefaultPoints;
        layout.countSource = "the default " + std::to_string(kEspDefaultPoints);
    }

    const auto unitName = keywords.find("JUN");
    const auto otherUnitName = keywords.find("XXUN");
    if (unitName && otherUnitName && *unitName != *otherUnitName)
        return refused("The .par file gives the field unit twice, as JUN " + inQuotes(*unitName) + " and XXUN " +
                       inQuotes(*otherUnitName) + ".");
    const std::string_view unit = unitName ? *unitName : otherUnitName ? *otherUnitName : "G";
    const auto scale = gaussPerUnit(unit);
    if (!scale)
        return refused("The x axis is in " + inQuotes(unit) + ", not a magnetic field in G or mT.");

    if (auto error = setEspAxis(keywords, unit, *scale, layout))
        return refused(*error);
    return {layout, {}};
}

// A message when the data file's size does not match the layout; a longer file is refused as
// well, since it means the descriptor belongs to other data.
std::optional<std::string> sizeMismatch(const Layout& layout, std::uintmax_t actualBytes, std::string_view dataName)
{
    const std::uint64_t expected = layout.dataBytes();
    if (actualBytes == expected)
        return std::nullopt;
    return std::string(dataName) + " holds " + std::to_string(actualBytes) + " bytes, but " + layout.countSource +
           " points of " + std::to_string(sampleBytes(layout.type)) + " bytes each need " + std::to_string(expected) +
           " bytes" + (actualBytes < expected ? ": the data file is cut short." : ": the data file does not match it.");
}

std::uint64_t loadUnsigned(const unsigned char* bytes, std::uint64_t size, bool bigEndian)
{
    std::uint64_t value = 0;
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::uint64_t shift = 8 * (bigEndian ? size - 1 - i : i);
        value |= static_cast<std::uint64_t>(bytes[i]) << shift;
    }
    return value;
}

double sampleValue(const unsigned char* bytes, SampleType type, bool bigEndian)
{
    const std::uint64_t raw = loadUnsigned(bytes, sampleBytes(type), bigEndian);
    switch (type) {
    case SampleType::Float64:
        return std::bit_cast<double>(raw);
    case SampleType::Float32:
        return std::bit_cast<float>(static_cast<std::uint32_t>(raw));
    case SampleType::Int32:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw));
    case SampleType::Int16:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(raw));
    }
    return 0;
}

SpectrometerReadResult decode(const Layout& layout, std::string_view data, std::string_view dataName)
{
    if (auto error = sizeMismatch(layout, data.size(), dataName))
        return failed(*error);
    const auto n = static_cast<std::size_t>(layout.points);
    const std::size_t step = sampleBytes(layout.type);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());

    SpectrometerPoints points;
    points.fields.resize(n);
    points.intensities.resize(n);
    const long double first = layout.firstField;
    const long double width = static_cast<long double>(layout.lastField) - first;
    for (std::size_t k = 0; k < n; ++k) {
        const double value = sampleValue(bytes + k * step, layout.type, layout.bigEndian);
        if (!std::isfinite(value))
            return failed("Point " + std::to_string(k + 1) + " of " + std::string(dataName) +
                          " is not a finite number.");
        points.intensities[k] = value;
        points.fields[k] =
            static_cast<double>(first + width * static_cast<long double>(k) / static_cast<long double>(n - 1));
    }
    points.fields.back() = layout.lastField;  // exact, whatever the rounding of the steps
    return {std::move(points), {}};
}

struct FileText {
    std::optional<std::string> bytes;
    std::string error;
};

// Reads a whole regular file of at most maxBytes, without waiting on anything that is no
// regular file.
FileText readFile(const fs::path& path, std::uintmax_t maxBytes)
{
    const std::string name = path.filename().string();
    BoundedRead read = readBoundedFile(path, static_cast<std::size_t>(maxBytes));
    if (read.bytes)
        return {std::move(read.bytes), {}};
    const std::string reason = std::system_category().message(read.systemError);
    switch (*read.refusal) {
    case ReadRefusal::CannotOpen:
        return {std::nullopt, name + " cannot be opened: " + reason + "."};
    case ReadRefusal::Directory:
    case ReadRefusal::NotRegular:
        return {std::nullopt, name + " is not a regular file."};
    case ReadRefusal::TooLarge:
        return {std::nullopt, name + " holds more than " + std::to_string(maxBytes) + " bytes, more than expected."};
    case ReadRefusal::CannotRead:
    case ReadRefusal::NotText:  // files are read as bytes: only streams are refused for it
        break;
    }
    return {std::nullopt, name + " cannot be read: " + reason + "."};
}

struct Partner {
    std::optional<fs::path> path;
    std::string error;
};

// The file beside `chosen` with the same stem and the extension `partnerExtension` (lower case),
// both ignoring case. The partner written in the same letter case as the chosen extension wins,
// then the all-lower and all-upper spellings; only then is the directory searched.
Partner findPartner(const fs::path& chosen, std::string_view partnerExtension, std::string_view role)
{
    const fs::path directory = chosen.has_parent_path() ? chosen.parent_path() : fs::path(".");
    const std::string stem = chosen.stem().string();
    const bool upperCase = !hasLowerCaseLetter(chosen.extension().string());
    const std::string sameCase = upperCase ? upperAscii(partnerExtension) : std::string(partnerExtension);
    std::error_code ec;
    for (const std::string& extension : {sameCase, std::string(partnerExtension), upperAscii(partnerExtension)}) {
        const fs::path candidate = directory / (stem + extension);
        if (fs::is_regular_file(candidate, ec))
            return {candidate, {}};
    }

    std::vector<fs::path> found;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        const fs::path& path = it->path();
        if (equalsIgnoringCase(path.stem().string(), stem) &&
            equalsIgnoringCase(path.extension().string(), partnerExtension))
            found.push_back(path);
    }
    const std::string chosenName = chosen.filename().string();
    if (found.size() == 1)
        return {found.front(), {}};
    if (found.size() > 1) {
        std::string names;
        for (const auto& path : found)
            names += (names.empty() ? "" : ", ") + path.filename().string();
        return {std::nullopt, chosenName + ": more than one " + std::string(role) + " matches it (" + names + ")."};
    }
    return {std::nullopt,
            chosenName + ": its " + std::string(role) + " " + stem + sameCase + " was not found beside it."};
}

// The partner of a spectrometer file, by the kind of file chosen.
Partner findPartnerOf(const fs::path& chosen)
{
    const std::string extension = lowerAscii(chosen.extension().string());
    const bool bes3t = extension == ".dsc" || extension == ".dta";
    const bool chosenIsDescriptor = extension == ".dsc" || extension == ".par";
    const std::string_view partnerExtension =
        bes3t ? (chosenIsDescriptor ? ".dta" : ".dsc") : (chosenIsDescriptor ? ".spc" : ".par");
    const std::string_view partnerRole = chosenIsDescriptor ? "data file"
                                         : bes3t            ? "descriptor file"
                                                            : "parameter file";
    return findPartner(chosen, partnerExtension, partnerRole);
}

}  // namespace

std::optional<fs::path> spectrometerPartner(const fs::path& chosen)
{
    if (!isSpectrometerFile(chosen))
        return std::nullopt;
    return findPartnerOf(chosen).path;
}

namespace {

// The one text of `key` in any line of the file, without BES3T's quotes; none when the key is
// missing or given twice with different texts.
std::optional<std::string> statedText(std::string_view text, std::string_view key)
{
    std::optional<std::string> found;
    bool twice = false;
    forEachLine(text, [&](std::string_view rawLine) {
        const auto [lineKey, value] = splitKeyword(trimmed(rawLine));
        if (lineKey != key)
            return;
        const std::string stated(unquoted(value));
        twice = twice || (found && *found != stated);
        found = stated;
    });
    if (twice)
        return std::nullopt;
    return found;
}

// A number above 0 and at most `most`, times `scale`.
std::optional<double> positiveNumber(const std::optional<std::string>& text, double scale, double most)
{
    const std::optional<double> value = text ? parseReal(*text) : std::nullopt;
    if (!value || !std::isfinite(*value) || !(*value > 0))
        return std::nullopt;
    const double scaled = *value * scale;
    return std::isfinite(scaled) && scaled > 0 && scaled <= most ? std::optional<double>(scaled) : std::nullopt;
}

std::optional<double> statedFrequency(std::string_view text, std::string_view key, double scale)
{
    return positiveNumber(statedText(text, key), scale, std::numeric_limits<double>::max());
}

// "1.00 G" or "0.1 mT": a number, blanks, then its unit.
std::optional<double> modulationGauss(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto [number, unit] = splitKeyword(*text);
    const double scale = unit == "G" ? 1 : unit == "mT" ? 10 : 0;
    if (scale == 0)
        return std::nullopt;
    return positiveNumber(std::string(number), scale, kMaxWidth);
}

std::optional<int> harmonicNumber(const std::optional<std::string>& text)
{
    const std::optional<std::int64_t> value = text ? parseInteger(*text) : std::nullopt;
    if (!value || *value < 1 || *value > kMaxHarmonic)
        return std::nullopt;
    return static_cast<int>(*value);
}

}  // namespace

std::optional<double> bes3tFrequencyGHz(std::string_view descriptor)
{
    return statedFrequency(descriptor, "MWFQ", 1e-9);
}

std::optional<double> espFrequencyGHz(std::string_view parameters)
{
    return statedFrequency(parameters, "MF", 1);
}

StatedDetection bes3tDetection(std::string_view descriptor)
{
    return {modulationGauss(statedText(descriptor, "ModAmp")), harmonicNumber(statedText(descriptor, "Harmonic"))};
}

StatedDetection espDetection(std::string_view parameters)
{
    return {positiveNumber(statedText(parameters, "RMA"), 1, kMaxWidth), std::nullopt};
}

bool isSpectrometerFile(const fs::path& path)
{
    const std::string extension = lowerAscii(path.extension().string());
    return extension == ".dsc" || extension == ".dta" || extension == ".par" || extension == ".spc";
}

SpectrometerReadResult readBes3t(std::string_view descriptor, std::string_view data)
{
    const LayoutResult layout = bes3tLayout(descriptor);
    if (!layout.layout)
        return failed(layout.error);
    return decode(*layout.layout, data, "The .DTA file");
}

SpectrometerReadResult readEsp(std::string_view parameters, std::string_view data)
{
    const LayoutResult layout = espLayout(parameters);
    if (!layout.layout)
        return failed(layout.error);
    return decode(*layout.layout, data, "The .spc file");
}

SpectrometerReadResult readSpectrometerFile(const fs::path& chosen)
{
    const std::string extension = lowerAscii(chosen.extension().string());
    const std::string chosenName = chosen.filename().string();
    const bool bes3t = extension == ".dsc" || extension == ".dta";
    const bool esp = extension == ".par" || extension == ".spc";
    if (!bes3t && !esp)
        return failed(chosenName + " is not a Bruker spectrometer file (.DSC, .DTA, .par or .spc).");
    std::error_code ec;
    if (!fs::is_regular_file(chosen, ec))
        return failed(chosenName + " was not found or is not a file.");

    const bool chosenIsDescriptor = extension == ".dsc" || extension == ".par";
    const Partner partner = findPartnerOf(chosen);
    if (!partner.path)
        return failed(partner.error);
    const fs::path& descriptorPath = chosenIsDescriptor ? chosen : *partner.path;
    const fs::path& dataPath = chosenIsDescriptor ? *partner.path : chosen;
    const std::string dataName = dataPath.filename().string();

    const FileText descriptor = readFile(descriptorPath, kMaxDescriptorBytes);
    if (!descriptor.bytes)
        return failed(descriptor.error);
    const LayoutResult layout = bes3t ? bes3tLayout(*descriptor.bytes) : espLayout(*descriptor.bytes);
    if (!layout.layout)
        return failed(descriptorPath.filename().string() + ": " + layout.error);

    // Sized before reading, so that a wrong count never decides how much is read.
    const std::uintmax_t dataBytes = fs::file_size(dataPath, ec);
    if (ec)
        return failed(dataName + " cannot be read: " + ec.message() + ".");
    if (auto error = sizeMismatch(*layout.layout, dataBytes, dataName))
        return failed(*error);
    const FileText data = readFile(dataPath, layout.layout->dataBytes());
    if (!data.bytes)
        return failed(data.error);
    SpectrometerReadResult read = decode(*layout.layout, *data.bytes, dataName);
    if (read.points) {
        read.points->frequencyGHz = bes3t ? bes3tFrequencyGHz(*descriptor.bytes) : espFrequencyGHz(*descriptor.bytes);
        read.points->detection = bes3t ? bes3tDetection(*descriptor.bytes) : espDetection(*descriptor.bytes);
    }
    return read;
}

}  // namespace velmora
