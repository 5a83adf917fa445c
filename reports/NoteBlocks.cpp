/*
 * Keeps report blocks in a memory buffer that Add appends to and Flush moves into an unnamed
 * scratch file once the buffer reaches the limit. m_blocks records where each block lies, so
 * ForEach reads the blocks back one by one, while WriteOut hands over the file part and the memory
 * part as two runs.
 */
#include "reports/NoteBlocks.h"

#include "platform/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

NoteBlocks::NoteBlocks(std::size_t memoryLimit) : m_limit(memoryLimit) {}

NoteBlocks::~NoteBlocks()
{
    if (m_scratch >= 0)
        ::close(m_scratch);
}

void NoteBlocks::Flush()
{
    // Once the scratch file has failed, all blocks stay in memory from then on.
    if (m_memory.empty() || m_noScratch)
        return;
    // An unnamed file: nothing is left behind however the process ends.
    if (m_scratch < 0)
        m_scratch = ::open(UserFolders::Temp().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    std::size_t done = 0;
    // A failed open leaves m_scratch at -1, so nothing is written and the check below marks the
    // scratch file as unusable.
    while (m_scratch >= 0 && done < m_memory.size()) {
        const ssize_t n = ::pwrite(m_scratch, m_memory.data() + done, m_memory.size() - done,
                                   m_scratchSize + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done < m_memory.size()) {
        // What did not fit stays in memory with all later blocks; the file keeps only what it had.
        m_noScratch = true;
        return;
    }
    m_scratchSize += static_cast<off_t>(done);
    m_memory.clear();
}

void NoteBlocks::Add(std::string_view block)
{
    // Reserved with a quarter over the limit, since memory is flushed only after a block has
    // pushed it to or past the limit.
    if (m_memory.capacity() < m_limit)
        m_memory.reserve(m_limit + m_limit / 4);
    // The offset counts as if memory already followed the file: with 300 bytes in the file and 40
    // in memory, the block gets offset 340. That offset stays right after the next flush moves
    // memory into the file.
    m_blocks.emplace_back(m_scratchSize + static_cast<off_t>(m_memory.size()), block.size());
    m_memory.append(block);
    m_memory.append("\r\n");
    if (m_memory.size() >= m_limit)
        Flush();
}

bool NoteBlocks::ForEach(const std::function<bool(std::string_view)>& out)
{
    std::string buffer;
    for (const auto& [offset, size] : m_blocks) {
        if (offset >= m_scratchSize) {
            if (!out(std::string_view(m_memory).substr(static_cast<std::size_t>(offset - m_scratchSize), size)))
                return true;
            continue;
        }
        buffer.resize(size);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_scratch, buffer.data() + done, size - done, offset + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<std::size_t>(n);
        }
        if (!out(buffer))
            return true;
    }
    return true;
}

bool NoteBlocks::WriteOut(const std::function<bool(int fd, off_t size)>& fileRun,
                          const std::function<bool(std::string_view)>& bytes)
{
    if (m_scratchSize > 0 && !fileRun(m_scratch, m_scratchSize))
        return false;
    return m_memory.empty() || bytes(m_memory);
}
