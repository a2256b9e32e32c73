// dtusim: a simulated DTU on a pseudo-terminal or on TCP, for trying the
// configuration program without hardware and for tests.
#include "link/DeviceChannel.h"
#include "params/ParameterFile.h"
#include "script/ScriptHost.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <csignal>

namespace {

// Prints the message to standard error after the program's name and hands back the exit code, so
// that main can end with `return fail(...)`. The default of 2 marks a bad option or input, and
// callers pass 3 when a transport cannot be opened.
int fail(const QString &message, int code = 2)
{
    QTextStream(stderr) << "dtusim: " << message << Qt::endl;
    return code;
}

// An absent option leaves `*value` at the default the caller set and counts as success. A given
// one must parse as a whole number of 0 or more: "--split -5" parses as -5 but fails the range
// check, and "--split 5ms" fails the parse.
bool intOption(const QCommandLineParser &p, const QString &name, int *value)
{
    if (!p.isSet(name))
        return true;
    bool ok = false;
    *value = p.value(name).toInt(&ok);
    return ok && *value >= 0;
}

// A comma-separated list of four-digit hex parameter numbers.
bool numberSet(const QCommandLineParser &p, const QString &name, QSet<quint16> *numbers)
{
    // An absent option leaves the set as it was.
    if (!p.isSet(name))
        return true;
    for (const QString &text : p.value(name).split(QLatin1Char(','))) {
        bool ok = false;
        // Each item is trimmed and then read as hex. "00A1" adds 0x00A1, while "A1" fails because
        // it is not four characters long. An empty item, as left by a trailing comma, also fails
        // the length check.
        const uint n = text.trimmed().toUInt(&ok, 16);
        if (!ok || text.trimmed().size() != 4)
            return false;
        // Numbers read before a bad item stay in the set, but main exits on the failure, so they
        // are never used.
        numbers->insert(quint16(n));
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt's own event loop wakes with less work than GLib's: a paced reply
    // wakes the simulator at every millisecond of it.
    qputenv("QT_NO_GLIB", "1");
    // The application object must exist before the parser, the device and the endpoints, since
    // `p.process(app)` and the endpoints' event handling need it.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dtusim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DTU_VERSION));
    // SIGTERM or SIGINT ends the event loop, so `app.exec()` returns and the endpoints and the
    // device, which are locals of main, are destroyed normally.
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulated DTU: answers the configuration program's command frames, parameter reads and writes, "
        "the maintenance TCP link and the Modbus RTU I/O block (function 3 for the 24 holding registers, "
        "function 16 for the output registers).\n"
        "Replies to status, signal, IMEI, clock and work-mode commands carry no frame prefix; "
        "acknowledgements, version and parameter replies echo it."));
    p.addHelpOption();
    // `--version` is a plain option here and is handled by hand just below.
    p.addOption({"version", "Print the version."});
    p.addOptions({
        {"pty", "Serve on a new pseudo-terminal; its path is printed first."},
        {"link", "With --pty: also make PATH a symbolic link to it.", "PATH"},
        {"tcp", "Serve the TCP maintenance link on [HOST:]PORT (default 127.0.0.1:8888).", "ADDRESS"},
        {"script",
         "Device script (default: script.js in the working folder, else script.js beside the --config file).",
         "FILE"},
        {"config", "Parameter file: numbers and initial values of the main set.", "FILE"},
        {"ext-config", "Interface parameter file (default: the one the parameter file names).", "FILE"},
        {"slave", "Modbus slave address of the I/O block (default 1).", "N"},
        {"state", "Device state reported (default 2).", "N"},
        {"csq", "Signal quality reported (default 23).", "N"},
        {"silent", "Never answer."},
        {"refuse", "Refuse every command (00 F1)."},
        {"refuse-writes", "Refuse every parameter write (00 F1); answer the rest."},
        {"random-faults", "Give each reply a fault (or none) drawn from a sequence seeded SEED: silent, refused, bad "
                          "checksum, split, trailing byte, junk, late. A change is made only when its good reply goes out.",
         "SEED"},
        {"random-link-faults", "With --random-faults, over TCP: a reply may also reset the connection in its middle, "
                               "and a connection may be taken and never answered."},
        {"unkept", "Acknowledge writes of these parameters (hex numbers, comma-separated) and keep the old value.",
         "NUMBERS"},
        {"refuse-write", "Refuse writes of these parameters (hex numbers, comma-separated) with 00 F1.", "NUMBERS"},
        {"omit", "Leave these parameters (hex numbers, comma-separated) out of every read reply.", "NUMBERS"},
        {"contradict", "Report these parameters (hex numbers, comma-separated) twice in every read reply: first with "
                       "the value's bytes inverted, then as held.",
         "NUMBERS"},
        {"imei", "The IMEI reported (default 865012045678901).", "DIGITS"},
        {"own-codes", "Answer the version, IMEI and clock requests with codes of its own (E003 with E083)."},
        {"echo-prefix", "Echo the request's prefix in the IMEI and clock replies too, as in the others."},
        {"repeat-version", "Send the version reply a second time, MS after the first (a link that delivers it twice).",
         "MS"},
        {"bad-checksum", "Send replies with a wrong checksum."},
        {"no-header", "Send replies without the AA 55 header."},
        {"junk", "Put 0D 0A before every reply."},
        {"junk-bytes", "With --junk: put these bytes (hex) before every reply instead.", "HEX"},
        {"trailing-byte", "Put one extra byte after every reply."},
        {"split", "Send each reply in two halves MS apart.", "MS"},
        {"slow", "Wait MS before answering.", "MS"},
        {"ignore-mode", "Leave the first K work-mode requests unanswered.", "K"},
        {"stale", "Bytes left on the line (hex): waiting when a program connects.", "HEX"},
        {"stale-after", "With --stale: left 30 ms after the N-th reply instead.", "N"},
        {"hang-up", "Drop the line halfway into the N-th reply (pseudo-terminal closed, TCP reset).", "N"},
        {"silent-from", "Answer nothing from the N-th reply on (the line stays).", "N"},
        {"chatter", "Send a line of its own every MS, as data relayed from the centre.", "MS"},
        {"stream", "Send lines of its own without a pause, RATE bytes a second: printable text and control bytes, "
                   "CR LF at each line's end (92160 is a line at 921600 baud, ten bits a character; with --baud-time "
                   "no faster than that line).",
         "RATE"},
        {"baud-time", "Send at the byte time of a real line at BAUD (ten bits a character), in packets of up to 64 bytes as a USB serial adapter hands them on.", "BAUD"},
        {{"v", "verbose"}, "Print what the device does."},
    });
    // Prints help, or reports a parse error, and exits on its own in those cases.
    p.process(app);
    if (p.isSet("version")) {
        QTextStream(stdout) << "dtusim " << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    }

    // At least one transport is needed. Both may be given, and then one device, with its parameter
    // sets and fault counters, serves both lines.
    if (!p.isSet("pty") && !p.isSet("tcp"))
        return fail(QStringLiteral("choose --pty, --tcp ADDRESS, or both (see --help)"));

    SimulatedDevice device;
    DeviceFaults &f = device.faults;
    int lineSpeed = 0;
    f.silent = p.isSet("silent");
    f.refuseAll = p.isSet("refuse");
    f.refuseWrites = p.isSet("refuse-writes");
    f.randomLinkFaults = p.isSet("random-link-faults");
    if (p.isSet("random-faults")) {
        bool ok = false;
        f.randomSeed = p.value("random-faults").toUInt(&ok);
        // A seed of 0 is refused because a `randomSeed` of 0 means no random faults at all.
        if (!ok || f.randomSeed == 0)
            return fail(QStringLiteral("--random-faults takes a seed of 1 or more"));
    }
    if (p.isSet("imei")) {
        device.imei = p.value("imei").toLatin1();
        // The IMEI must have from 1 to 32 characters.
        if (device.imei.isEmpty() || device.imei.size() > 32)
            return fail(QStringLiteral("--imei takes up to 32 characters"));
    }
    // Lists are checked in turn and the first bad one stops the rest. One message covers all four
    // options.
    if (!numberSet(p, "unkept", &f.unkeptWrites) || !numberSet(p, "omit", &f.omittedRecords)
        || !numberSet(p, "refuse-write", &f.refusedWrites) || !numberSet(p, "contradict", &f.contradictedRecords))
        return fail(QStringLiteral(
            "--unkept, --omit, --refuse-write and --contradict take four-digit hex numbers, comma-separated"));
    f.ownDataCodes = p.isSet("own-codes");
    f.echoPrefix = p.isSet("echo-prefix");
    f.badChecksum = p.isSet("bad-checksum");
    f.noHeader = p.isSet("no-header");
    f.leadingJunk = p.isSet("junk");
    // This is read even without `--junk-bytes`, in which case the value is empty. An option that
    // was given but yields no bytes is rejected.
    f.junkBytes = QByteArray::fromHex(p.value("junk-bytes").toLatin1());
    if (p.isSet("junk-bytes") && f.junkBytes.isEmpty())
        return fail(QStringLiteral("--junk-bytes takes hex digits"));
    f.trailingByte = p.isSet("trailing-byte");
    if (p.isSet("stale")) {
        f.staleBytes = QByteArray::fromHex(p.value("stale").toLatin1());
        // Stale bytes that decode to nothing are refused, since an empty `staleBytes` would leave
        // nothing on the line.
        if (f.staleBytes.isEmpty())
            return fail(QStringLiteral("--stale takes hex digits"));
    }
    // Evaluation stops at the first bad number. Options that were not given keep the defaults from
    // `DeviceFaults` and the device, and `lineSpeed` stays 0, meaning no pacing.
    if (!intOption(p, "split", &f.splitPauseMs) || !intOption(p, "slow", &f.firstByteDelayMs)
        || !intOption(p, "ignore-mode", &f.ignoreWorkModeAttempts) || !intOption(p, "slave", &device.modbusSlave)
        || !intOption(p, "chatter", &f.chatterMs) || !intOption(p, "stream", &f.streamBytesPerSecond)
        || !intOption(p, "baud-time", &lineSpeed)
        || !intOption(p, "hang-up", &f.hangUpAtReply) || !intOption(p, "silent-from", &f.silentFromReply)
        || !intOption(p, "stale-after", &f.staleAfterReply) || !intOption(p, "repeat-version", &f.repeatVersionMs)
        || !intOption(p, "state", &device.state) || !intOption(p, "csq", &device.signalQuality))
        return fail(QStringLiteral("numeric options take a whole number of 0 or more"));

    QString scriptPath = p.value("script");
    if (!p.isSet("script")) {
        QStringList lookedAt;
        // With no `--script`, the search also looks beside the `--config` file. `lookedAt`
        // collects the places tried, for the error message.
        scriptPath = findDeviceScript(p.value("config"), &lookedAt);
        if (scriptPath.isEmpty())
            return fail(QStringLiteral("no device script: looked for %1 (name one with --script)")
                            .arg(lookedAt.join(QStringLiteral(" and "))));
    }
    ScriptHost script;
    QString error;
    if (!script.loadScriptFile(scriptPath, &error))
        return fail(error);
    // The device takes its command codes and frame prefix from the same loaded script. If it
    // cannot use them, the error names the script's path.
    if (!device.useScript(script, &error))
        return fail(QStringLiteral("%1: %2").arg(scriptPath, error));

    QString extension = p.value("ext-config");
    // An explicit `--ext-config` wins. Otherwise the interface file named by the parameter file's
    // ExParamFile entry is resolved against the parameter file's path. With no `--config` at all,
    // both paths stay empty.
    if (p.isSet("config") && !p.isSet("ext-config")) {
        ParameterFile config;
        if (!config.load(p.value("config"), &error))
            return fail(error);
        extension = ParameterFile::resolveExtensionPath(p.value("config"), config.text("ExParamFile"));
    }
    // `loadParameters` accepts empty paths, so the device can start without any parameter file.
    if (!device.loadParameters(p.value("config"), extension, &error))
        return fail(error);

    QTextStream out(stdout);
    // Verbose output goes to the same stdout stream as the device path. The lambda holds `out` by
    // reference, which stays valid because `out` lives until `app.exec()` returns.
    if (p.isSet("v"))
        QObject::connect(&device, &SimulatedDevice::event, [&out](const QString &text) { out << text << Qt::endl; });

    // Both endpoints are built either way and only opened when asked for. The pseudo-terminal's
    // path is printed first, so a caller reading stdout finds it on the first line.
    PtyEndpoint pty(&device);
    if (p.isSet("pty")) {
        if (!pty.open(p.value("link"), &error))
            return fail(error, 3);
        out << pty.devicePath() << Qt::endl;
    }
    TcpEndpoint tcp(&device);
    if (p.isSet("tcp")) {
        QString host = QStringLiteral("127.0.0.1");
        QString portText = p.value("tcp");
        bool ok = true;
        if (portText.contains(QLatin1Char(':')))
            ok = DeviceChannel::splitAddress(p.value("tcp"), &host, &portText) && !portText.isEmpty();
        // A split failure gives -1. An empty port text gives 8888, and anything else is parsed,
        // with the parse result stored in `ok`. For example, "abc" sets `ok` to false, and "70000"
        // passes the parse but fails the range check.
        const int port = !ok ? -1 : portText.isEmpty() ? 8888 : portText.toInt(&ok);
        if (!ok || port < 0 || port > 65535)
            return fail(QStringLiteral("--tcp takes [HOST:]PORT, an IPv6 host in brackets"));
        if (!tcp.listen(host, quint16(port), &error))
            return fail(error, 3);
        // The printed port is read back from the endpoint, not taken from the option text.
        out << "tcp " << DeviceChannel::addressText(host, tcp.port()) << Qt::endl;
    }
    // Pacing and the device's own traffic are set up only after every option is read and the
    // transports are open. `app.exec()` then runs until a signal quits it.
    device.setLineSpeed(lineSpeed);
    device.startChatter();
    return app.exec();
}
