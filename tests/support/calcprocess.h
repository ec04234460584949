#pragma once
// Runs velmora-calc as a process for the tests that drive it from outside: exit status,
// standard output and standard error. VELMORA_CALC is the program's path (set by CMake).

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/wait.h>

namespace velmora::testing {

struct ProcessResult {
    int status;  // exit status, -1 when the process did not exit normally
    std::string out, err;
};

// Runs `velmora-calc ARGS` in `dir` (so relative names may be given), with `input` on its
// standard input (none when empty); its streams are kept in files of that directory.
inline ProcessResult runCalcIn(const std::filesystem::path& dir, const std::string& args, const std::string& input = "")
{
    auto slurp = [](const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    std::string redirect = " </dev/null";
    if (!input.empty()) {
        std::ofstream(dir / "stdin", std::ios::binary) << input;
        redirect = " <stdin";
    }
    const std::string cmd = "cd '" + dir.string() + "' && '" VELMORA_CALC "' " + args + redirect + " >stdout 2>stderr";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "stdout"), slurp(dir / "stderr")};
}

}  // namespace velmora::testing
