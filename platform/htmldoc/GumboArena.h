#pragma once

#include <cstddef>
#include <utility>
#include <vector>

struct GumboInternalOptions;

// Memory for the parse of one page of ordinary size, handed out in order and given back all at once
// when the arena goes: the parser's many small blocks then cost neither the allocator's bookkeeping
// nor, one by one, the fresh pages they land on (large pages are asked for where the system has
// them). What the parser frees on the way stays taken until then, so larger pages are not parsed here.
class GumboArena {
public:
    GumboArena() = default;
    ~GumboArena();
    GumboArena(const GumboArena&) = delete;
    GumboArena& operator=(const GumboArena&) = delete;

    // The parser's options with this arena as its memory.
    void Use(GumboInternalOptions& options);

private:
    static void* Allocate(void* self, std::size_t size);
    static void Release(void* self, void* block);
    void* Map(std::size_t size);

    std::vector<std::pair<void*, std::size_t>> m_mappings;
    char* m_next = nullptr;
    char* m_end = nullptr;
};
