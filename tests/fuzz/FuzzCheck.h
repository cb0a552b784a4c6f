#pragma once
// The assertion of the fuzz targets: a broken property aborts, which both
// libFuzzer and the seed runner report as a failure.
#include <cstdio>
#include <cstdlib>

inline void fuzzCheck(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
