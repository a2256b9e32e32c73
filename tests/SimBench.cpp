/*
 * Builds the simulated sample device on a pseudo-terminal and, in SimBench, a Session connected to
 * it. SampleDevice opens its endpoint only when the script, its binding and both parameter files
 * all load; otherwise devicePath stays empty and isReady is false. SimBench loads the same script
 * on both sides and then evaluates PrevCmd, so this later definition replaces the script's own.
 */
#include "SimBench.h"

#include <QDir>

SampleDevice::SampleDevice(const QString &folder)
{
    QString error;
    const QDir dir(folder);
    if (script.loadScriptFile(dir.filePath("script.js"), &error) && device.useScript(script, &error)
        && device.loadParameters(dir.filePath("wl260.txt"), dir.filePath("wl260-io.txt"), &error))
        endpoint.open(QString(), &error);
    QObject::connect(&device, &SimulatedDevice::event, [this](const QString &e) {
        // "command " is eight characters, and the next four are the code: "command 0031 ..." gives
        // "0031".
        if (e.startsWith(QLatin1String("command ")))
            frames << e.mid(8, 4).toUpper();
    });
}

SimBench::SimBench(const QString &prefix, bool open)
{
    QString error;
    // With the default prefix "01", the function returns '01'.
    const QString prefixScript = QStringLiteral("function PrevCmd() { return '%1'; }").arg(prefix);
    deviceScript.loadScriptFile(examples("script.js"), &error);
    deviceScript.evaluate(prefixScript);
    device.useScript(deviceScript, &error);
    device.loadParameters(examples("wl260.txt"), examples("wl260-io.txt"), &error);
    endpoint.open(QString(), &error);

    session.loadScriptFile(examples("script.js"), &error);
    session.script().evaluate(prefixScript);
    session.pump().setEnabled(false);
    session.setPortWriteBack(false);
    // Replies are waited for 1000 ms instead of the script's timeout, which keeps failing cases
    // short.
    session.protocol().timeouts.overrideReplyTimeout(1000);
    session.protocol().timeouts.workMode = 50;
    session.protocol().timeouts.continuationPolls = 5;
    session.files().load(examples("wl260.txt"));
    // Unlike SampleDevice, the codes are kept in the case the device reports.
    QObject::connect(&device, &SimulatedDevice::event, [this](const QString &e) {
        if (e.startsWith(QLatin1String("command ")))
            frames << e.mid(8, 4);
    });
    QObject::connect(&session.reporter(), &Reporter::logLine, [this](const QString &l) { log << l; });
    if (open)
        openPort();
}

void SimBench::openPort()
{
    session.toggleSerialPort(endpoint.devicePath(), QStringLiteral("57600"), QStringLiteral("8N1"));
}

QString SimBench::examples(const QString &name) const
{
    return QStringLiteral(DTU_EXAMPLES "/") + name;
}
