#include "IBTSyncObject.h"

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
    std::function<void()> proc;
    std::exception_ptr failure;
    bool finished = false;
};

} // namespace

struct TIBTSyncObject::Shared {
    mutable std::mutex mutex;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Request>> queue;
    GMainContext* context = nullptr;
    GSource* source = nullptr; // the idle source that will drain the queue, while attached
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
            std::shared_ptr<Request> request;
            {
                std::lock_guard lock(mutex);
                if (queue.empty())
                    return count;
                request = std::move(queue.front());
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

    static gboolean Dispatch(gpointer data)
    {
        auto& self = *static_cast<std::shared_ptr<Shared>*>(data);
        {
            std::lock_guard lock(self->mutex);
            if (self->source) {
                g_source_unref(self->source);
                self->source = nullptr;
            }
        }
        self->Drain();
        return G_SOURCE_REMOVE;
    }

    static void FreeData(gpointer data) { delete static_cast<std::shared_ptr<Shared>*>(data); }
};

TIBTSyncObject::TIBTSyncObject() : m_shared(std::make_shared<Shared>())
{
    m_shared->context = g_main_context_ref_thread_default();
    m_shared->owner = std::this_thread::get_id();
}

TIBTSyncObject::~TIBTSyncObject()
{
    std::deque<std::shared_ptr<Request>> cancelled;
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
        cancelled.swap(m_shared->queue);
        for (auto& request : cancelled) {
            request->failure = std::make_exception_ptr(std::runtime_error("Main-thread call cancelled"));
            request->finished = true;
        }
        if (m_shared->source) {
            g_source_destroy(m_shared->source);
            g_source_unref(m_shared->source);
            m_shared->source = nullptr;
        }
    }
    m_shared->finished.notify_all();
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

    auto request = std::make_shared<Request>();
    request->proc = proc;
    std::unique_lock lock(m_shared->mutex);
    if (m_shared->closed)
        throw std::runtime_error("Main-thread call cancelled");
    m_shared->queue.push_back(request);
    if (!m_shared->source) {
        // An explicit source on the owner's context: g_main_context_invoke would run the call
        // right here whenever the main thread happens not to hold the context.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &Shared::Dispatch, new std::shared_ptr<Shared>(m_shared), &Shared::FreeData);
        g_source_attach(source, m_shared->context);
        m_shared->source = source;
    }
    m_shared->finished.wait(lock, [&] { return request->finished; });
    lock.unlock();
    if (request->failure)
        std::rethrow_exception(request->failure);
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

bool TIBTSyncObject::IsOwnerThread() const { return std::this_thread::get_id() == m_shared->owner; }

bool TIBTSyncObject::InCall() const { return IsOwnerThread() && m_shared->callDepth > 0; }

void TIBTSyncObject::SetMessageLoop(bool running) { g_messageLoop = running; }

bool TIBTSyncObject::MessageLoop() { return g_messageLoop; }
