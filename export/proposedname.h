#pragma once
// The file name that the save dialogs propose: next to the imported spectrum, numbered so that
// no existing file is hit.

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* kCalcdTag = "_calcd_";
inline constexpr const char* kObcalTag = "_obcal_";
// Pictures of the plot; proposed with the extension kPlotExtension.
inline constexpr const char* kPlotTag = "_plot_";
inline constexpr const char* kPlotExtension = ".png";

// base + tag + k + extension for the first k = 0, 1, 2, ... for which `exists` is false, base being
// `fileDum` (the path of the imported file) less its last four characters ("spectrum.txt" gives
// "spectrum"; nothing imported gives a bare name). A character is counted whole even when it
// takes several bytes of UTF-8. There is no upper limit on k.
std::string proposedSaveName(std::string_view fileDum, std::string_view tag,
                             const std::function<bool(const std::string&)>& exists,
                             std::string_view extension = ".txt");

// The same against the file system; a bare name is looked up in the current directory.
std::string proposedSaveName(std::string_view fileDum, std::string_view tag, std::string_view extension = ".txt");

}  // namespace velmora
