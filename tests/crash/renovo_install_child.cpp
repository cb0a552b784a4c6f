// The install of the updater's kill test: holds the main program's lock as the
// updater does and installs a package into a tree, until done or killed.
//     renovo_install_child <tree> <update folder> <public key hex> <how> <n>
// how: "step"  kills itself at the n-th step of the unpack and swap (0: never);
//      "pause" stops at the n-th step, says "paused" and waits for a line on stdin.
// Its test may kill it from outside as well, before a call that changes a file
// (file_call_kill.c, preloaded).
#include "SingleInstance.h"
#include "ReleaseKey.h"
#include "UpdatePackage.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 6)
        return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString update = QString::fromLocal8Bit(argv[2]);
    static const QByteArray key = QByteArray::fromHex(argv[3]);
    qv::update::detail::releaseKeyOverride() = &key;
    const QByteArray how = argv[4];
    const long n = std::atol(argv[5]);
    qv::NamedMutex lock(QStringLiteral("m_APP_NAME"));
    if (!lock.acquire())
        return 3;
    long steps = 0;
    auto hook = [&](const QString&) {
        ++steps;
        if (how == "step" && steps == n)
            std::raise(SIGKILL);
        if (how == "pause" && steps == n) {
            std::fputs("paused\n", stdout);
            std::fflush(stdout);
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                return false;
        }
        return true;
    };
    const auto r = qv::update::installPackage({root, update, QStringLiteral("3.7.5"), {}, hook});
    std::fprintf(stdout, "steps %ld\n", steps);
    std::fflush(stdout);
    return r.ok ? 0 : 4;
}
