/*
 * Wraps outgoing JSON in length-prefixed frames and rebuilds incoming frames from chunks of any
 * size. Frame puts the 32-bit size, in host byte order, ahead of the text. FrameReader::Feed
 * alternates between gathering four header bytes and counting down the body. It queues each
 * finished Message for HasMessage and Take.
 */
#include "apps/quinotes/host/NativeMessaging.h"

#include <algorithm>
#include <cstring>

namespace NativeMessaging {

std::string Frame(std::string_view message)
{
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string out(sizeof length, '\0');
    std::memcpy(out.data(), &length, sizeof length);
    out.append(message);
    return out;
}

void FrameReader::Feed(std::string_view bytes)
{
    while (!bytes.empty()) {
        // A header is read only between frames. A header split across Feed calls resumes at
        // m_headerHave.
        if (m_bodyLeft == 0 && !(m_headerHave == 4)) {
            const std::size_t take = std::min<std::size_t>(4 - m_headerHave, bytes.size());
            std::memcpy(m_header + m_headerHave, bytes.data(), take);
            m_headerHave += take;
            bytes.remove_prefix(take);
            if (m_headerHave < 4)
                return;
            std::uint32_t length;
            std::memcpy(&length, m_header, sizeof length);
            m_current = Message{};
            m_current.length = length;
            m_skipping = length > m_limit;
            m_current.oversized = m_skipping;
            m_bodyLeft = length;
            if (!m_skipping)
                m_current.text.reserve(length);
        }
        const std::size_t take = std::min<std::size_t>(m_bodyLeft, bytes.size());
        if (!m_skipping)
            m_current.text.append(bytes.substr(0, take));
        m_bodyLeft -= static_cast<std::uint32_t>(take);
        bytes.remove_prefix(take);
        // A zero-length frame completes here with take 0, even when its header used the chunk's
        // last byte.
        if (m_bodyLeft == 0) {
            m_ready.push_back(std::move(m_current));
            m_current = Message{};
            m_headerHave = 0;
            m_skipping = false;
        }
    }
}

FrameReader::Message FrameReader::Take()
{
    Message message = std::move(m_ready.front());
    m_ready.pop_front();
    return message;
}

} // namespace NativeMessaging
