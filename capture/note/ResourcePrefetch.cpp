/*
 * Starts a background batch of downloads for the addresses a save would fetch first, reads each
 * style sheet as it arrives to add what it imports and names, and hands each finished item to the
 * save once, by address. The constructor queues the first addresses through Add and starts the
 * run. The item event feeds further sheets back into Add. Take waits for the whole run to end
 * before giving an item up.
 */
#include "capture/note/ResourcePrefetch.h"

#include "platform/htmldoc/UriReference.h"

#include <algorithm>

ResourcePrefetch::ResourcePrefetch(const NoteSaveRequest& request, std::string_view html) : m_request(request)
{
    m_request.prefetch = nullptr;
    Add(NoteResources::FirstFetched(m_request, html), 0);
    if (m_fetches.empty())
        return;
    m_downloads.MaxDataSize = MaxAnswerSize;
    // At least one worker, even when the downloader reports that none would help.
    m_downloads.WorkerCount = std::max(1, m_downloads.WorkersUseful());
    // A sheet that has arrived is read at once: what it imports and names joins the run.
    m_downloads.SetItemEvent(
        [this](void*, TDownloadItem& item) {
            if (item.State != TDownloadItem::StateDone)
                return;
            const auto found = m_fetches.find(item.URL);
            // Only sheets are read further, and a sheet already at MaxImportDepth adds nothing, so
            // entries reach at most that depth.
            if (found == m_fetches.end() || !found->second.sheet ||
                found->second.depth >= NoteResources::MaxImportDepth)
                return;
            Add(NoteResources::NamedBySheet(m_request, item.Data, item.URL), found->second.depth + 1);
        },
        nullptr);
    try {
        m_downloads.StartWatched();
    } catch (const std::exception&) {
        m_fetches.clear(); // no thread: the save fetches everything itself
    }
}

void ResourcePrefetch::Add(const std::vector<NoteResources::Named>& named, int depth)
{
    for (const auto& [url, sheet] : named) {
        if (m_fetches.size() >= NoteResources::MaxEntries)
            break; // a save stores no more either
        // An address already queued keeps its first entry and depth, however many pages or sheets
        // name it.
        if (!UriReference::IsWebAddress(url) || m_fetches.count(url))
            continue;
        // The map keeps the pointer to the item the downloader returns; Take later hands that same
        // item out.
        TDownloadItem& item = m_downloads.Add([&url](TDownloadItem& item) { item.URL = url; });
        m_fetches.emplace(url, Fetch{&item, sheet, depth});
    }
}

TDownloadItem* ResourcePrefetch::Take(const std::string& url)
{
    const auto found = m_fetches.find(url);
    if (found == m_fetches.end())
        return nullptr;
    // Blocks until the whole run has ended, not only this address.
    m_downloads.WaitForEnd();
    TDownloadItem* item = found->second.item;
    // Erasing makes the hand-over once-only: a second Take of the same url returns null.
    m_fetches.erase(found);
    // An answer cut off at MaxAnswerSize is recognised by the downloader's own error text and
    // reported as null, so the save fetches it itself.
    if (item->State == TDownloadItem::StateFailed && item->ErrorText == TDownloads::TooMuchData(MaxAnswerSize))
        return nullptr;
    return item;
}
