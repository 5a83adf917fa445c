#include "reports/NoteBlocks.h"

#include "platform/UserFolders.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

NoteBlocks::~NoteBlocks()
{
    if (m_scratch >= 0)
        ::close(m_scratch);
}

bool NoteBlocks::Spill(std::string_view block)
{
    static constexpr char LineBreak[] = {'\r', '\n'};
    const std::size_t total = block.size() + sizeof LineBreak;
    std::size_t done = 0;
    while (done < total) {
        iovec pieces[2];
        int count = 0;
        if (done < block.size())
            pieces[count++] = {const_cast<char*>(block.data()) + done, block.size() - done};
        const std::size_t breakDone = done > block.size() ? done - block.size() : 0;
        pieces[count++] = {const_cast<char*>(LineBreak) + breakDone, sizeof LineBreak - breakDone};
        const ssize_t n = ::pwritev(m_scratch, pieces, count, m_scratchSize + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    m_spilled.emplace_back(m_scratchSize, block.size());
    m_scratchSize += static_cast<off_t>(total);
    return true;
}

bool NoteBlocks::Add(std::string_view block)
{
    if (m_scratch < 0) {
        m_memoryBytes += block.size();
        m_memory.emplace_back(block);
        if (m_memoryBytes <= MemoryLimit || m_noScratch)
            return true;
        // An unnamed file: nothing is left behind however the process ends.
        m_scratch = ::open(UserFolders::Temp().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        bool spilled = m_scratch >= 0;
        for (std::size_t i = 0; spilled && i < m_memory.size(); ++i)
            spilled = Spill(m_memory[i]);
        if (!spilled) {
            if (m_scratch >= 0)
                ::close(m_scratch);
            m_scratch = -1;
            m_scratchSize = 0;
            m_spilled.clear();
            m_noScratch = true;
            return true;
        }
        m_memory.clear();
        m_memory.shrink_to_fit();
        m_memoryBytes = 0;
        return true;
    }
    return Spill(block);
}

bool NoteBlocks::ForEach(const std::function<bool(std::string_view)>& out) const
{
    std::string buffer;
    for (const auto& [offset, size] : m_spilled) {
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
    for (const auto& block : m_memory)
        if (!out(block))
            return true;
    return true;
}

bool NoteBlocks::WriteOut(const std::function<bool(std::string_view)>& entry,
                          const std::function<bool(int fd, off_t size)>& run) const
{
    if (m_scratchSize > 0 && !run(m_scratch, m_scratchSize))
        return false;
    for (const auto& block : m_memory)
        if (!entry(block))
            return false;
    return true;
}
