#include "capture/note/ResourcePrefetch.h"

#include "platform/htmldoc/UriReference.h"

#include <glib.h>

#include <algorithm>

ResourcePrefetch::ResourcePrefetch(const std::vector<std::string>& urls)
{
    for (const std::string& url : urls)
        if (UriReference::IsWebAddress(url) && !m_items.count(url))
            m_items[url] = &m_downloads.Add([&url](TDownloadItem& item) { item.URL = url; });
    if (m_items.empty()) {
        m_finished = true;
        return;
    }
    m_downloads.MaxDataSize = MaxAnswerSize;
    m_downloads.WorkerCount = std::max(1, m_downloads.WorkersUseful());
    m_downloads.FinishedEvent = [this] { m_finished = true; };
    try {
        m_downloads.Start();
    } catch (const std::exception&) {
        m_items.clear(); // no thread: the save fetches everything itself
        m_finished = true;
    }
}

std::optional<std::string> ResourcePrefetch::Take(const std::string& url)
{
    const auto found = m_items.find(url);
    if (found == m_items.end())
        return std::nullopt;
    while (!m_finished)
        g_main_context_iteration(nullptr, TRUE);
    TDownloadItem* item = found->second;
    m_items.erase(found);
    if (item->State != TDownloadItem::StateDone || item->Data.empty())
        return std::nullopt;
    return std::move(item->Data);
}
