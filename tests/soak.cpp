// A long run of random operations against a device whose every reply may
// be faulty (silent, refused, garbled, split, late...), through the same
// Session the window uses. After each operation it checks what must hold:
// no hang past the reply timeouts, a write reported done only when the
// device took it and failed only when it did not, rows changed only to what
// the device holds, memory that does not grow.
// With --tcp the device is reached over its TCP maintenance link, whose
// replies may also reset the connection in their middle and whose
// connections may be taken and never answered; the soak connects again
// when the link is gone, and every 25 operations.
//   soak OPS SEED [--tcp]
#include "consoles/ControlConsole.h"
#include "consoles/TransparentTest.h"
#include "params/ParameterEdits.h"
#include "rtu/ModbusIo.h"
#include "session/Session.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

namespace {

QTextStream out(stdout);

// Resident memory in KiB.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

QString deviceHex(const SimulatedDevice &device, const QString &number)
{
    const auto it = device.mainSet().find(quint16(number.toUShort(nullptr, 16)));
    return it == device.mainSet().end() ? QString() : QStringLiteral("HEX:") + QString::fromLatin1(it->value.toHex().toUpper());
}

// A row and a value its editor takes.
struct Edit
{
    QString number, text;
};

Edit randomEdit(QRandomGenerator &rng)
{
    switch (rng.bounded(5)) {
    case 0: return {"0032", QString::number(rng.bounded(65536))};
    case 1: return {"0034", QString::number(rng.bounded(65536))};
    case 2: return {"0042", QString::number(rng.bounded(65536))};
    case 3: return {"0031", QStringLiteral("%1.%2.%3.%4").arg(rng.bounded(256)).arg(rng.bounded(256)).arg(rng.bounded(256)).arg(rng.bounded(256))};
    default: return {"0033", QStringLiteral("APN%1").arg(rng.bounded(100000))};
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        out << "usage: soak OPS SEED [--tcp]" << Qt::endl;
        return 2;
    }
    const int ops = QString::fromLocal8Bit(argv[1]).toInt();
    const quint32 seed = QString::fromLocal8Bit(argv[2]).toUInt();
    const bool tcp = argc > 3 && QByteArray(argv[3]) == "--tcp";
    const QString examples = QStringLiteral(DTU_EXAMPLES);

    ScriptHost deviceScript;
    SimulatedDevice device;
    QString error;
    if (!deviceScript.loadScriptFile(examples + "/script.js", &error) || !device.useScript(deviceScript, &error)
        || !device.loadParameters(examples + "/wl260.txt", examples + "/wl260-io.txt", &error)) {
        out << "the device did not start: " << error << Qt::endl;
        return 2;
    }
    device.steadyInputs = true;
    PtyEndpoint line(&device);
    TcpEndpoint link(&device);
    if (tcp ? !link.listen(QStringLiteral("127.0.0.1"), 0, &error) : !line.open(QString(), &error)) {
        out << "no line to the device: " << error << Qt::endl;
        return 2;
    }

    Session s;
    s.pump().setEnabled(false);
    s.setPortWriteBack(false);
    // Short waits (the device is in this process): a silent reply costs
    // 100 ms; a late or split reply still comes in time. Device and session
    // share this thread, so a process the machine holds up wakes with the
    // session's quiet gap already expired while the device's second half is
    // still due: a 160 ms gap leaves room for that (at 60 ms a loaded
    // machine saw half a split reply judged as a whole one).
    s.protocol().timeouts.overrideReplyTimeout(100);
    s.protocol().timeouts.continuationPolls = 15;
    if (!s.loadScriptFile(examples + "/script.js", &error) || !s.files().load(examples + "/wl260.txt").ok) {
        out << "the session did not load: " << error << Qt::endl;
        return 2;
    }
    int connections = 0;
    auto connectLink = [&] {
        if (s.channel().isTcpConnected())
            s.disconnectMaintenance();
        const bool connected = s.connectMaintenanceAndWait(QStringLiteral("127.0.0.1"), QStringLiteral("580417"), link.port(), 3000);
        ++connections;
        return connected;
    };
    if (tcp ? !connectLink() : (s.toggleSerialPort(line.devicePath(), QStringLiteral("57600"), QStringLiteral("8N1")),
                                !s.channel().isSerialOpen())) {
        out << "the device could not be reached" << Qt::endl;
        return 2;
    }
    // From here on every reply may be faulty.
    device.faults.randomSeed = seed;
    device.faults.randomLinkFaults = tcp;
    // Each row's write result, by the row's name: the log names the row
    // before its result comes.
    QHash<QString, QString> rowResults;
    QString writing;
    QObject::connect(&s.reporter(), &Reporter::logLine, [&](const QString &text) {
        if (text.startsWith(QStringLiteral("设置参数：")))
            writing = text.mid(5).section(QLatin1Char('='), 0, 0);
    });
    QObject::connect(&s.reporter(), &Reporter::resultText, [&](const QString &text) {
        if (!writing.isEmpty() && text.startsWith(QStringLiteral("[参数设置"))) {
            rowResults.insert(writing, text);
            writing.clear();
        }
    });
    // SOAK_TRACE=1 prints what both sides did, to follow a violation.
    if (qEnvironmentVariableIsSet("SOAK_TRACE")) {
        QElapsedTimer since;
        since.start();
        auto trace = [since](const QString &who, const QString &text) {
            out << QString::number(since.elapsed()).rightJustified(7) << ' ' << who << ' ' << text << Qt::endl;
        };
        QObject::connect(&s.reporter(), &Reporter::logLine, [trace](const QString &t) { trace(QStringLiteral("log   "), t); });
        QObject::connect(&s.reporter(), &Reporter::resultText, [trace](const QString &t) { trace(QStringLiteral("result"), t); });
        QObject::connect(&device, &SimulatedDevice::event, [trace](const QString &t) { trace(QStringLiteral("device"), t); });
        QObject::connect(&device, &SimulatedDevice::received,
                         [trace](const QByteArray &b) { trace(QStringLiteral("dev in"), QString::fromLatin1(b.toHex(' '))); });
        QObject::connect(&device, &SimulatedDevice::output,
                         [trace](const QByteArray &b, QObject *) { trace(QStringLiteral("devout"), QString::fromLatin1(b.toHex(' '))); });
    }
    ModbusIo modbus(s.protocol(), s.reporter(), s.state());

    QRandomGenerator rng(seed * 7919u + 1);
    auto violation = [&](int op, const QString &what) {
        out << "seed " << seed << ", operation " << op << ": " << what << Qt::endl;
        return 1;
    };
    // A reply wait, a quiet gap and a settle of the line at most each: an
    // operation that takes longer has hung.
    const qint64 maxOpMs = 8000;
    long rssAfterWarmUp = 0;
    qint64 longestMs = 0;
    int counts[8] = {};
    int succeeded = 0;
    const QStringList names{"read", "write", "batch write", "defaults", "clock", "status", "RTU read", "send"};
    for (int op = 0; op < ops; ++op) {
        if (op == qMin(50, ops / 2))
            rssAfterWarmUp = residentKiB();
        // A link that broke, or one that is never answered, is made anew.
        if (tcp && (!s.channel().isTcpConnected() || op % 25 == 0) && !connectLink())
            return violation(op, QStringLiteral("the link could not be made again"));
        const int kind = int(rng.bounded(8));
        ++counts[kind];
        if (qEnvironmentVariableIsSet("SOAK_TRACE"))
            out << "-- operation " << op << ": " << names[kind] << Qt::endl;
        QElapsedTimer took;
        took.start();
        ParameterTable &list = s.lists().main;
        QHash<QString, QString> tableBefore;
        for (int i = 0; i < list.size(); ++i)
            tableBefore.insert(list.row(i).number, list.row(i).hexValue);
        switch (kind) {
        case 0: { // rows change only to what the device holds
            const bool ok = s.parameters().readParameters();
            succeeded += ok;
            for (int i = 0; i < list.size(); ++i) {
                const ParameterRow &row = list.row(i);
                if (row.isHeader() || row.hexValue == tableBefore.value(row.number))
                    continue;
                if (row.hexValue != deviceHex(device, row.number))
                    return violation(op, QStringLiteral("read: row %1 became %2, the device holds %3")
                                             .arg(row.number, row.hexValue, deviceHex(device, row.number)));
            }
            break;
        }
        case 1: { // each row written: done exactly when the device took it
            // Rows still pending from an earlier write that never went out
            // (a link gone) are written too, each with its own result.
            const Edit e = randomEdit(rng);
            QHash<QString, QString> deviceBefore;
            for (int i = 0; i < list.size(); ++i)
                deviceBefore.insert(list.row(i).number, deviceHex(device, list.row(i).number));
            if (const QString why = parameteredits::edit(s.parameters(), list, e.number, e.text, true); !why.isEmpty())
                return violation(op, QStringLiteral("edit refused: ") + why);
            rowResults.clear();
            s.parameters().writePendingRows();
            const QString ownName = list.row(list.findRow(e.number)).name;
            succeeded += rowResults.value(ownName) == QStringLiteral("[参数设置成功]");
            for (auto it = rowResults.cbegin(); it != rowResults.cend(); ++it) {
                int at = list.size() - 1;
                while (at >= 0 && list.row(at).name != it.key())
                    --at;
                if (at < 0)
                    return violation(op, QStringLiteral("a write of an unknown row: ") + it.key());
                const ParameterRow &row = list.row(at);
                const bool reported = it.value() == QStringLiteral("[参数设置成功]");
                const QString now = deviceHex(device, row.number);
                if (reported && now != row.hexValue)
                    return violation(op, QStringLiteral("write of %1 reported done, the device holds %2, not %3")
                                             .arg(row.number, now, row.hexValue));
                if (!reported && now != deviceBefore.value(row.number))
                    return violation(op, QStringLiteral("write of %1 reported failed (%2), the device took %3")
                                             .arg(row.number, it.value(), now));
            }
            break;
        }
        case 2: { // with no failure, the device holds every row as written
            const int failures = s.parameters().batchWrite(list);
            succeeded += failures == 0;
            if (failures == 0)
                for (int i = 0; i < list.size(); ++i) {
                    const ParameterRow &row = list.row(i);
                    if (!row.isHeader() && !s.parameters().lockedRowsLeftOut().contains(row.number)
                        && deviceHex(device, row.number) != row.hexValue)
                        return violation(op, QStringLiteral("batch write without failures, row %1 is %2 on the device, %3 in the list")
                                                 .arg(row.number, deviceHex(device, row.number), row.hexValue));
                }
            break;
        }
        case 3: { // factory values exactly when reported done
            QHash<QString, QString> deviceBefore;
            for (auto it = device.mainSet().cbegin(); it != device.mainSet().cend(); ++it)
                deviceBefore.insert(QStringLiteral("%1").arg(it.key(), 4, 16, QLatin1Char('0')).toUpper(),
                                    QString::fromLatin1(it->value.toHex()));
            const int result = s.maintenance().restoreDefaults();
            succeeded += result == Ok;
            for (auto it = device.mainSet().cbegin(); it != device.mainSet().cend(); ++it) {
                const QString number = QStringLiteral("%1").arg(it.key(), 4, 16, QLatin1Char('0')).toUpper();
                if (result == Ok && it->value != it->initial)
                    return violation(op, QStringLiteral("defaults reported done, row %1 is not its factory value").arg(number));
                if (result != Ok && QString::fromLatin1(it->value.toHex()) != deviceBefore.value(number))
                    return violation(op, QStringLiteral("defaults reported failed, row %1 changed").arg(number));
            }
            break;
        }
        case 4: {
            ControlConsole &console = s.console();
            succeeded += console.setClock();
            console.readClock();
            break;
        }
        case 5:
            succeeded += s.console().readState();
            break;
        case 6: {
            QEventLoop wait;
            bool finished = false;
            const QMetaObject::Connection c = QObject::connect(&modbus, &ModbusIo::readFinished, [&] {
                finished = true;
                wait.quit();
            });
            if (modbus.startRead() && !finished)
                wait.exec();
            QObject::disconnect(c);
            succeeded += finished;
            break;
        }
        default:
            succeeded += s.transparent().send(QStringLiteral("hello"), false, QStringLiteral("3")).complete();
            break;
        }
        const qint64 ms = took.elapsed();
        longestMs = std::max(longestMs, ms);
        if (ms > maxOpMs)
            return violation(op, QStringLiteral("%1 took %2 ms").arg(names[kind]).arg(ms));
        if (!tcp && !s.channel().isSerialOpen())
            return violation(op, QStringLiteral("the port closed"));
    }
    const long rss = residentKiB();
    out << ops << " operations, seed " << seed << ": ";
    for (int k = 0; k < 8; ++k)
        out << names[k] << ' ' << counts[k] << (k < 7 ? ", " : "");
    out << "; " << succeeded << " reported done; " << connections << " connections; longest " << longestMs << " ms; resident " << rssAfterWarmUp / 1024
        << " MB after warm-up, " << rss / 1024 << " MB at the end" << Qt::endl;
    // Memory must not grow with the number of operations.
    if (rssAfterWarmUp > 0 && rss - rssAfterWarmUp > 32 * 1024)
        return violation(ops, QStringLiteral("resident memory grew by %1 MB").arg((rss - rssAfterWarmUp) / 1024));
    return 0;
}
