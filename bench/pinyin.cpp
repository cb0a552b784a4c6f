// links: qv_shell
// Pinyin initials of a long customer text (the quick search and the pickers turn
// whole lists of names into initials).
#include "UnitDM.h"

#include <benchmark/benchmark.h>

#include <QString>

namespace {

QString sampleText(int length)
{
    // names, Latin letters and digits mixed, as customer lists hold them
    const QString pattern = QStringLiteral("张三李四王五重庆行长单乐Tom 138 陈龥一丁万,");
    QString s;
    s.reserve(length);
    while (s.size() < length)
        s += pattern;
    s.truncate(length);
    return s;
}

void BM_TransGB2PY(benchmark::State& state)
{
    const QString text = sampleText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QString r = TDM_ADOConn::transGB2PY(text);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransGB2PY)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
