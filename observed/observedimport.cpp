/*
 * Turns measured data, given as text bytes, a text file or a spectrometer file pair, into points
 * with ascending end fields and intensities from -100 to +100. The work has two halves: the read
 * functions give the raw points in file order, and the import functions pass that result through
 * `normalised` to normaliseObserved, which alone reorders and scales. A fault ends the work at
 * once and travels back as a message in the result, with a line number where one is known. Nothing
 * is kept between calls.
 */
#include "observed/observedimport.h"

#include "observed/boundedfile.h"
#include "observed/bruker.h"
#include "observed/decode.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

ObservedRead failure(std::string message, int line = 0)
{
    ObservedRead result;
    result.error = std::move(message);
    result.errorLine = line;
    return result;
}

ObservedRead unreadable(std::string message)
{
    ObservedRead result = failure(std::move(message));
    result.unreadable = true;
    return result;
}

ObservedImport importFailure(std::string message, int line = 0)
{
    ObservedImport result;
    result.error = std::move(message);
    result.errorLine = line;
    return result;
}

// Joins the two halves. A read error is passed on with its line, and the raw points are moved, not
// copied. Frequency and detection are filled in afterwards because normaliseObserved sees only
// points and builds a new result.
ObservedImport normalised(ObservedRead read)
{
    if (read.error)
        return importFailure(std::move(*read.error), read.errorLine);
    ObservedImport imported = normaliseObserved(std::move(read.raw));
    imported.frequencyGHz = read.frequencyGHz;
    imported.detection = read.detection;
    return imported;
}

std::string tooManyLinesMessage()
{
    return "The file holds more than " + std::to_string(kMaxObservedPoints) +
           " lines, more than an observed spectrum may have.";
}

std::string tooManyPointsMessage()
{
    return "The data hold more than " + std::to_string(kMaxObservedPoints) +
           " points, more than an observed spectrum may have.";
}

// Text editors on Windows may start a file with a UTF-8 byte-order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string conversionErrorMessage(std::string_view text)
{
    return quotedText(text) + " is not a valid floating point value";
}

ObservedImport normaliseObserved(std::vector<ObservedPoint> raw)
{
    if (raw.empty())
        return importFailure(kNoDataMessage);
    // Callers may come here directly, without the line count made in readObservedText. The bound
    // also keeps the size within an int for the casts below.
    if (raw.size() > static_cast<std::size_t>(kMaxObservedPoints))
        return importFailure(tooManyPointsMessage());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        // The number is counted in file order because the reversal comes later. For text, where
        // each line gives one point, it is also the line number.
        if (!std::isfinite(raw[k].field) || !std::isfinite(raw[k].intensity))
            return importFailure("Point " + std::to_string(k + 1) + " is not a finite number.", static_cast<int>(k + 1));
    }

    // Only the first and last fields decide; data that is not monotonic stays as it is.
    if (raw.front().field > raw.back().field)
        std::reverse(raw.begin(), raw.end());

    // Seeded from the first point, so that intensities of any size reach exactly -100 and +100.
    double dymin_obs = raw.front().intensity;
    double dymax_obs = raw.front().intensity;
    for (const ObservedPoint& p : raw) {
        dymin_obs = std::min(dymin_obs, p.intensity);
        dymax_obs = std::max(dymax_obs, p.intensity);
    }
    // This keeps the division below from having a zero range. A single point is refused here too,
    // since it is both minimum and maximum.
    if (!(dymax_obs > dymin_obs))
        return importFailure(kFlatDataMessage);

    // Two finite doubles can differ by more than a double holds, such as 1e308 and -1e308. Where
    // long double is wider, the range stays finite.
    const long double range = static_cast<long double>(dymax_obs) - dymin_obs;
    // With intensities 2, 5 and 10 the range is 8: 2 gives 0 * 200 / 8 - 100 = -100, 5 gives 75 -
    // 100 = -25, and 10 gives 200 - 100 = 100.
    for (ObservedPoint& p : raw)
        p.intensity = static_cast<double>((p.intensity - static_cast<long double>(dymin_obs)) * 200 / range - 100);

    ObservedImport result;
    // Taken before the points are moved away. Both 4 and 5 points give 2; at least two points are
    // left by now, so the result is a valid point number counted from 1.
    result.obsCenter = static_cast<int>(raw.size()) / 2;
    result.spectrum.emplace();
    result.spectrum->assign(std::move(raw));
    return result;
}

ObservedRead readObservedText(std::string_view bytes)
{
    // The mark goes first, so that the size limit counts the text alone and the first number does
    // not begin with the mark's bytes.
    if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        bytes.remove_prefix(kByteOrderMark.size());

    if (bytes.size() > kMaxObservedBytes)
        return failure(kTooLargeMessage);
    if (bytes.find('\0') != std::string_view::npos)
        return failure(kNotTextMessage);

    // First pass: count the lines. A final line end does not start another line.
    std::size_t nline = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (!bytes.empty() && bytes.back() != '\n')
        ++nline;
    if (nline == 0)
        return failure(kNoDataMessage);
    if (nline > static_cast<std::size_t>(kMaxObservedPoints))
        return failure(tooManyLinesMessage());

    // Second pass: every line must be two numbers.
    std::vector<ObservedPoint> raw;
    raw.reserve(nline);
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= nline; ++i) {
        std::size_t end = bytes.find('\n', begin);
        if (end == std::string_view::npos)
            end = bytes.size();
        const DecodedLine fields = decode(bytes.substr(begin, end - begin));
        // After a last line without a line end this lies one past the size, where substr would
        // throw. The loop is bounded by nline, so it is not used again.
        begin = end + 1;

        const int line = static_cast<int>(i);
        if (fields.ncode != 2)
            return failure(kDataFormatMessage, line);
        const std::optional<double> field = parseReal(fields.strcode[0]);
        if (!field)
            return failure(conversionErrorMessage(fields.strcode[0]), line);
        const std::optional<double> intensity = parseReal(fields.strcode[1]);
        if (!intensity)
            return failure(conversionErrorMessage(fields.strcode[1]), line);
        raw.push_back({*field, *intensity});
    }
    ObservedRead result;
    result.raw = std::move(raw);
    result.format = "text";
    return result;
}

ObservedImport importObservedText(std::string_view bytes)
{
    return normalised(readObservedText(bytes));
}

ObservedRead readObservedFile(const std::filesystem::path& path)
{
    // The limit leaves room for a byte-order mark, which the text does not count.
    BoundedRead read = readBoundedFile(path, kMaxObservedBytes + kByteOrderMark.size());
    if (!read.bytes) {
        if (read.refusal == ReadRefusal::TooLarge)
            return failure(kTooLargeMessage);
        const std::string message = readRefusalMessage(read, "an observed spectrum");
        // Only these two refusals set `unreadable`; the others are reported as ordinary failures.
        const bool fileFault = read.refusal == ReadRefusal::CannotOpen || read.refusal == ReadRefusal::CannotRead;
        return fileFault ? unreadable(message) : failure(message);
    }
    return readObservedText(*read.bytes);
}

ObservedImport importObservedFile(const std::filesystem::path& path)
{
    return normalised(readObservedFile(path));
}

ObservedRead readObservedPoints(const std::filesystem::path& path)
{
    if (!isSpectrometerFile(path))
        return readObservedFile(path);
    SpectrometerReadResult read = readSpectrometerFile(path);
    if (!read.points)
        return failure(read.error);
    const std::vector<double>& fields = read.points->fields;
    const std::vector<double>& intensities = read.points->intensities;
    ObservedRead result;
    result.raw.reserve(fields.size());
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (std::size_t k = 0; k < fields.size() && k < intensities.size(); ++k)
        result.raw.push_back({fields[k], intensities[k]});
    // .par/.spc pairs are ESP/WinEPR files, .DSC/.DTA pairs BES3T.
    std::string extension = path.extension().string();
    // Lowers ASCII letters only, whatever the locale, so ".PAR" matches ".par" below and other
    // bytes stay as they are.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    result.format = extension == ".par" || extension == ".spc" ? "ESP" : "BES3T";
    result.frequencyGHz = read.points->frequencyGHz;
    result.detection = read.points->detection;
    return result;
}

ObservedImport importObservedSpectrum(const std::filesystem::path& path)
{
    return normalised(readObservedPoints(path));
}

}  // namespace velmora
