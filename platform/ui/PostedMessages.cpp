/*
 * Queues posted messages and delivers them to handlers registered per message id from a GLib idle
 * callback. Post adds a message and connects the idle source when none is connected; Drain
 * delivers what is queued and keeps the source while messages remain. A shared alive flag lets
 * Drain notice that a handler destroyed the queue.
 */
#include "platform/ui/PostedMessages.h"

#include <glibmm/main.h>

#include <algorithm>
#include <exception>

namespace Ui {

MessageQueue::MessageQueue() : m_alive(std::make_shared<bool>(true)) {}

MessageQueue::~MessageQueue()
{
    *m_alive = false;
    m_idle.disconnect();
}

void MessageQueue::Handle(unsigned message, Handler handler)
{
    m_handlers[message] = std::move(handler);
}

void MessageQueue::Post(unsigned message, std::intptr_t wParam, std::intptr_t lParam)
{
    m_pending.push_back({message, wParam, lParam});
    // One idle source serves the whole queue; later posts only append.
    if (!m_idle.connected())
        m_idle = Glib::signal_idle().connect(sigc::mem_fun(*this, &MessageQueue::Drain));
}

bool MessageQueue::IsPending(unsigned message) const
{
    return std::any_of(m_pending.begin(), m_pending.end(), [&](const Posted& p) { return p.message == message; });
}

void MessageQueue::Clear()
{
    m_pending.clear();
    m_idle.disconnect();
}

bool MessageQueue::Drain()
{
    // The handlers may post again or destroy this queue with its window.
    const std::shared_ptr<bool> alive = m_alive;
    // Only the messages queued before this pass are delivered; those posted by handlers wait for
    // the next idle call.
    std::size_t count = m_pending.size();
    while (count-- > 0 && !m_pending.empty()) {
        const Posted posted = m_pending.front();
        m_pending.pop_front();
        auto it = m_handlers.find(posted.message);
        // Messages with no handler are dropped.
        if (it == m_handlers.end())
            continue;
        // A copy, so a handler that replaces its own entry through Handle stays alive while it
        // runs.
        const Handler handler = it->second;
        try {
            handler(posted.wParam, posted.lParam);
        } catch (const std::exception& e) {
            g_critical("posted message %u: %s", posted.message, e.what());
        } catch (...) {
            g_critical("posted message %u failed", posted.message);
        }
        if (!*alive)
            return false;
    }
    return !m_pending.empty();
}

} // namespace Ui
