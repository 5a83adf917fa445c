#include "capture/download/InternetErrors.h"

#include <curl/curl.h>

#include <array>
#include <utility>

namespace InternetErrors {

namespace {

constexpr int FirstInternetError = 12001;
constexpr std::array<const char*, 33> InternetTexts = {
    "Out of handles",
    "Timeout",
    "Extended error",
    "Internal error",
    "Invalid URL",
    "Unrecognized scheme",
    "Name not resolved",
    "Protocol not found",
    "Invalid option",
    "Bad option length",
    "Option not settable",
    "Shutdown",
    "Incorrect user name",
    "Incorrect password",
    "Login failure",
    "Invalid operation",
    "Operation cancelled",
    "Incorrect handle type",
    "Incorrect handle state",
    "Not proxy request",
    "Registry value not found",
    "Bad registry parameter",
    "No direct access",
    "No context",
    "No callback",
    "Request pending",
    "Incorrect format",
    "Item not found",
    "Cannot connect",
    "Connection aborted",
    "Connection reset",
    "Force retry",
    "Invalid proxy request",
};

constexpr std::pair<int, const char*> HttpTexts[] = {
    {400, "Bad request"},         {401, "Access denied"},
    {403, "Access forbidden"},    {404, "File not found"},
    {405, "Bad method"},          {406, "None acceptable"},
    {407, "Proxy auth req"},      {408, "Request timeout"},
    {409, "HTTP Conflict"},       {410, "Gone"},
    {411, "Auth refused"},        {412, "Precond failed"},
    {413, "Request too large"},   {414, "URI too long"},
    {415, "Unsupported media"},   {500, "Server error"},
    {501, "Not supported"},       {502, "Bad gateway"},
    {503, "Service unavailable"}, {504, "Gateway timeout"},
};

// libcurl result -> Internet error code. The only place where the two meet; results not listed
// are internal failures (12004). Codes above 12033 are shown as "Internet Error: <code>".
constexpr std::pair<CURLcode, int> CurlToInternet[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, 12006},         // Unrecognized scheme
    {CURLE_URL_MALFORMAT, 12005},                // Invalid URL
    {CURLE_NOT_BUILT_IN, 12008},                 // Protocol not found
    {CURLE_COULDNT_RESOLVE_PROXY, 12007},        // Name not resolved
    {CURLE_COULDNT_RESOLVE_HOST, 12007},         // Name not resolved
    {CURLE_COULDNT_CONNECT, 12029},              // Cannot connect
    {CURLE_PROXY, 12029},                        // Cannot connect (proxy handshake)
    {CURLE_OPERATION_TIMEDOUT, 12002},           // Timeout
    {CURLE_GOT_NOTHING, 12030},                  // Connection aborted
    {CURLE_PARTIAL_FILE, 12030},                 // Connection aborted (body shorter than announced)
    {CURLE_SEND_ERROR, 12030},                   // Connection aborted
    {CURLE_HTTP2, 12030},                        // Connection aborted
    {CURLE_HTTP2_STREAM, 12030},                 // Connection aborted
    {CURLE_SEND_FAIL_REWIND, 12030},             // Connection aborted
    {CURLE_RECV_ERROR, 12031},                   // Connection reset
    {CURLE_ABORTED_BY_CALLBACK, Stopped},        // Stopped
    {CURLE_LOGIN_DENIED, 12015},                 // Login failure
    {CURLE_AUTH_ERROR, 12015},                   // Login failure
    {CURLE_REMOTE_ACCESS_DENIED, ExtendedError}, // FTP: server's response text
    {CURLE_REMOTE_FILE_NOT_FOUND, ExtendedError},
    {CURLE_FTP_COULDNT_RETR_FILE, ExtendedError},
    {CURLE_FTP_COULDNT_SET_TYPE, ExtendedError},
    {CURLE_FTP_PORT_FAILED, ExtendedError},
    {CURLE_FTP_ACCEPT_FAILED, ExtendedError},
    {CURLE_FTP_WEIRD_PASV_REPLY, ExtendedError},
    {CURLE_FTP_WEIRD_227_FORMAT, ExtendedError},
    {CURLE_FTP_CANT_GET_HOST, ExtendedError},
    {CURLE_QUOTE_ERROR, ExtendedError},
    {CURLE_FILE_COULDNT_READ_FILE, 12028},   // Item not found (file: address)
    {CURLE_READ_ERROR, 12028},               // Item not found
    {CURLE_UNKNOWN_OPTION, 12009},           // Invalid option
    {CURLE_BAD_FUNCTION_ARGUMENT, 12009},    // Invalid option
    {CURLE_WEIRD_SERVER_REPLY, 12152},       // invalid server response
    {CURLE_TOO_MANY_REDIRECTS, 12156},       // redirect failed
    {CURLE_BAD_CONTENT_ENCODING, 12175},     // decoding failed
    {CURLE_PEER_FAILED_VERIFICATION, 12045}, // invalid certificate authority
    {CURLE_SSL_CACERT_BADFILE, 12045},
    {CURLE_SSL_CONNECT_ERROR, 12157}, // security channel error
    {CURLE_SSL_CERTPROBLEM, 12044},   // client certificate needed
    {CURLE_USE_SSL_FAILED, 12157},
};

} // namespace

std::string InternetErrorText(int code)
{
    if (code == Stopped)
        return "Stopped";
    if (code >= FirstInternetError && code < FirstInternetError + static_cast<int>(InternetTexts.size()))
        return InternetTexts[code - FirstInternetError];
    return "Internet Error: " + std::to_string(code);
}

std::string HttpStatusText(int status)
{
    for (const auto& [code, text] : HttpTexts)
        if (code == status)
            return text;
    return "HTTP Error: " + std::to_string(status);
}

int FromCurlCode(int curlCode)
{
    for (const auto& [curl, internet] : CurlToInternet)
        if (curl == curlCode)
            return internet;
    return 12004; // Internal error
}

} // namespace InternetErrors
