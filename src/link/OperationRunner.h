#pragma once

#include <QObject>

#include <deque>
#include <functional>

// One device operation at a time, end to end. A whole user operation (a
// read, a write of several rows, a repeated send, a Modbus read window)
// holds the runner from its first step to its last; the exchanges it makes
// on the way join it. While the holder lets the event loop run (a reply
// wait, a question to the user, a pause between sends, a timer-driven read
// window) it yields, and whatever the user or a timer starts meanwhile is a
// second operation: it is refused, or deferred with whenIdle() until the
// holder ends.
class OperationRunner : public QObject
{
    Q_OBJECT
public:
    // Background operations (the RTU auto-read tick) hold the device like
    // any other but do not make the window show it as busy.
    enum class Kind { Foreground, Background };

    using QObject::QObject;

    bool isBusy() const { return m_depth > 0; }
    bool isForegroundBusy() const { return m_depth > 0 && m_kind == Kind::Foreground; }

    // Starts an operation, or joins the running one when called from its own
    // code. False (after refused()) when another operation holds the device.
    bool begin(Kind kind = Kind::Foreground);
    void end();

    // The holder lets the event loop run between these two calls.
    void beginYield();
    void endYield();

    // Runs `action` now when the device is free; otherwise once the running
    // operation has ended (in order, each when the device is free again).
    // An action deferred under a `key` that is already waiting is not
    // deferred again: a control clicked twice meanwhile acts once.
    void whenIdle(std::function<void()> action, const void *key = nullptr);
    // The user cancels the running foreground operation: cancelled() tells
    // the waits to end. Nothing happens while the device is free or only a
    // background operation holds it.
    void cancel();
    // Forgets deferred actions (the window is closing).
    void dropDeferred() { m_deferred.clear(); }

signals:
    // The window's busy state: a foreground operation started or ended.
    void busyChanged(bool busy);
    // A second operation was refused while one was running.
    void refused();
    // The user cancelled the running operation.
    void cancelled();

private:
    void runDeferred();

    int m_depth = 0;
    int m_yields = 0;
    Kind m_kind = Kind::Foreground;
    bool m_runScheduled = false;
    struct Deferred
    {
        std::function<void()> action;
        const void *key;
    };
    std::deque<Deferred> m_deferred;
};

// Holds the runner for one scope: `if (!op) return;` when refused.
class DeviceOperation
{
public:
    explicit DeviceOperation(OperationRunner &runner, OperationRunner::Kind kind = OperationRunner::Kind::Foreground)
        : m_runner(runner), m_held(runner.begin(kind))
    {
    }
    ~DeviceOperation()
    {
        if (m_held)
            m_runner.end();
    }
    DeviceOperation(const DeviceOperation &) = delete;
    DeviceOperation &operator=(const DeviceOperation &) = delete;

    explicit operator bool() const { return m_held; }

private:
    OperationRunner &m_runner;
    bool m_held;
};

// Marks a stretch in which the holder lets the event loop run. Outside any
// operation it marks nothing.
class OperationYield
{
public:
    explicit OperationYield(OperationRunner &runner) : m_runner(runner), m_active(runner.isBusy())
    {
        if (m_active)
            m_runner.beginYield();
    }
    ~OperationYield()
    {
        if (m_active)
            m_runner.endYield();
    }
    OperationYield(const OperationYield &) = delete;
    OperationYield &operator=(const OperationYield &) = delete;

private:
    OperationRunner &m_runner;
    bool m_active;
};
