#include "script/ScriptHost.h"

#include "link/GbkText.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString findDeviceScript(const QString &configPath, QStringList *lookedAt)
{
    const QString name = QStringLiteral("script.js");
    QStringList candidates{name};
    if (!configPath.isEmpty())
        candidates << QDir::cleanPath(QFileInfo(configPath).dir().filePath(name));
    QStringList tried;
    for (const QString &candidate : std::as_const(candidates)) {
        const QFileInfo file(candidate);
        const QString absolute = QDir::cleanPath(file.absoluteFilePath());
        // A parameter file in the working folder names the same place twice.
        if (tried.contains(absolute))
            continue;
        tried << absolute;
        // A script.js that exists but cannot be read is still the one meant:
        // loading it says why, rather than another one being taken.
        if (file.exists() && !file.isDir()) {
            if (lookedAt)
                *lookedAt = tried;
            return candidate;
        }
    }
    if (lookedAt)
        *lookedAt = tried;
    return {};
}

ScriptHost::ScriptHost()
{
    m_engine.installExtensions(QJSEngine::ConsoleExtension);
    m_watchdog = std::thread([this] { watchdogLoop(); });
}

ScriptHost::~ScriptHost()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_watchdog.join();
}

bool ScriptHost::loadScriptFile(const QString &path, QString *error, QString *evaluationError)
{
    QString text;
    if (!gbk::readTextFile(path, &text, error))
        return false;
    // Named after the file, so that an error inside one of its functions
    // later says where it is.
    const ScriptResult r = evaluate(text, QFileInfo(path).fileName());
    if (!r.ok && evaluationError)
        *evaluationError = r.error.startsWith(QFileInfo(path).fileName()) ? r.error : path + QStringLiteral("：") + r.error;
    return true;
}

ScriptResult ScriptHost::evaluate(const QString &text, const QString &fileName)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = true;
        m_fired = false;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs);
    }
    m_wake.notify_all();

    QStringList stack;
    const QJSValue value = m_engine.evaluate(text, fileName, 1, &stack);

    bool fired;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
        fired = m_fired;
    }
    ScriptResult result;
    result.value = value;
    if (fired) {
        m_engine.setInterrupted(false);
        result.ok = false;
        result.error = QStringLiteral("脚本运行超过 %1 毫秒，已中断").arg(m_timeLimitMs);
        return result;
    }
    // A thrown string is no Error object: the stack trace is the reliable
    // sign of any exception.
    if (value.isError() || !stack.isEmpty()) {
        result.ok = false;
        result.error = value.toString();
        // Where it went wrong, when that was in a named file (script.js).
        const QString file = value.property(QStringLiteral("fileName")).toString();
        const int line = value.property(QStringLiteral("lineNumber")).toInt();
        if (value.isError() && !file.isEmpty() && line > 0)
            result.error = QStringLiteral("%1 第%2行：%3").arg(QUrl(file).fileName()).arg(line).arg(result.error);
        return result;
    }
    if (!value.isUndefined() && !value.isNull())
        result.text = value.toString();
    return result;
}

void ScriptHost::setGlobal(const QString &name, const QString &value)
{
    m_global.setProperty(name, QJSValue(value));
}

ScriptResult ScriptHost::getCmd(const QString &name)
{
    return evaluate(QStringLiteral("GetCmd(\"%1\");").arg(name));
}

void ScriptHost::watchdogLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (!m_armed || m_fired) {
            m_wake.wait(lock);
            continue;
        }
        const auto deadline = m_deadline;
        if (m_wake.wait_until(lock, deadline) == std::cv_status::timeout && m_armed
            && m_deadline == deadline) {
            m_fired = true;
            m_engine.setInterrupted(true);
        }
    }
}
