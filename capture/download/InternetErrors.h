#pragma once

#include <string>

// Error codes and texts of a download item. Transfer failures carry the code of the Internet
// client that first served this engine (12001 to 12033, ...), mapped from libcurl's results.
namespace InternetErrors {

// Not connected, HTTP status other than 200, rejected content type, failures inside processing.
constexpr int GeneralFailure = 2;
// The item was aborted by a stop.
constexpr int Stopped = 6;
// The server's own response text stands in for the message.
constexpr int ExtendedError = 12003;

// "Timeout", "Cannot connect", ...; 6 is "Stopped"; others "Internet Error: <code>".
std::string InternetErrorText(int code);

// 404 "File not found", ...; others "HTTP Error: <status>".
std::string HttpStatusText(int status);

// The Internet error code closest to a libcurl result code (a CURLcode value).
int FromCurlCode(int curlCode);

} // namespace InternetErrors
