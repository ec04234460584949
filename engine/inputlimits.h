#pragma once
// How large a file the program reads at most: far beyond any coupling table, project or
// spectrum a user writes, so that a wrong file chosen by mistake (a disc image, /dev/zero) is
// refused before it fills the memory.

#include <cstddef>

namespace velmora {

// Bytes any reader takes at most from one file or from standard input: a velmora-calc TABLE
// (coupling table, saved file or project), a project the desktop opens, a measured spectrum.
inline constexpr std::size_t kMaxTableBytes = std::size_t{64} * 1024 * 1024;

}  // namespace velmora
