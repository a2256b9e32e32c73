// What claiming a unit's serial number in the record store costs a station:
// the transaction it runs before a unit's first write, for a unit alone and
// for 64 units that reach their writing together (one transaction).
//   bench_claims postgresql://USER@HOST:PORT/DATABASE | FILE [UNITS]
#include "provision/ProvisionRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds the claim for unit n with fixed-width, zero-padded fields. For example, n = 7 gives the
// IMEI 869000000000007 and the serial WC00000007, and the port cycles through 64 names. The key is
// a fresh random UUID, so two calls with the same n still differ.
UnitClaim claimFor(int n)
{
    UnitClaim c;
    c.unit.imei = QStringLiteral("869%1").arg(n, 12, 10, QLatin1Char('0'));
    c.unit.serial = QStringLiteral("WC%1").arg(n, 8, 10, QLatin1Char('0'));
    c.unit.port = QStringLiteral("/dev/ttyUSB%1").arg(n % 64);
    c.unit.key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.unit.finishedAt = QDateTime::currentDateTime();
    c.claimSerial = true;
    return c;
}

// Takes the samples by value, so sorting leaves the caller's vector in its order. The index is
// p*(size-1) rounded down: 1000 samples at p = 0.9 pick index 899.
double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_claims STORE [UNITS]\n");
        return 2;
    }
    const QString store = QString::fromLocal8Bit(argv[1]);
    // Defaults to 1000 units; atoi turns text that is not a number into 0.
    const int units = argc > 2 ? std::atoi(argv[2]) : 1000;
    ProvisionRecords records;
    QString error;
    if (!records.open(store, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // One untimed claim for unit 0 must be both accepted and granted before anything is measured.
    // The timed loops below only check that claim() succeeds, not that each answer is granted.
    const bool granted = [&] {
        QVector<ClaimAnswer> answers;
        return records.claim({claimFor(0)}, QStringLiteral("bench"), &answers, &error) && answers.value(0).granted;
    }();
    if (!granted) {
        std::fprintf(stderr, "claim refused: %s\n", qPrintable(error));
        return 1;
    }
    // Numbering carries on from 1 through both phases, so every claim uses its own n.
    int next = 1;
    std::vector<double> alone;
    for (int i = 0; i < units; ++i) {
        QVector<ClaimAnswer> answers;
        QElapsedTimer t;
        t.start();
        if (!records.claim({claimFor(next++)}, QStringLiteral("bench"), &answers, &error))
            return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
        alone.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::vector<double> together;
    // Whole batches of 64, at least one: 1000 units make 15 batches, or 960 claims.
    for (int i = 0; i < std::max(1, units / 64); ++i) {
        QVector<UnitClaim> batch;
        for (int u = 0; u < 64; ++u)
            batch << claimFor(next++);
        QVector<ClaimAnswer> answers;
        QElapsedTimer t;
        t.start();
        if (!records.claim(batch, QStringLiteral("bench"), &answers, &error))
            return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
        // One transaction's time is shared out over its 64 units.
        together.push_back(double(t.nsecsElapsed()) / 1e6 / 64);
    }
    const char *kind = ProvisionRecords::isUrl(store) ? "PostgreSQL" : "SQLite";
    std::printf("| serial number claimed in %s, one unit (%d) | %.2f ms median, %.2f ms p90 | < 2 ms |\n", kind, units,
                percentile(alone, 0.5), percentile(alone, 0.9));
    std::printf("| serial number claimed in %s, 64 units together | %.3f ms a unit (median) | |\n", kind,
                percentile(together, 0.5));
    return 0;
}
