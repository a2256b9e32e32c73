#pragma once

#include <QEventLoop>
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <thread>
#include <utility>

namespace queuedcall {

// Taken around every posting and before every run or drop of a posted call.
// Recursive: Qt drops a call at once, in the posting thread, when its
// receiver is already being destroyed.
inline std::recursive_mutex &handOff()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// The call as Qt holds it. Only the copy Qt keeps takes the lock when it is
// run or destroyed; the ones moved from while posting do nothing.
template <typename Fn>
class Call
{
public:
    explicit Call(Fn fn) : m_fn(std::move(fn)) {}
    Call(Call &&other) : m_fn(std::move(other.m_fn)) { other.m_posted = false; }
    Call &operator=(Call &&) = delete;
    ~Call()
    {
        if (m_posted) {
            std::lock_guard<std::recursive_mutex> posted(handOff());
        }
    }
    void operator()()
    {
        { std::lock_guard<std::recursive_mutex> posted(handOff()); }
        m_fn();
    }

private:
    Fn m_fn;
    bool m_posted = true;
};

} // namespace queuedcall

// Runs `fn` later in the thread of `receiver`, from any thread, as a queued
// call does; it is dropped, unrun, with the receiver.
//
// Qt hands the call over through its posted-event queue under a lock of its
// own, which the thread sanitizer cannot see (Qt is not instrumented): to
// it, the call made in this thread and run and destroyed in the receiver's
// would be a race. The ordering is made where it sees it: the call is made
// and posted under a mutex of ours, which the receiving side takes before
// it touches the call, to run it or to drop it. The lock is held for the
// posting only: a few microseconds.
template <typename Fn>
void postQueued(QObject *receiver, Fn fn)
{
    std::lock_guard<std::recursive_mutex> posting(queuedcall::handOff());
    QMetaObject::invokeMethod(receiver, queuedcall::Call<Fn>(std::move(fn)), Qt::QueuedConnection);
}

// A thread for work that uses Qt objects (timers, ports, sockets, event
// loops), joined by whoever starts it: the join orders everything the thread
// did before what the joining thread does next, where the thread sanitizer
// sees it (it cannot see the lock inside QThread::wait). Qt adopts a thread
// it did not start; the event dispatcher that timers and ports need comes
// with the thread's first event loop, made here first.
template <typename Work>
std::thread startQtThread(Work work)
{
    return std::thread([work = std::move(work)]() mutable {
        { QEventLoop dispatcherMade; }
        work();
    });
}
