#pragma once

#include <functional>
#include <memory>

// Runs a function on the thread that created the object (the main thread) and waits for it,
// carrying an exception back to the caller. Requests go through the GLib main context that was
// the creating thread's default, so that thread must keep iterating it (a main loop, or a
// ProcessMessages-style pump) while other threads synchronize.
//
// When the process runs without a message loop (the global switch below), the function is
// instead called directly on the calling thread under one process-wide lock.
class TIBTSyncObject {
public:
    TIBTSyncObject();
    // Requests still queued are cancelled: their callers get a std::runtime_error.
    ~TIBTSyncObject();

    TIBTSyncObject(const TIBTSyncObject&) = delete;
    TIBTSyncObject& operator=(const TIBTSyncObject&) = delete;

    // Calls proc on the owner thread and returns after it ran; rethrows what proc threw.
    // On the owner thread itself proc is called at once.
    void Synchronize(const std::function<void()>& proc);

    // A request is waiting in the queue and has not started yet.
    bool Pending() const;

    // On the owner thread: runs the queued requests now, without the main loop. Lets the owner
    // wait for threads that may be synchronizing without deadlocking. Returns how many ran.
    int ProcessPending();

    bool IsOwnerThread() const;
    // True on the owner thread while one of the requests is running (re-entrant calls).
    bool InCall() const;

    // The global switch: false when the process runs without a message loop. Default true.
    static void SetMessageLoop(bool running);
    static bool MessageLoop();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
