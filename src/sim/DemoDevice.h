#pragma once

#include "script/ScriptHost.h"
#include "sim/SimTransports.h"
#include "sim/SimulatedDevice.h"

#include <QString>

// The built-in simulated device of the desktop program's demonstration
// mode: the sample device's files copied to a working folder of its own,
// and a simulated device answering on a pseudo-terminal in this process.
// Ending the object ends the device and closes its pseudo-terminal.
class DemoDevice
{
public:
    // Copies the sample files from `examplesDir` into `workDir` (files
    // already there are kept, so the user's edits survive) and points
    // lastfile.log at the sample parameter file.
    static bool prepareFolder(const QString &examplesDir, const QString &workDir, QString *error);

    // Starts the device with the files of `workDir`.
    bool start(const QString &workDir, QString *error);
    QString devicePath() const { return m_endpoint.devicePath(); }
    SimulatedDevice &device() { return m_device; }

    static QString sampleConfig() { return QStringLiteral("wl260.txt"); }

private:
    ScriptHost m_script;
    SimulatedDevice m_device;
    PtyEndpoint m_endpoint{&m_device};
};
