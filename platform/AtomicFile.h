#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

// Whole-file replacement that never leaves a half-written file: the bytes go to a temporary file in
// the same folder, are flushed to disk and renamed over the target. On failure the old file is
// untouched and the temporary file removed.
//
// A temporary file is locked (flock) by its writer for as long as it is open. A writer that was
// killed leaves it unlocked; the next write into that folder removes such leftovers once they are a
// little old, so a live writer between creating and locking its file is never disturbed.
namespace AtomicFile {

// Whether the bytes are forced to the disk before the rename. A note or a settings file is; a
// fetched picture, which can be fetched again, need not wait for the disk. Never: not even by the
// write-back some file systems start when a file replaces another (ext4 does, so that a replaced
// file does not come back empty after a crash); for a rendering that is made again at will.
enum class Flush { ToDisk, No, Never };

// Returns false (and sets a text naming the cause, as strerror says it, in *error when given) when
// the file could not be written.
bool Write(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
           Flush flush = Flush::ToDisk);

// Creates path as a new empty file, never replacing anything: two processes asking for the same
// name cannot both get it. Returns 0, or the errno of the failure (EEXIST: the name is taken).
int CreateNew(const std::filesystem::path& path);

// Removes the temporary files this module left in folder that no live writer holds and that are
// older than a few seconds. Writers call it for their own folder; callers need not.
void RemoveStaleTemporaries(const std::filesystem::path& folder);

// The same for a file written in pieces (a large report need not be held in memory as a whole):
// pieces go to the temporary file as they come, Commit flushes it (as flush says) and renames it over
// the target. Without a successful Commit the target is untouched and the temporary file is removed.
class Writer {
public:
    explicit Writer(const std::filesystem::path& path, Flush flush = Flush::ToDisk);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool Append(std::string_view bytes);
    // Appends size bytes of the open file fd from offset; the kernel copies them where it can, so
    // they never pass through this process.
    bool AppendFrom(int fd, off_t offset, std::size_t size);
    bool Commit(std::string* error = nullptr);

private:
    std::filesystem::path m_path;
    Flush m_flush;
    std::string m_temp;
    int m_fd = -1;
    int m_errno = 0; // the first failure, reported by Commit
    std::string m_failure;
};

} // namespace AtomicFile
