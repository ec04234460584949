#pragma once
// Keeping an output from replacing one of the files it was made from: "-o" naming the table,
// or a save naming the imported spectrum or its spectrometer partner, would destroy the input.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The first of `inputs` that is the same file as `output` (same device and inode, so links
// and other spellings of the name count), or empty when none is. An output that does not
// exist yet is no input; inputs that cannot be examined are skipped.
std::optional<std::filesystem::path> sameFileAsInput(const std::filesystem::path& output,
                                                     const std::vector<std::filesystem::path>& inputs);

// The files an imported observed spectrum was read from: the chosen file and, for a
// spectrometer file, its partner (descriptor or data file) when there is one.
std::vector<std::filesystem::path> observedInputFiles(const std::filesystem::path& chosen);

// The refusal to save over an input, "Cannot write \"OUT\": it is the input file \"IN\".",
// or empty when `output` is none of `inputs`.
std::optional<std::string> overwritesInput(const std::filesystem::path& output,
                                           const std::vector<std::filesystem::path>& inputs);

}  // namespace velmora
