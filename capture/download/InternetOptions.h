#pragma once

#include <string>

// Session options of a download: copied into every item when it is started.
class TInternetOptions {
public:
    int ConnectRetries = 2;
    // Seconds allowed for connecting; 0 leaves the library's own limit.
    int ConnectTimeout = 30;
    // Milliseconds without any data sent or received before an item fails with "Timeout";
    // 0 means the default of 30 seconds, so a server that never answers cannot hold a worker forever.
    int SearchTimeout = 0;
    // A transfer slower than LowSpeedLimit bytes a second for LowSpeedTime seconds fails with
    // "Timeout": a server that trickles a byte now and then cannot hold an item forever. 0 turns it off.
    int LowSpeedLimit = 64;
    int LowSpeedTime = 30;
    bool UseProxy = false;
    std::string ProxyName;
    int ProxyPort = 0;
    bool UseProxyAuth = false;
    std::string ProxyUserName;
    std::string ProxyPassword;
    std::string UserAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
    // Kept for the settings; there is no modem connection to tell apart here.
    bool ModemConnection = false;
    // Leave time-outs, retries and proxy as the system sets them (the proxy from the environment).
    bool UseDefaultOptions = false;
    // Kept with the options; the worker count is the collection's own.
    int ServerThreads = 4;

    void Assign(const TInternetOptions& source) { *this = source; }
};
