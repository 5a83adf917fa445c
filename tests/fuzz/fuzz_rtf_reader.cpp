// Rich text read into HTML, pictures included (written to a private folder).
#include "FuzzEnvironment.h"
#include "capture/dropdata/RtfReader.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnvironment::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Computed once, so every input writes its pictures into the same folder inside the private
    // one.
    static const std::filesystem::path pictures = FuzzEnvironment::Setup() / "pictures";
    RtfReader::TOptions options;
    options.PictureFolder = pictures;
    // runtime_error is the only failure allowed here. Any other exception ends the run, and HTML
    // without the closing body and html tags aborts it.
    try {
        const auto result = RtfReader::ToHtml(std::string_view(reinterpret_cast<const char*>(data), size), options);
        if (result.Html.find("</body></html>") == std::string::npos)
            std::abort();
    } catch (const std::runtime_error&) {
        // not rich text
    }
    return 0;
}
