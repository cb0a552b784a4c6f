// A GSM modem on a pseudo-terminal, to try the device link without a device.
//
//   modem_sim [--link PATH] [--centre NUMBER] [--silent] [--echo] [--slow MS]
//             [--pieces BYTES] [--text-only] [--error COMMAND]...
//
// It prints the device to put into ComPorts.ini (or makes PATH a link to it), then
// answers, logging every command and answer. Lines typed on stdin: "ring NUMBER"
// rings with that caller, "say TEXT" sends TEXT and a line end, "quit" (or Ctrl-D)
// ends. With stdin not a terminal it answers until it is killed.
#include "ModemSim.h"

#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: modem_sim [--link PATH] [--centre NUMBER] [--silent] [--echo] [--slow MS]\n"
                         "                 [--pieces BYTES] [--text-only] [--error COMMAND]...\n");
}

QByteArray printable(QByteArray b)
{
    return b.replace("\r", "<CR>").replace("\n", "<LF>").replace("\x1a", "<Ctrl-Z>");
}

} // namespace

int main(int argc, char** argv)
{
    qvsim::ModemBehaviour b;
    QByteArray link;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--link" && hasValue)
            link = argv[++i];
        else if (a == "--centre" && hasValue)
            b.centre = argv[++i];
        else if (a == "--silent")
            b.silent = true;
        else if (a == "--echo")
            b.echo = true;
        else if (a == "--slow" && hasValue)
            b.replyDelayMs = std::atoi(argv[++i]);
        else if (a == "--pieces" && hasValue) {
            b.chunkBytes = std::atoi(argv[++i]);
            b.chunkDelayMs = 30;
        } else if (a == "--text-only")
            b.pduMode = false;
        else if (a == "--error" && hasValue)
            b.errorOn.insert(QByteArray(argv[++i]).toUpper());
        else {
            usage();
            return 2;
        }
    }

    qvsim::ModemSimulator sim;
    sim.setBehaviour(b);
    sim.setLog([](const QByteArray& in, const QByteArray& out) {
        std::printf("<- %s\n-> %s\n", printable(in).constData(), printable(out).constData());
        std::fflush(stdout);
    });
    if (!sim.start()) {
        std::perror("openpty");
        return 1;
    }
    const QByteArray dev = sim.devicePath().toLocal8Bit();
    if (!link.isEmpty()) {
        QFile::remove(QString::fromLocal8Bit(link));
        if (::symlink(dev.constData(), link.constData()) != 0) {
            std::perror("symlink");
            return 1;
        }
    }
    std::printf("Modem simulator on %s%s%s\n", dev.constData(), link.isEmpty() ? "" : ", linked as ",
                link.constData());
    std::printf("Map a port to it in ComPorts.ini of the program folder, e.g.  COM3=%s\n",
                link.isEmpty() ? dev.constData() : link.constData());
    std::fflush(stdout);

    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.rfind("ring ", 0) == 0)
            sim.ring(QByteArray::fromStdString(line.substr(5)));
        else if (line.rfind("say ", 0) == 0)
            sim.inject("\r\n" + QByteArray::fromStdString(line.substr(4)) + "\r\n");
        else if (line == "quit")
            break;
    }
    // without a terminal on stdin (started in the background) keep answering
    if (!isatty(0) && std::cin.eof() && line != "quit")
        for (;;)
            pause();
    if (!link.isEmpty())
        QFile::remove(QString::fromLocal8Bit(link));
    return 0;
}
