#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// The rendered note blocks of a report, in order. A few megabytes of them stay in memory; beyond that
// they all go to an unnamed scratch file in the temporary folder, so that a report of thousands of
// notes is never held in memory as a whole (when no scratch file can be made they stay in memory).
class NoteBlocks {
public:
    NoteBlocks() = default;
    ~NoteBlocks();
    NoteBlocks(const NoteBlocks&) = delete;
    NoteBlocks& operator=(const NoteBlocks&) = delete;

    // False when the block could not be stored.
    bool Add(std::string_view block);
    std::size_t Count() const { return m_spilled.size() + m_memory.size(); }

    // Hands out every block in order until out returns false; false when a block could not be read back.
    bool ForEach(const std::function<bool(std::string_view)>& out) const;
    // The same for writing them into a report, each block followed by CR LF: the blocks in the scratch
    // file as one run of its bytes (run(fd, size) from offset 0, the line breaks included), those in
    // memory through entry, which adds the line break itself. False when run or entry failed.
    bool WriteOut(const std::function<bool(std::string_view)>& entry,
                  const std::function<bool(int fd, off_t size)>& run) const;

    // Blocks beyond this many bytes in memory go to the scratch file.
    static constexpr std::size_t MemoryLimit = 1024 * 1024;

private:
    bool Spill(std::string_view block);

    std::vector<std::string> m_memory;
    std::size_t m_memoryBytes = 0;
    int m_scratch = -1;
    bool m_noScratch = false; // making or filling the scratch file failed: blocks stay in memory
    off_t m_scratchSize = 0;
    // Offset and size of each block in the scratch file, where CR LF follows each.
    std::vector<std::pair<off_t, std::size_t>> m_spilled;
};
