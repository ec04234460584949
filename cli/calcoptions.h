#pragma once
// velmora-calc's command line: a table of option rules, each naming its setting, whether it
// takes a value and how the value is read into the request or into velmora-calc's own settings.

#include "cli/settings.h"
#include "cli/tablesources.h"
#include "engine/fieldaxis.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct CommandLine {
    GivenSettings settings;  // the calculation's settings the options give
    std::vector<std::string> tables;
    std::optional<std::string> output;    // -o; standard output without
    std::optional<std::string> observed;  // --observed SPECTRUM
    bool fit = false, sticks = false, help = false, isotopes = false;
    std::vector<std::string> freeNames, fixNames;  // --free, --fix
    std::optional<std::uint32_t> seed;
    // --field, --field-unit: how the written fields and --range FROM,TO are given. The range
    // stays as given in settings.values until the sources are read (fieldRangeOfAxis).
    FieldAxis axis;
};

struct CommandLineRead {
    CommandLine line;
    std::optional<std::string> refusal;  // the one line that refuses it, without the program's name
};

// Reads the arguments (without the program's name). "--name=value" is the same as "--name value";
// an argument that does not start with "-" (or is "-" alone) is a TABLE.
CommandLineRead readCommandLine(const std::vector<std::string>& args);

// --range FROM,TO given in a field axis other than the classic one, as the calculation takes it
// (relative gauss) once the request's origin is known; the refusal when the axis cannot be used
// with the request (absolute without a frequency).
std::optional<std::string> applyFieldAxis(const CommandLine& line, CalcRequest& request);

// How velmora-calc's messages name the settings: by their options.
const SettingNames& commandLineNames();

// The --help text.
std::string_view usageText();

}  // namespace velmora
