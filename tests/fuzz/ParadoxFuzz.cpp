// Fuzz target of the reader of the old calendar store: the bytes as a Paradox table
// file, checked (paradoxFileProblem) and, when the checks pass, read through pxlib
// as the reader program quorvia-pxread does. A table read hands over and back whole.
// The damaged files it found are the seeds in tests/fuzz/paradox/.
#include "FuzzCheck.h"
#include "ParadoxTable.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // the file lives in memory; pxlib opens it by its name like any other
    const int fd = ::memfd_create("paradox-fuzz", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        done += size_t(n);
    }
    const QString path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    const QString problem =
        qv::paradoxFileProblem(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString error;
    const auto table = qv::readParadoxTable(path, &error);
    fuzzCheck(problem.isEmpty() || !table, "a file the checks refuse never reaches pxlib");
    fuzzCheck(table || !error.isEmpty(), "a refusal says why");
    if (table) {
        const QByteArray bytes = qv::encodeParadoxTable(*table);
        const auto back = qv::decodeParadoxTable(bytes);
        fuzzCheck(back && qv::encodeParadoxTable(*back) == bytes, "the table hands over whole");
    }
    ::close(fd);
    return 0;
}
