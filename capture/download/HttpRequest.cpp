/*
 * Builds the text of one GET request. It sends the request line, then Host, User-Agent, Accept and
 * Referer as defaults, each dropped when an own line of that name exists, then the own lines
 * themselves.
 */
#include "capture/download/HttpRequest.h"

#include "capture/download/ItemAnswer.h"

using namespace AnswerText;

namespace HttpRequest {

std::string Get(const THttpUrl& url, const std::string& userAgent, const std::string& referrer,
                const std::vector<std::string>& ownLines, bool sameOrigin)
{
    // Matches a name only when ':' or ';' follows it directly, compared without case, so
    // "Accept-Language:" is not taken for "Accept".
    const auto own = [&ownLines](std::string_view name) -> const std::string* {
        for (const auto& line : ownLines)
            if (line.size() > name.size() && (line[name.size()] == ':' || line[name.size()] == ';') &&
                IStartsWith(line, name))
                return &line;
        return nullptr;
    };
    std::string request = "GET " + url.target + " HTTP/1.1\r\n";
    if (const std::string* host = own("Host"); host && sameOrigin) {
        // A bare "Host:" sends no Host header at all; otherwise everything after its five
        // characters is kept.
        if (*host != "Host:")
            request += "Host:" + host->substr(5) + "\r\n";
    } else {
        request += "Host: " + url.HostHeader() + "\r\n";
    }
    if (!userAgent.empty() && !own("User-Agent"))
        request += "User-Agent: " + userAgent + "\r\n";
    if (!own("Accept"))
        request += "Accept: */*\r\n";
    if (!own("Referer"))
        request += "Referer: " + referrer + "\r\n";
    for (const auto& line : ownLines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) {
            // A line without a colon is sent only when its first ';' is its last character, and
            // then it goes out as an empty header.
            if (line.find(';') == line.size() - 1)
                request += line.substr(0, line.size() - 1) + ":\r\n";
            continue;
        }
        // Lines with an empty value only remove a default and are not sent; Host was handled
        // above.
        if (colon == 0 || Trim(std::string_view(line).substr(colon + 1)).empty() || IStartsWith(line, "Host:"))
            continue;
        request += line + "\r\n";
    }
    request += "\r\n";
    return request;
}

} // namespace HttpRequest
