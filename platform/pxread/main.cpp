// quorvia-pxread: reads one Paradox table of the old calendar store and writes it to
// standard output for the program (qv::readParadoxTableApart), which runs it as a
// process of its own with a time limit: a damaged file that upsets pxlib takes only
// this process down. A table it refuses exits with 3 and the reason on standard error.
#include "ParadoxTable.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: quorvia-pxread <table.db>\n", stderr);
        return 2;
    }
    QString error;
#ifdef QUORVIA_PXREAD_UNCHECKED
    const auto table = qv::readParadoxTableWithoutChecks(QFile::decodeName(argv[1]), &error);
#else
    const auto table = qv::readParadoxTable(QFile::decodeName(argv[1]), &error);
#endif
    if (!table) {
        std::fputs(error.toUtf8().constData(), stderr);
        return 3;
    }
    const QByteArray out = qv::encodeParadoxTable(*table);
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) || std::fflush(stdout) != 0)
        return 4;
    return 0;
}
