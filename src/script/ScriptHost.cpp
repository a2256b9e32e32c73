#include "script/ScriptHost.h"

#include "link/GbkText.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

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

// One thread watches the engines of every host in the process. It sleeps
// until the earliest deadline of an evaluation that runs: an evaluation
// that ends within its time limit neither wakes it nor waits for it, so a
// station with many devices pays no thread and no wake-up per evaluation.
class ScriptWatchdog
{
public:
    // Never destroyed: a thread still evaluating while the process exits
    // must find it there.
    static ScriptWatchdog &instance()
    {
        static ScriptWatchdog *watchdog = new ScriptWatchdog;
        return *watchdog;
    }

    void enrol(ScriptHost *host)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hosts.push_back(host);
    }

    void leave(ScriptHost *host)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hosts.erase(std::remove(m_hosts.begin(), m_hosts.end(), host), m_hosts.end());
    }

    void arm(ScriptHost *host, std::chrono::steady_clock::time_point deadline)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        host->m_armed = true;
        host->m_fired = false;
        host->m_deadline = deadline;
        // Asleep, or asleep until later than this deadline.
        if (deadline < m_wakeAt) {
            m_wakeAt = deadline;
            m_wake.notify_one();
        }
    }

    // True when the evaluation ran out of time.
    bool disarm(ScriptHost *host)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        host->m_armed = false;
        return host->m_fired;
    }

private:
    ScriptWatchdog() : m_thread([this] { watch(); }) {}

    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            auto next = std::chrono::steady_clock::time_point::max();
            for (ScriptHost *host : m_hosts) {
                if (!host->m_armed || host->m_fired)
                    continue;
                if (host->m_deadline <= now) {
                    host->m_fired = true;
                    host->m_engine.setInterrupted(true);
                } else {
                    next = std::min(next, host->m_deadline);
                }
            }
            m_wakeAt = next;
            if (next == std::chrono::steady_clock::time_point::max())
                m_wake.wait(lock);
            else
                m_wake.wait_until(lock, next);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<ScriptHost *> m_hosts;
    std::chrono::steady_clock::time_point m_wakeAt = std::chrono::steady_clock::time_point::max();
    std::thread m_thread;
};

ScriptHost::ScriptHost()
{
    m_engine.installExtensions(QJSEngine::ConsoleExtension);
    ScriptWatchdog::instance().enrol(this);
}

ScriptHost::~ScriptHost()
{
    ScriptWatchdog::instance().leave(this);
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
    ScriptWatchdog &watchdog = ScriptWatchdog::instance();
    watchdog.arm(this, std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs));
    QStringList stack;
    const QJSValue value = m_engine.evaluate(text, fileName, 1, &stack);
    const bool fired = watchdog.disarm(this);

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
