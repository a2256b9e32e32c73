// Hot paths of the device link and the parameter table: trace text of a
// large reply (every wait logs one), frame building and checking, applying
// a full read reply to a list, and one script evaluation per row.
#include "link/HexCodec.h"
#include "params/ParameterIo.h"
#include "protocol/CommandFrame.h"
#include "session/Session.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

void traceText(benchmark::State &state)
{
    const QByteArray bytes(int(state.range(0)), '\x5A');
    for (auto _ : state)
        benchmark::DoNotOptimize(hex::bytesToTraceText(bytes));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(traceText)->Arg(64)->Arg(64 * 1024);

void buildAndCheckFrame(benchmark::State &state)
{
    const QByteArray data(int(state.range(0)), '\x01');
    for (auto _ : state) {
        const QByteArray prefix("\x01", 1);
        const QByteArray f = frame::build(prefix, 0xE081, data, true);
        QByteArray out;
        benchmark::DoNotOptimize(frame::dataReply(f, prefix, true, 0xE081, true, &out));
    }
}
BENCHMARK(buildAndCheckFrame)->Arg(0)->Arg(2000);

// A reply carrying `n` records, applied to a list of `n` rows whose OnGet is
// a script function (the slow case) or a marker.
void applyRecords(benchmark::State &state)
{
    const int n = int(state.range(0));
    const bool scripted = state.range(1) != 0;
    Session session;
    session.pump().setEnabled(false);
    session.state().mainChannel = session.state().activeChannel = 1;
    session.script().evaluate("function Num() { return String(parseInt(hexinput, 16)); }");
    QByteArray data;
    for (int i = 1; i <= n; ++i) {
        ParameterRow row;
        row.number = QStringLiteral("%1").arg(i, 4, 16, QLatin1Char('0')).toUpper();
        row.onGet = scripted ? QStringLiteral("Num()") : QStringLiteral("GetStr()");
        session.lists().main.appendRow(row);
        data += QByteArray::fromHex("0006") + hex::wordToBytes(quint16(i)) + QByteArray::fromHex("41424300");
    }
    for (auto _ : state)
        session.parameters().applyParameterRecords(data);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(applyRecords)->Args({200, 0})->Args({200, 1});

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
