#pragma once
// The font of the program's windows: Tahoma where the machine has it, else the default
// sans-serif, at the given character height in pixels.

#include <QFont>

namespace velmora {

QFont velmoraFont(int pixelHeight);

}  // namespace velmora
