#include "platform/IBTSyncObject.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

std::atomic<bool> g_messageLoop{true};

// Without a message loop every synchronized call runs on its own thread, one at a time.
std::recursive_mutex& DirectCallLock()
{
    static std::recursive_mutex lock;
    return lock;
}

struct Request {
    const std::function<void()>& proc;
    std::exception_ptr failure;
    bool finished = false;
};

} // namespace

struct TIBTSyncObject::Shared : std::enable_shared_from_this<Shared> {
    mutable std::mutex mutex;
    std::condition_variable finished;
    // Each request lives on the stack of the thread that waits for it, so everything it holds
    // (an exception in particular) is released there, after the owner has let go of it.
    std::deque<Request*> queue;
    GMainContext* context = nullptr;
    // Attached for the object's whole life and made ready whenever a request is queued, so that
    // other threads only ever wake it and never hand GLib anything of their own.
    GSource* source = nullptr;
    bool closed = false;
    std::thread::id owner;
    int callDepth = 0; // touched only on the owner thread

    ~Shared()
    {
        if (context)
            g_main_context_unref(context);
    }

    // Owner thread only.
    int Drain()
    {
        int count = 0;
        for (;;) {
            Request* request = nullptr;
            {
                std::lock_guard lock(mutex);
                if (queue.empty())
                    return count;
                request = queue.front();
                queue.pop_front();
            }
            ++callDepth;
            try {
                request->proc();
            } catch (...) {
                request->failure = std::current_exception();
            }
            --callDepth;
            {
                std::lock_guard lock(mutex);
                request->finished = true;
            }
            finished.notify_all();
            ++count;
        }
    }
};

namespace {

struct SyncSource {
    GSource base;
    void* shared;
};

} // namespace

TIBTSyncObject::TIBTSyncObject() : m_shared(std::make_shared<Shared>())
{
    m_shared->context = g_main_context_ref_thread_default();
    m_shared->owner = std::this_thread::get_id();
    static GSourceFuncs funcs = {
        nullptr,
        nullptr,
        [](GSource* source, GSourceFunc, gpointer) -> gboolean {
            g_source_set_ready_time(source, -1);
            // A request may destroy the marshaller: its queue stays alive until the drain is over.
            const auto keep = static_cast<Shared*>(reinterpret_cast<SyncSource*>(source)->shared)->shared_from_this();
            keep->Drain();
            return G_SOURCE_CONTINUE;
        },
        nullptr,
        nullptr,
        nullptr};
    GSource* source = g_source_new(&funcs, sizeof(SyncSource));
    reinterpret_cast<SyncSource*>(source)->shared = m_shared.get();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_name(source, "TIBTSyncObject");
    g_source_attach(source, m_shared->context);
    m_shared->source = source;
}

TIBTSyncObject::~TIBTSyncObject()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
        for (Request* request : m_shared->queue) {
            request->failure = std::make_exception_ptr(std::runtime_error("Main-thread call cancelled"));
            request->finished = true;
        }
        m_shared->queue.clear();
    }
    m_shared->finished.notify_all();
    // No thread touches the source once closed is set.
    g_source_destroy(m_shared->source);
    g_source_unref(m_shared->source);
}

void TIBTSyncObject::Synchronize(const std::function<void()>& proc)
{
    if (IsOwnerThread()) {
        proc();
        return;
    }
    if (!MessageLoop()) {
        std::lock_guard lock(DirectCallLock());
        proc();
        return;
    }

    // The waiter keeps the queue alive: the object may be destroyed while it waits.
    const std::shared_ptr<Shared> shared = m_shared;
    Request request{proc, nullptr, false};
    std::unique_lock lock(shared->mutex);
    if (shared->closed)
        throw std::runtime_error("Main-thread call cancelled");
    shared->queue.push_back(&request);
    g_source_set_ready_time(shared->source, 0);
    shared->finished.wait(lock, [&] { return request.finished; });
    lock.unlock();
    if (request.failure)
        std::rethrow_exception(request.failure);
}

bool TIBTSyncObject::Pending() const
{
    std::lock_guard lock(m_shared->mutex);
    return !m_shared->queue.empty();
}

int TIBTSyncObject::ProcessPending()
{
    if (!IsOwnerThread())
        return 0;
    return m_shared->Drain();
}

bool TIBTSyncObject::IsOwnerThread() const
{
    return std::this_thread::get_id() == m_shared->owner;
}

bool TIBTSyncObject::InCall() const
{
    return IsOwnerThread() && m_shared->callDepth > 0;
}

void TIBTSyncObject::SetMessageLoop(bool running)
{
    g_messageLoop = running;
}

bool TIBTSyncObject::MessageLoop()
{
    return g_messageLoop;
}
