#pragma once
// Whole files through QFile, for the GUI tests that write an input and read what was saved.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

namespace velmora::testing {

// Writes `bytes` to `path`, replacing it; a file that cannot be written fails the test.
inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The file's bytes; "<missing>" when it cannot be read, so that a comparison shows why.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

}  // namespace velmora::testing
