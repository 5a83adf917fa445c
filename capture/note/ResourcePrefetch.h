#pragma once

#include "capture/download/Downloads.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Fetches a page's pictures and style sheets while the page is still being parsed, so that its save
// finds them arrived instead of setting off for them only then (the preload scan of a browser).
// Answers are held in memory and handed over by address; what is not among them, failed or came too
// large is fetched by the save the usual way. Made, used and destroyed on the main thread.
class ResourcePrefetch {
public:
    // Larger answers are left to the save, which writes them to their files as they arrive.
    static constexpr std::int64_t MaxAnswerSize = std::int64_t(8) << 20;

    // Sets off the web addresses among urls (file: and others are left to the save).
    explicit ResourcePrefetch(const std::vector<std::string>& urls);
    ResourcePrefetch(const ResourcePrefetch&) = delete;
    ResourcePrefetch& operator=(const ResourcePrefetch&) = delete;

    // The body fetched for url, handed over once: waits for the fetching to end first. None when url
    // was not set off or its fetch failed.
    std::optional<std::string> Take(const std::string& url);

private:
    bool m_finished = false; // before the downloads: set by their run until they are gone
    TDownloads m_downloads;
    std::map<std::string, TDownloadItem*> m_items;
};
