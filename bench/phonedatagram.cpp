// links: qv_devicelink qv_shell PkgConfig::NETTLE
// One phone datagram both ways: the program's command enciphered to hex, and a
// phone's message read back (hex, decipher, UTF-8, parse with the pairing code).
// The floor is the bare DES work on the same bytes through nettle, with hex.
#include "PhoneCipher.h"
#include "PhoneUdpMsg.h"

#include <benchmark/benchmark.h>
#include <nettle/des.h>

#include <QByteArray>
#include <QString>

namespace {

const QByteArray kKey("k7Qm2xWp9");
const QString kCode = QStringLiteral("4711");
const QString kCommand = QStringLiteral("<SCMD=5/><RAND=4711/><MSG=13800138000/>");
const QString kMessage = QStringLiteral("<CCMD=206/><RAND=4711/><MSG=13800138000/><EQUIP=王老板的手机/>");

void BM_DatagramOurs(benchmark::State& state)
{
    const QByteArray incoming = qv::phonelink::encodeDatagram(kMessage, kKey);
    for (auto _ : state) {
        QByteArray out = qv::phonelink::encodeDatagram(kCommand, kKey);
        auto msg = qv::phonelink::readDatagram(incoming, kKey, kCode);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(msg);
    }
}
BENCHMARK(BM_DatagramOurs)->Unit(benchmark::kMicrosecond);

void BM_DatagramNettleFloor(benchmark::State& state)
{
    QByteArray command = kCommand.toUtf8();
    command.append(8 - command.size() % 8, static_cast<char>(8 - command.size() % 8));
    const QByteArray incoming = qv::phonelink::encodeDatagram(kMessage, kKey);
    for (auto _ : state) {
        des_ctx ctx;
        des_set_key(&ctx, reinterpret_cast<const uint8_t*>(kKey.constData()));
        QByteArray c(command.size(), Qt::Uninitialized);
        des_encrypt(&ctx, c.size(), reinterpret_cast<uint8_t*>(c.data()),
                    reinterpret_cast<const uint8_t*>(command.constData()));
        QByteArray out = c.toHex();
        const QByteArray in = QByteArray::fromHex(incoming);
        QByteArray p(in.size(), Qt::Uninitialized);
        des_set_key(&ctx, reinterpret_cast<const uint8_t*>(kKey.constData()));
        des_decrypt(&ctx, p.size(), reinterpret_cast<uint8_t*>(p.data()), reinterpret_cast<const uint8_t*>(in.constData()));
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_DatagramNettleFloor)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
