#include "observed/observedimport.h"

#include "observed/bruker.h"
#include "observed/decode.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

ObservedImport failure(std::string message, int line = 0)
{
    ObservedImport result;
    result.error = std::move(message);
    result.errorLine = line;
    return result;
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

std::string systemReason(int error)
{
    return std::system_category().message(error);
}

}  // namespace

std::string conversionErrorMessage(std::string_view text)
{
    return quotedText(text) + " is not a valid floating point value";
}

ObservedImport normaliseObserved(std::vector<ObservedPoint> raw)
{
    if (raw.empty())
        return failure(kNoDataMessage);
    if (raw.size() > static_cast<std::size_t>(kMaxObservedPoints))
        return failure(tooManyPointsMessage());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        if (!std::isfinite(raw[k].field) || !std::isfinite(raw[k].intensity))
            return failure("Point " + std::to_string(k + 1) + " is not a finite number.", static_cast<int>(k + 1));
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
    if (!(dymax_obs > dymin_obs))
        return failure(kFlatDataMessage);

    const long double range = static_cast<long double>(dymax_obs) - dymin_obs;
    for (ObservedPoint& p : raw)
        p.intensity = static_cast<double>((p.intensity - static_cast<long double>(dymin_obs)) * 200 / range - 100);

    ObservedImport result;
    result.obsCenter = static_cast<int>(raw.size()) / 2;
    result.spectrum.emplace();
    result.spectrum->assign(std::move(raw));
    return result;
}

ObservedImport importObservedText(std::string_view bytes)
{
    // Text editors on Windows may start a file with a UTF-8 byte-order mark.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());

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
    return normaliseObserved(std::move(raw));
}

ObservedImport importObservedFile(const std::filesystem::path& path)
{
    // Non-blocking, so that a named pipe chosen by mistake cannot hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failure("The file cannot be opened: " + systemReason(errno) + ".");

    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return failure("The file cannot be read: " + systemReason(error) + ".");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return failure(kNotRegularMessage);
    }
    // Read at most one byte more than the text may hold (byte-order mark aside), so that an
    // oversized file is recognised without reading all of it.
    const std::size_t limit = kMaxObservedBytes + 4;
    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) {
        ::close(fd);
        return failure(kTooLargeMessage);
    }
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0));
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (bytes.size() >= limit)
                break;
            bytes.resize(std::min(limit, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return failure("The file cannot be read: " + systemReason(error) + ".");
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(used);
    return importObservedText(bytes);
}

ObservedImport importObservedSpectrum(const std::filesystem::path& path)
{
    if (!isSpectrometerFile(path))
        return importObservedFile(path);
    SpectrometerReadResult read = readSpectrometerFile(path);
    if (!read.points)
        return failure(read.error);
    const std::vector<double>& fields = read.points->fields;
    const std::vector<double>& intensities = read.points->intensities;
    std::vector<ObservedPoint> raw;
    raw.reserve(fields.size());
    for (std::size_t k = 0; k < fields.size() && k < intensities.size(); ++k)
        raw.push_back({fields[k], intensities[k]});
    ObservedImport imported = normaliseObserved(std::move(raw));
    imported.frequencyGHz = read.points->frequencyGHz;
    return imported;
}

}  // namespace velmora
