#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

// The rendered note blocks of a report, in order, laid out as the report has them: each followed by
// CR LF. They gather in memory; whenever a few hundred kilobytes have gathered they go to an unnamed
// scratch file in the temporary folder in one write, so that a report of thousands of notes is never
// held in memory as a whole (when no scratch file can be made or written they stay in memory).
class NoteBlocks {
public:
    static constexpr std::size_t DefaultMemoryLimit = 256 * 1024;

    explicit NoteBlocks(std::size_t memoryLimit = DefaultMemoryLimit);
    ~NoteBlocks();
    NoteBlocks(const NoteBlocks&) = delete;
    NoteBlocks& operator=(const NoteBlocks&) = delete;

    void Add(std::string_view block);
    std::size_t Count() const { return m_blocks.size(); }

    // Hands out every block in order until out returns false; false when a block could not be read back.
    bool ForEach(const std::function<bool(std::string_view)>& out);
    // The same for writing them into a report, the line breaks included: those in the scratch file as
    // one run of its bytes (fileRun(fd, size) from offset 0), then those in memory (bytes). False when
    // fileRun or bytes failed.
    bool WriteOut(const std::function<bool(int fd, off_t size)>& fileRun,
                  const std::function<bool(std::string_view)>& bytes);

private:
    void Flush();

    std::size_t m_limit;
    std::string m_memory; // the blocks after those in the scratch file
    int m_scratch = -1;
    bool m_noScratch = false; // making or writing the scratch file failed: blocks stay in memory
    off_t m_scratchSize = 0;
    // Offset and size of each block: in the scratch file below m_scratchSize, else in m_memory from
    // there.
    std::vector<std::pair<off_t, std::size_t>> m_blocks;
};
