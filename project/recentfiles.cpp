#include "project/recentfiles.h"

#include <QSettings>

namespace velmora {

namespace {
const QLatin1String kKey("recentFiles");

QSettings userSettings()
{
    // Named explicitly, so the list does not depend on the application's names being set.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("velmora"));
}
}  // namespace

QStringList recentFilesWith(QStringList list, const QString& path)
{
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kRecentFilesKept)
        list.removeLast();
    return list;
}

QStringList loadRecentFiles()
{
    QStringList list = userSettings().value(kKey).toStringList();
    list.removeAll(QString());
    while (list.size() > kRecentFilesKept)
        list.removeLast();
    return list;
}

void storeRecentFiles(const QStringList& list)
{
    userSettings().setValue(kKey, list);
}

}  // namespace velmora
