#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the drop target takes from an RFC 822 message with MIME parts (GMime). All text is UTF-8.
namespace MailMessage {

struct TAddress {
    std::string Name; // display name, RFC 2047 words decoded; may be empty
    std::string Address;
};

struct TContent {
    std::string Subject; // RFC 2047 words decoded
    TAddress From;
    std::vector<TAddress> To;
    std::vector<TAddress> Cc;
    std::optional<std::time_t> Date;
    // The first text/html part, transfer encoding undone and converted to UTF-8 from its charset;
    // empty when the message has none.
    std::string Html;
};

// Parts nested deeper than this are not searched for the HTML body.
inline constexpr int MaxPartDepth = 64;

// Never throws for bad input: a message that cannot be parsed gives empty content.
TContent Parse(std::string_view message);

} // namespace MailMessage
