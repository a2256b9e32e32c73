#pragma once

#include "script/ScriptHost.h"
#include "session/Session.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include <QStringList>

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
