#pragma once
// velmora-calc's command line: a table of option rules, each naming its setting, whether it
// takes a value and how the value is read into the request or into velmora-calc's own settings.

#include "cli/settings.h"
#include "cli/tablesources.h"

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
};

struct CommandLineRead {
    CommandLine line;
    std::optional<std::string> refusal;  // the one line that refuses it, without the program's name
};

// Reads the arguments (without the program's name). "--name=value" is the same as "--name value";
// an argument that does not start with "-" (or is "-" alone) is a TABLE.
CommandLineRead readCommandLine(const std::vector<std::string>& args);

// How velmora-calc's messages name the settings: by their options.
const SettingNames& commandLineNames();

// The --help text.
std::string_view usageText();

}  // namespace velmora
