#pragma once

#include "capture/download/Downloads.h"
#include "capture/note/NoteResources.h"

#include <map>
#include <string>
#include <vector>

// Fetches a page's pictures and style sheets, and what the sheets import and name, while the page is
// still being parsed, so that its save finds them arrived instead of setting off for them only then (the
// preload scan of a browser). Each address is asked once: answers are held in memory and handed over
// by address, failures included; only what is not among them or came too large is fetched by the save. Made, used and
// destroyed on the main thread, which must iterate its main context meanwhile for the sheets to be followed.
class ResourcePrefetch {
public:
    // Larger answers are left to the save, which writes them to their files as they arrive.
    static constexpr std::int64_t MaxAnswerSize = std::int64_t(8) << 20;

    // Sets off the web addresses among those a save of html with request's settings fetches first.
    ResourcePrefetch(const NoteSaveRequest& request, std::string_view html);
    ResourcePrefetch(const ResourcePrefetch&) = delete;
    ResourcePrefetch& operator=(const ResourcePrefetch&) = delete;

    // The finished item of url, done or failed as a save's own fetch of it would be, handed over once:
    // waits for the fetching to end first. Null when url was not set off, or its answer was larger than
    // the prefetch holds.
    TDownloadItem* Take(const std::string& url);

private:
    struct Fetch {
        TDownloadItem* item = nullptr;
        bool sheet = false;
        int depth = 0; // 0: named by the page; one more for each sheet in between
    };
    // Under the run: adds the addresses not set off yet.
    void Add(const std::vector<NoteResources::Named>& named, int depth);

    NoteSaveRequest m_request; // its settings: what a save fetches
    TDownloads m_downloads;
    std::map<std::string, Fetch> m_fetches;
};
