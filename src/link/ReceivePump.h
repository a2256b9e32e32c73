#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Collects the bytes the device sends on its own into batches, one batch per
// burst. The pump sleeps until the channel says bytes came (wake()); it then
// takes them at once, and every later wake takes what came too. The batch
// stays open until the pump has taken nothing for one interval (100 ms): the
// tick then finds the line quiet, closes the batch and puts the pump back to
// sleep. A device that pauses for less than an interval therefore yields one
// batch, a longer pause starts a new one, however many reads a burst came in.
// Nothing here waits: the window stays responsive even under a continuous
// stream.
class ReceivePump : public QObject
{
    Q_OBJECT
public:
    using IsOpenFn = std::function<bool()>;
    using PollFn = std::function<bool(QByteArray *)>;
    // Milliseconds on a steady clock; the pump's own when none is given.
    using ClockFn = std::function<qint64()>;

    ReceivePump(IsOpenFn isOpen, PollFn poll, ClockFn clock = {}, QObject *parent = nullptr);

    // A device that never pauses would grow one batch without end: a batch
    // is closed once it holds this many bytes. Each batch becomes one log and
    // one dialogue line; laying out a line of 64 KiB (its trace three times
    // that) held the window for about 100 ms.
    static constexpr int MaxBatchBytes = 1024;

    void setIntervalMs(int ms) { m_intervalMs = ms; }
    int intervalMs() const { return m_intervalMs; }

    // The main window switches the pump on; reply waits hold it so that it
    // never takes a reply (bytes that come meanwhile stay on the channel for
    // the wait). Holds nest.
    void setEnabled(bool on);
    void hold();
    void release();
    // Switched on and not held: bytes that come are collected.
    bool isRunning() const { return m_enabled && m_holds == 0; }
    // The tick is due: a batch is open, or bytes may wait that nobody
    // announced (after a hold). Off while the line is quiet.
    bool isCollecting() const { return m_timer.isActive(); }

    // The channel has bytes waiting (its readyRead): they are taken now.
    void wake();
    // The step of the timer, public so that tests can drive a fake clock:
    // before the interval is up it only waits for the rest of it.
    void tick();
    // Bytes that were already waiting when a command was about to be sent:
    // shown as a batch of their own, never taken for the command's reply.
    void deliver(const QByteArray &lateBytes);
    // Takes what waits on the channel and closes the batch: for a front end
    // that stops listening.
    void finish();

signals:
    // A finished batch of unsolicited bytes.
    void batchReceived(const QByteArray &bytes);
    // A tick found the channel open and nothing new: any open batch is
    // closed, and the pump sleeps until bytes come.
    void idleTick();

private:
    qint64 now() const;
    // Polls the channel; what came joins the batch and the tick moves to one
    // interval from now. False when nothing came.
    bool take();
    // Starts the ticks while the pump runs: bytes may be waiting.
    void collect();
    void scheduleTick();
    void flush();

    IsOpenFn m_isOpen;
    PollFn m_poll;
    ClockFn m_clock;
    QElapsedTimer m_ownClock;
    QTimer m_timer;
    int m_intervalMs = 100;
    qint64 m_tickDue = 0;
    QByteArray m_batch;
    bool m_enabled = true;
    int m_holds = 0;
};
