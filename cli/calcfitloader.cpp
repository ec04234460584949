/*
 * Finds the fit module at run time and jumps to its entry point through a looked-up symbol,
 * passing the caller's struct for the results.
 */
#include "cli/calcfit.h"

#include <filesystem>

#include <dlfcn.h>

namespace velmora {

namespace {

using Entry = void (*)(CalcFitCall*);

// Beside the program (the build tree), then where the package installs it.
std::vector<std::filesystem::path> modulePlaces()
{
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path dir = ec ? std::filesystem::path(".") : program.parent_path();
    // A relative VELMORA_FIT_MODULE_DIR is taken from the program's directory; an absolute one
    // replaces it.
    return {dir / "velmora-calc-fit.so", dir / VELMORA_FIT_MODULE_DIR / "velmora-calc-fit.so"};
}

}  // namespace

std::optional<std::string> callFitModule(CalcFitCall& call)
{
    // Set only on success, so a failed load is tried again on the next call.
    static Entry entry = nullptr;
    if (!entry) {
        std::string reason = "not found";
        for (const std::filesystem::path& place : modulePlaces()) {
            if (!std::filesystem::exists(place))
                continue;
            // RTLD_NOW makes unresolved functions fail here, with a reason, instead of during the
            // fit.
            void* module = ::dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                reason = ::dlerror();
                continue;
            }
            entry = reinterpret_cast<Entry>(::dlsym(module, kCalcFitEntry));
            if (entry)
                break;
            reason = place.string() + " has no " + kCalcFitEntry;
        }
        if (!entry)
            return "the fit cannot be loaded (velmora-calc-fit.so: " + reason + ")";
    }
    entry(&call);
    // Means only that the call was made; a refusal or cancel is in the struct.
    return std::nullopt;
}

}  // namespace velmora
