// links: qv_devicelink
// PDU encoding and decoding of 100,000 mixed messages (GSM text with escapes,
// Chinese, emoji; one part each), as the send loops and the modem simulator
// handle them. items_per_second is messages per second. The floor is the least
// work that yields a hex text of the same messages: their UTF-16 bytes to hex.
#include "SMSFun.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>
#include <QString>
#include <vector>

namespace {

constexpr int kMessages = 100000;

// Two parallel lists: pdus[i] is the encoded form of messages[i], so the encode and decode runs
// work on the same messages.
struct Sample {
    std::vector<TSM_PARAM> messages;
    std::vector<QString> pdus;
};

// Builds the messages once, on the first call, and hands every benchmark the same read-only set.
// Each benchmark calls it ahead of its timed loop, so the building is not measured.
const Sample& sample()
{
    static const Sample s = [] {
        Sample out;
        // The fixed seed gives the same texts on each run, which keeps figures comparable.
        QRandomGenerator rng(7);
        const QString gsm = QStringLiteral("abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,!?-:;@$_");
        const QString escapes = QStringLiteral("{}[]~^|\\") + QChar(0x20AC);
        const QString zh = QStringLiteral("您好本店新到春季商品欢迎光临会员积分优惠活动请于月日前来领取礼品谢谢支持");
        const QString emoji = QString::fromUcs4(U"\U0001F600\U0001F44D\U0001F381");
        out.messages.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            QString text;
            // The last digit of i picks the kind: of every ten messages four are plain, one has
            // escapes, four are Chinese and one ends in emoji.
            const int kind = i % 10;
            if (kind < 4) { // plain GSM text, up to 160
                // bounded(140) yields 0 to 139, so the length is 20 to 159 characters.
                const int n = 20 + static_cast<int>(rng.bounded(140));
                for (int k = 0; k < n; ++k)
                    text += gsm[rng.bounded(static_cast<int>(gsm.size()))];
            } else if (kind == 4) { // GSM with escapes
                // Every sixth character is an escape, 10 of the 60; each takes two septets in the
                // GSM alphabet, so the text fills 70.
                for (int k = 0; k < 60; ++k)
                    text += k % 6 == 0 ? escapes[rng.bounded(static_cast<int>(escapes.size()))]
                                       : gsm[rng.bounded(static_cast<int>(gsm.size()))];
            } else if (kind < 9) { // Chinese, up to 70
                const int n = 10 + static_cast<int>(rng.bounded(60));
                for (int k = 0; k < n; ++k)
                    text += zh[rng.bounded(static_cast<int>(zh.size()))];
            } else { // Chinese with emoji
                for (int k = 0; k < 20; ++k)
                    text += zh[rng.bounded(static_cast<int>(zh.size()))];
                // Each of the three emoji is a surrogate pair, so the text is 20 + 6 = 26 UTF-16
                // units.
                text += emoji;
            }
            TSM_PARAM p;
            // The numbers run from 13800000000 to 13800099999, every third one with +86 in front.
            p.TPA = (i % 3 == 0 ? QStringLiteral("+86") : QString()) + QStringLiteral("1%1").arg(3800000000 + i);
            p.TP_UD = text;
            p.TP_DCS = SMSFun::DcsFor(text);
            QString pdu;
            // A message that fails to encode ends the program, so the lists cannot differ in
            // length.
            if (SMSFun::EncodePdu(p, pdu) < 0)
                std::abort();
            out.messages.push_back(std::move(p));
            out.pdus.push_back(std::move(pdu));
        }
        return out;
    }();
    return s;
}

void BM_PduEncode(benchmark::State& state)
{
    const Sample& s = sample();
    QString pdu;
    for (auto _ : state) {
        for (const TSM_PARAM& p : s.messages) {
            benchmark::DoNotOptimize(SMSFun::EncodePdu(p, pdu));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PduEncode)->Unit(benchmark::kMillisecond);

void BM_PduDecode(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        for (const QString& pdu : s.pdus) {
            auto d = SMSFun::DecodeSubmitPdu(pdu);
            benchmark::DoNotOptimize(d);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PduDecode)->Unit(benchmark::kMillisecond);

void BM_FloorHexOfTheText(benchmark::State& state)
{
    const Sample& s = sample();
    for (auto _ : state) {
        for (const TSM_PARAM& p : s.messages) {
            // fromRawData wraps the string's own buffer without copying, which holds because the
            // sample outlives the loop. Two bytes per unit become four hex digits, so 26 units
            // give 104.
            QByteArray hex = QByteArray::fromRawData(reinterpret_cast<const char*>(p.TP_UD.utf16()), p.TP_UD.size() * 2)
                                 .toHex();
            benchmark::DoNotOptimize(hex);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_FloorHexOfTheText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
