#pragma once
// The Recent Files list: the most recently opened or saved file first, each path once.

#include <QStringList>

namespace velmora {

inline constexpr int kRecentFilesKept = 8;

// `list` with `path` moved (or added) to the front, cut to kRecentFilesKept entries.
QStringList recentFilesWith(QStringList list, const QString& path);

// The list as kept in the user's settings, and storing it back.
QStringList loadRecentFiles();
void storeRecentFiles(const QStringList& list);

}  // namespace velmora
