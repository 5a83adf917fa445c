// The search's HTML stripper, which reads every note of a store: whole and slice by slice it must
// give the same text, inside the room its caller gave it.
#include "FuzzEnvironment.h"
#include "search/FileFormats.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnvironment::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the case folding and the slice size; the rest is the page.
    const bool fold = data[0] & 1;
    const std::size_t slice = 1 + (data[0] >> 1);
    // Read in blocks: the page and the text need Padding bytes of room past their ends.
    std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t pageSize = page.size();
    page.resize(pageSize + FileFormats::Padding);
    const std::string_view view(page.data(), pageSize);
    const std::size_t room = pageSize * 3 / 2 + FileFormats::Padding;

    std::string whole(room, '\0');
    std::size_t start = 0;
    const std::size_t length = FileFormats::StripHtml(view, fold, whole.data(), &start);
    if (start > room || length > room - start)
        std::abort();
    const std::string_view text(whole.data() + start, length);
    for (const char c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            std::abort();

    std::string sliced(room, '\0');
    FileFormats::HtmlStripper stripper(view, fold, sliced.data());
    std::string before;
    const char* firstStart = nullptr;
    while (stripper.Next(slice)) {
        const std::string_view now = stripper.Text();
        // The text only grows, from a start that stays once there is text.
        if (!now.starts_with(before) || (firstStart && now.data() != firstStart))
            std::abort();
        if (!now.empty() && !firstStart)
            firstStart = now.data();
        before = now;
    }
    if (stripper.Text() != text)
        std::abort();
    return 0;
}
