// "HTML Format" clipboard data with its description header: offsets, keys and SourceURL.
#include "FuzzEnvironment.h"
#include "capture/droptarget/QuinotesDropTarget.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnvironment::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TQuinotesDropTarget target;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::u16string html = target.GetHTMLSelection(text);
    // The fragment comes from the data; only line breaks of plain text grow ("\r\n" becomes "<BR>").
    if (html.size() > 2 * size + 2)
        std::abort();

    // The same data taken the way a drop takes it.
    TMemoryDataObject dataObject;
    dataObject.Set(ClipFormat::Html, std::string(text));
    if (!target.GetDataFromDataObject(dataObject))
        std::abort();
    return 0;
}
