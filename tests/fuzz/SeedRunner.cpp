// Runs a fuzz target once on every file named (or every file in a folder named), as
// an ordinary test: a crash or an abort fails it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int runFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file-or-folder...\n", argv[0]);
        return 2;
    }
    int failures = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(arg).isDir()) {
            const auto files = QDir(arg).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& fi : files) {
                failures += runFile(fi.absoluteFilePath());
                ++runs;
            }
        } else {
            failures += runFile(arg);
            ++runs;
        }
    }
    std::printf("%d inputs run\n", runs);
    return failures ? 1 : 0;
}
