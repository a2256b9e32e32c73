#pragma once

#include "script/ScriptHost.h"
#include "session/Session.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include <QStringList>

// Sets one misbehaviour by its short name: silent, refuse, checksum,
// header, junk, trailing, slow (200 ms before the answer), split (300 ms
// pause inside it). Any other name leaves the device well-behaved.
inline void setFault(DeviceFaults &f, const QString &name)
{
    f.silent = name == QLatin1String("silent");
    f.refuseAll = name == QLatin1String("refuse");
    f.badChecksum = name == QLatin1String("checksum");
    f.noHeader = name == QLatin1String("header");
    f.leadingJunk = name == QLatin1String("junk");
    f.trailingByte = name == QLatin1String("trailing");
    f.firstByteDelayMs = name == QLatin1String("slow") ? 200 : 0;
    f.splitPauseMs = name == QLatin1String("split") ? 300 : 0;
}

// The sample device (script and both parameter files from `folder`),
// simulated on a pseudo-terminal: the program opens devicePath().
struct SampleDevice
{
    ScriptHost script;
    SimulatedDevice device;
    PtyEndpoint endpoint{&device};
    QStringList frames; // command codes received, in upper-case hex

    explicit SampleDevice(const QString &folder = QStringLiteral(DTU_EXAMPLES));
    bool isReady() const { return !endpoint.devicePath().isEmpty(); }
    QString devicePath() const { return endpoint.devicePath(); }
};

// A session connected over a pseudo-terminal to a simulated device that
// runs in the test itself. Both sides use the sample device's script and
// parameter files; timeouts are short.
struct SimBench
{
    ScriptHost deviceScript;
    SimulatedDevice device;
    PtyEndpoint endpoint{&device};
    Session session;
    QStringList frames; // command codes the device received, in hex
    QStringList log;

    // `prefix` replaces the script's frame prefix on both sides.
    explicit SimBench(const QString &prefix = QStringLiteral("01"), bool open = true);
    void openPort();
    QString examples(const QString &name) const;
};
