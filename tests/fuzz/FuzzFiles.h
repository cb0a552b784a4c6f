#pragma once
// The fuzz targets of readers that take a file name: the input is written to a file
// in a folder of this process (removed at its end), the same name each time.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>

// In memory (/dev/shm) where there is one: the INI files sync every write to the disk.
inline const QTemporaryDir& fuzzFolder()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/quorvia-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/quorvia-fuzz-XXXXXX"));
    return dir;
}

// The bytes as the file `name` in the process's folder; its path, empty when it
// could not be written.
inline QString fuzzFile(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = QDir(fuzzFolder().path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    if (f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        return {};
    return path;
}
