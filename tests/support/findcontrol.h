#pragma once
// Finds a window's control by its objectName (the classic component name, "Button2"), the
// way a reader of the window's layout knows it. A missing control ends the test run at once,
// naming it, rather than failing later on a null pointer.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace velmora::testing {

template <class T>
T* findControl(const QObject& window, const char* objectName)
{
    T* control = window.findChild<T*>(QString::fromLatin1(objectName));
    if (!control)
        qFatal("no control named %s of the expected type", objectName);
    return control;
}

template <class T>
T* findControl(const QObject& window, const QString& objectName)
{
    return findControl<T>(window, objectName.toLatin1().constData());
}

}  // namespace velmora::testing
