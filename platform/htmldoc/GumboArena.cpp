/*
 * Gives gumbo an allocator that cuts blocks in order from memory-mapped chunks. The current chunk
 * is used until its rest is too small, and a block larger than half a chunk gets a mapping of its
 * own. Each mapping is recorded and unmapped only by the destructor, so Release does nothing, and
 * the arena must outlive the parse and any use of its tree. Use must be applied to the options
 * before parsing.
 */
#include "platform/htmldoc/GumboArena.h"

#include <gumbo.h>
#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {
// Two mebibytes, and chunks are twice that.
constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t ChunkSize = 2 * HugePage;
constexpr std::size_t Alignment = alignof(std::max_align_t);
} // namespace

GumboArena::~GumboArena()
{
    for (const auto& [address, size] : m_mappings)
        ::munmap(address, size);
}

void GumboArena::Use(GumboInternalOptions& options)
{
    options.allocator = &GumboArena::Allocate;
    options.deallocator = &GumboArena::Release;
    options.userdata = this;
}

void* GumboArena::Map(std::size_t size)
{
    // Aligned to a large page, so that the system can back the chunk with large pages.
    const std::size_t mapped = size + HugePage;
    // One large page more than needed is mapped, so a start aligned to a large page always lies
    // inside it. The slack before that start and after its end is unmapped.
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + HugePage - 1) & ~(HugePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (const std::uintptr_t tail = start + mapped - (aligned + size); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* block = reinterpret_cast<void*>(aligned);
    ::madvise(block, size, MADV_HUGEPAGE);
    m_mappings.emplace_back(block, size);
    return block;
}

void* GumboArena::Allocate(void* self, std::size_t size)
{
    auto& arena = *static_cast<GumboArena*>(self);
    // Rounded up to max_align_t: with an alignment of 16, a request of 13 takes 16.
    size = (size + Alignment - 1) & ~(Alignment - 1);
    if (size > ChunkSize / 2) // a block of its own, rounded to whole large pages
        return arena.Map((size + HugePage - 1) & ~(HugePage - 1));
    // Whatever is left of the old chunk goes unused.
    if (static_cast<std::size_t>(arena.m_end - arena.m_next) < size) {
        arena.m_next = static_cast<char*>(arena.Map(ChunkSize));
        arena.m_end = arena.m_next + ChunkSize;
    }
    void* block = arena.m_next;
    arena.m_next += size;
    return block;
}

void GumboArena::Release(void*, void*)
{
    // Given back with the arena.
}
