// The info block at the head of a note file, as every listing and search of a store reads it.
#include "FuzzEnvironment.h"
#include "core/ReportUtils.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnvironment::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = (FuzzEnvironment::Setup() / "note.html").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    ReportUtils::NodeInfo read;
    const bool readable = ReportUtils::LoadNodeFromFile(path, read, false);
    if (readable && (read.IsFolder || read.Name != u"note"))
        std::abort();

    // A note given its block when it had none reads back without help.
    ReportUtils::NodeInfo created;
    if (ReportUtils::LoadNodeFromFile(path, created, true)) {
        ReportUtils::NodeInfo again;
        if (!ReportUtils::LoadNodeFromFile(path, again, false) || again.Name != u"note")
            std::abort();
    }
    return 0;
}
