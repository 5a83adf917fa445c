/*
 * Maps libcurl on first use with dlopen, fills the CurlLibrary table by looking up each function
 * with dlsym and runs curl_global_init, and only then publishes the table through an atomic
 * pointer. Get checks that pointer without the lock and again under loadLock, so first callers
 * racing each other load the library once; a failed load leaves the pointer null and the next call
 * tries again.
 */
#include "capture/download/CurlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace {

std::mutex loadLock;
// Set only after every function is bound and global init succeeded; the release store pairs with
// the acquire load in Get, so a reader that sees the pointer also sees a filled table.
std::atomic<const CurlLibrary*> loaded{nullptr};

template <class Function> bool Bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

bool BindAll(void* library, CurlLibrary& curl)
{
    // The && chain stops at the first missing symbol, leaving the members after it unset.
    return Bind(library, "curl_easy_init", curl.easy_init) && Bind(library, "curl_easy_cleanup", curl.easy_cleanup) &&
           Bind(library, "curl_easy_reset", curl.easy_reset) && Bind(library, "curl_easy_setopt", curl.easy_setopt) &&
           Bind(library, "curl_easy_getinfo", curl.easy_getinfo) && Bind(library, "curl_multi_init", curl.multi_init) &&
           Bind(library, "curl_multi_cleanup", curl.multi_cleanup) &&
           Bind(library, "curl_multi_add_handle", curl.multi_add_handle) &&
           Bind(library, "curl_multi_remove_handle", curl.multi_remove_handle) &&
           Bind(library, "curl_multi_perform", curl.multi_perform) &&
           Bind(library, "curl_multi_poll", curl.multi_poll) && Bind(library, "curl_multi_wakeup", curl.multi_wakeup) &&
           Bind(library, "curl_multi_info_read", curl.multi_info_read) &&
           Bind(library, "curl_multi_strerror", curl.multi_strerror) &&
           Bind(library, "curl_slist_append", curl.slist_append) &&
           Bind(library, "curl_slist_free_all", curl.slist_free_all) && Bind(library, "curl_url", curl.url) &&
           Bind(library, "curl_url_cleanup", curl.url_cleanup) && Bind(library, "curl_url_set", curl.url_set) &&
           Bind(library, "curl_url_get", curl.url_get) && Bind(library, "curl_free", curl.free);
}

} // namespace

const CurlLibrary* CurlLibrary::Get()
{
    if (const CurlLibrary* curl = loaded.load(std::memory_order_acquire))
        return curl;
    std::lock_guard lock(loadLock);
    // Another thread may have finished loading while this one waited for the lock.
    if (const CurlLibrary* curl = loaded.load(std::memory_order_relaxed))
        return curl;
    // Never closed: handles of parked connections may outlive every transfer until the exit.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // One table for the whole process; a failed attempt may leave it partly filled, but it is
    // published only after a later attempt binds every member again.
    static CurlLibrary curl;
    using GlobalInit = decltype(&::curl_global_init);
    GlobalInit globalInit = nullptr;
    if (!BindAll(library, curl) || !Bind(library, "curl_global_init", globalInit) ||
        globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        dlclose(library);
        return nullptr;
    }
    loaded.store(&curl, std::memory_order_release);
    return &curl;
}

bool CurlLibrary::Loaded()
{
    return loaded.load() != nullptr;
}
