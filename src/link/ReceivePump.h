#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>

// Collects the bytes the device sends on its own. The pump sleeps until the
// channel says bytes came (wake()); then every tick polls the channel once:
// while polls keep returning bytes the batch grows, and the first empty poll
// closes it and puts the pump back to sleep. A device that sends with gaps
// shorter than one tick therefore yields one batch, a longer gap starts a
// new one: the batches a timer polling at every tick would make, without
// waking an idle program. Nothing here waits: the window stays responsive
// even under a continuous stream.
class ReceivePump : public QObject
{
    Q_OBJECT
public:
    using IsOpenFn = std::function<bool()>;
    using PollFn = std::function<bool(QByteArray *)>;

    ReceivePump(IsOpenFn isOpen, PollFn poll, QObject *parent = nullptr);

    // A device that never pauses would grow one batch without end: a batch
    // is closed once it holds this many bytes. Each batch becomes one log and
    // one dialogue line; laying out a line of 64 KiB (its trace three times
    // that) held the window for about 100 ms.
    static constexpr int MaxBatchBytes = 1024;

    void setIntervalMs(int ms) { m_timer.setInterval(ms); }
    int intervalMs() const { return m_timer.interval(); }

    // The main window switches the pump on; reply waits hold it so that it
    // never takes a reply (bytes that come meanwhile stay on the channel for
    // the wait). Holds nest.
    void setEnabled(bool on);
    void hold();
    void release();
    // Switched on and not held: bytes that come are collected.
    bool isRunning() const { return m_enabled && m_holds == 0; }
    // The tick timer runs: a batch is open, or bytes came that the next
    // tick takes. Off while the line is quiet.
    bool isCollecting() const { return m_timer.isActive(); }

    // The channel has bytes waiting (its readyRead).
    void wake();
    // One step of the timer, public so that tests can drive a fake clock.
    void tick();
    // Bytes that were already waiting when a command was about to be sent:
    // shown as a batch of their own, never taken for the command's reply.
    void deliver(const QByteArray &lateBytes);

signals:
    // A finished batch of unsolicited bytes.
    void batchReceived(const QByteArray &bytes);
    // A tick found the channel open and nothing new: any open batch is
    // closed, and the pump sleeps until bytes come.
    void idleTick();

private:
    // Starts the ticks while the pump runs: bytes may be waiting.
    void collect();
    void flush();

    IsOpenFn m_isOpen;
    PollFn m_poll;
    QTimer m_timer;
    QByteArray m_batch;
    bool m_enabled = true;
    int m_holds = 0;
};
