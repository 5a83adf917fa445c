#pragma once

#include <filesystem>

// An advisory lock (flock) on a folder, held for the object's life and released with it. Processes
// that read, change and rewrite a file in the folder hold it across the whole cycle, so no change is
// lost to one written from an older copy. Locking the folder rather than the file: the file itself
// is replaced by each rewrite, and a lock on the replaced copy would guard nothing.
class FolderLock {
public:
    // Waits until the lock is free. Not Held() when the folder cannot be opened (then there is
    // nothing in it to guard either).
    explicit FolderLock(const std::filesystem::path& folder);
    FolderLock() = default;
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
