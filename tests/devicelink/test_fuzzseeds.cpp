// The seed corpora of the fuzz targets run in every build.
#include "FuzzTargets.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// Runs the seed files of one corpus directory through a fuzz target, one call each, and returns
// the number of calls. A file that does not open is skipped and a missing directory counts 0, so
// the tests' check for more than 0 fails when no seed was run.
int runSeeds(const char* corpus, int (*target)(const uint8_t*, size_t))
{
    const QDir dir(QStringLiteral(QUORVIA_FUZZ_CORPUS "/") + QString::fromLatin1(corpus));
    int n = 0;
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = f.readAll();
        SCOPED_TRACE(name.toStdString());
        target(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));
        ++n;
    }
    return n;
}

} // namespace

TEST(FuzzSeeds, PduUnpacker) { EXPECT_GT(runSeeds("pdu", qvFuzzPdu), 0); }

TEST(FuzzSeeds, ReplyParser) { EXPECT_GT(runSeeds("reply", qvFuzzReply), 0); }

TEST(FuzzSeeds, EmptyInput)
{
    // Null data goes with size 0, so there is no byte to read.
    EXPECT_EQ(qvFuzzPdu(nullptr, 0), 0);
    EXPECT_EQ(qvFuzzReply(nullptr, 0), 0);
}
