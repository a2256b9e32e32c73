/*
 * Sets up the demonstration device in two steps. prepareFolder fills a working folder from the
 * sample files and records the sample parameter file through ParameterFiles::rememberLastFile.
 * start then loads that folder's script and parameter files into the simulated device and opens
 * its pseudo-terminal.
 */
#include "sim/DemoDevice.h"

#include "params/ParameterFiles.h"

#include <QDir>
#include <QFile>

bool DemoDevice::prepareFolder(const QString &examplesDir, const QString &workDir, QString *error)
{
    QDir source(examplesDir);
    if (!source.exists(sampleConfig())) {
        *error = QStringLiteral("sample device files not found in %1").arg(QDir::toNativeSeparators(examplesDir));
        return false;
    }
    if (!QDir().mkpath(workDir)) {
        *error = QStringLiteral("cannot create %1").arg(QDir::toNativeSeparators(workDir));
        return false;
    }
    for (const QString &name : source.entryList(QDir::Files)) {
        const QString target = QDir(workDir).filePath(name);
        if (!QFile::exists(target) && !QFile::copy(source.filePath(name), target)) {
            *error = QStringLiteral("cannot copy %1 to %2").arg(name, QDir::toNativeSeparators(workDir));
            return false;
        }
        // Copies take the source's permissions, so read-only samples are made writable by their
        // owner and can be edited; files already there get the same.
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    const QString old = QDir::currentPath();
    // rememberLastFile runs with the working folder as the current directory, and the previous
    // directory comes back whatever it returns.
    QDir::setCurrent(workDir);
    const bool remembered =
        ParameterFiles::rememberLastFile(QDir::toNativeSeparators(QDir(workDir).filePath(sampleConfig())), error);
    QDir::setCurrent(old);
    return remembered;
}

bool DemoDevice::start(const QString &workDir, QString *error)
{
    const QDir dir(workDir);
    if (!m_script.loadScriptFile(dir.filePath(QStringLiteral("script.js")), error) || !m_device.useScript(m_script, error))
        return false;
    if (!m_device.loadParameters(dir.filePath(sampleConfig()), dir.filePath(QStringLiteral("wl260-io.txt")), error))
        return false;
    return m_endpoint.open(QString(), error);
}
