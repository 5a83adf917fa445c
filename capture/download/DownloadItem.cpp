/*
 * Aborts an item and wakes its running transfer, or clears an item's answer so it waits for a new
 * run.
 */
#include "capture/download/DownloadItem.h"

void TDownloadItem::Abort()
{
    Aborted = true;
    std::lock_guard lock(m_handleLock);
    if (m_wake)
        m_wake(m_transfer);
}

void TDownloadItem::Reset()
{
    // Swapping with an empty string frees Data's memory, which clear would keep.
    std::string().swap(Data);
    ErrorCode = 0;
    ErrorText.clear();
    Percent = 0;
    Size = 0;
    Aborted = false;
    ContentType.clear();
    Location.clear();
    LastModified = {};
    CookiesIn.clear();
    State = StateWaiting;
    m_handedOut = false;
    m_hostKey.clear();
}
