// A dropped e-mail message: MIME parsing, charsets, the header table.
#include "FuzzEnvironment.h"
#include "capture/droptarget/QuinotesDropTarget.h"

#include <cstdint>
#include <cstdlib>

// Setup runs before any input, so HOME and the XDG folders already point into the private folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnvironment::Setup();
    return 0;
}

// A fresh target per input keeps state from carrying over. An accepted message must produce HTML
// beginning with the header table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TQuinotesDropTarget target;
    TMemoryDataObject dataObject;
    dataObject.Set(ClipFormat::Rfc822, std::string(reinterpret_cast<const char*>(data), size));
    if (target.GetDataFromDataObject(dataObject) && target.HTML().rfind(u"<table width=\"99%\" border=\"0\">", 0) != 0)
        std::abort();
    return 0;
}
