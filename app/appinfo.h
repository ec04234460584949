#pragma once
// The program's name, release date and the contact address shown in its windows.

#include <QString>

namespace velmora {

inline constexpr const char* kProgramName = "Velmora";
inline constexpr const char* kReleaseDate = "2017-06-13";
// Where users write to; shown in the main window's caption and beside the sigma row.
inline constexpr const char* kContactAddress = "user@example.com";

// "Velmora (by user@example.com; 2017-06-13) "
inline QString mainWindowCaption()
{
    return QStringLiteral("%1 (by %2; %3) ")
        .arg(QLatin1String(kProgramName), QLatin1String(kContactAddress), QLatin1String(kReleaseDate));
}

}  // namespace velmora
