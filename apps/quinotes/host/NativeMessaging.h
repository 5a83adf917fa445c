#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// The framing of the browser's native messaging: each message is a 32-bit length in the machine's
// byte order followed by that many bytes of UTF-8 JSON.
namespace NativeMessaging {

// What the host takes from the browser in one message. A page's body with its images travels in
// one message, so the limit is generous; anything longer is skipped unread.
inline constexpr std::uint32_t MaxIncoming = 16u * 1024 * 1024;
// The browser drops a host that sends more than this in one message.
inline constexpr std::uint32_t MaxOutgoing = 1024u * 1024;

// The length prefix and the message.
std::string Frame(std::string_view message);

// Cuts the incoming byte stream into messages, whatever pieces it arrives in. A message longer
// than the limit is not kept: its bytes are skipped as they come and it is reported as oversized.
class FrameReader {
public:
    explicit FrameReader(std::uint32_t limit = MaxIncoming) : m_limit(limit) {}

    struct Message {
        bool oversized = false; // the text is empty then; length is what the prefix announced
        std::uint32_t length = 0;
        std::string text;
    };

    void Feed(std::string_view bytes);
    bool HasMessage() const { return !m_ready.empty(); }
    Message Take();
    // Bytes of a message begun but not finished (a stream that ends here was cut short).
    bool InsideMessage() const { return m_headerHave > 0 || m_bodyLeft > 0; }

private:
    std::uint32_t m_limit;
    unsigned char m_header[4] = {};
    std::size_t m_headerHave = 0;
    std::uint32_t m_bodyLeft = 0;
    bool m_skipping = false;
    Message m_current;
    std::deque<Message> m_ready;
};

} // namespace NativeMessaging
