#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The data of one drop or of the clipboard as the drop target asks for it: by the registered
// format names of the other platform, each delivered as bytes on a storage medium.
namespace ClipFormat {
inline constexpr std::string_view Rfc822 = "Internet Message (rfc822/rfc1522)";
inline constexpr std::string_view Html = "HTML Format";
inline constexpr std::string_view Rtf = "Rich Text Format";
inline constexpr std::string_view Url = "UniformResourceLocator";
inline constexpr std::string_view FileGroupDescriptor = "FileGroupDescriptor";
inline constexpr std::string_view Bookmark = "Netscape Bookmark";
// The standard 8-bit text format (number 1): lines end in CR LF.
inline constexpr std::string_view Text = "CF_TEXT";
} // namespace ClipFormat

// Storage media as numbered by the data-object protocol; everything read here is global memory.
enum class TTymed { Null = 0, HGlobal = 1, File = 2, IStream = 4, IStorage = 8, Gdi = 16, MfPict = 32, EnhMf = 64 };

struct TStgMedium {
    TTymed Tymed = TTymed::HGlobal;
    std::string Data;
};

class TDataObject {
public:
    virtual ~TDataObject() = default;
    // Whether the format is offered, without fetching it where that can be avoided.
    virtual bool QueryGetData(std::string_view format) = 0;
    // The data of the format; nothing when it is not offered or cannot be had.
    virtual std::optional<TStgMedium> GetData(std::string_view format) = 0;
};

// A data object filled by hand: what a program puts on the clipboard in one go, and the form a test
// hands to the drop target.
class TMemoryDataObject : public TDataObject {
public:
    void Set(std::string_view format, std::string data, TTymed tymed = TTymed::HGlobal);
    bool QueryGetData(std::string_view format) override;
    std::optional<TStgMedium> GetData(std::string_view format) override;

private:
    std::vector<std::pair<std::string, TStgMedium>> m_Formats;
};

// What a Linux clipboard or drag source offers: named targets (MIME types and X atoms) with bytes.
class TTargetSource {
public:
    virtual ~TTargetSource() = default;
    virtual std::vector<std::string> Targets() = 0;
    // The bytes of an offered target; nothing when it cannot be had, or not yet (during a drag the
    // data arrives only with the drop).
    virtual std::optional<std::string> Read(const std::string& target) = 0;
};

// A fixed set of targets with their bytes (a drop whose data has arrived), or only their names
// (a drag still moving).
class TSnapshotSource : public TTargetSource {
public:
    void Add(std::string target, std::optional<std::string> data = std::nullopt);
    std::vector<std::string> Targets() override;
    std::optional<std::string> Read(const std::string& target) override;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_Targets;
};

// Asks a target source for the registered formats: the one place where those formats are mapped to
// what Linux programs offer, shared by the clipboard, a drop and a file given on the command line.
class TTargetDataObject : public TDataObject {
public:
    explicit TTargetDataObject(TTargetSource& source);
    bool QueryGetData(std::string_view format) override;
    std::optional<TStgMedium> GetData(std::string_view format) override;

    // Every target the mapping reads, richest first: what a drop site registers and requests.
    static const std::vector<std::string>& KnownTargets();

private:
    bool Offers(const std::string& target);
    std::optional<std::string> FirstOf(std::initializer_list<const char*> targets);
    std::optional<std::filesystem::path> DroppedFile(std::initializer_list<const char*> extensions, bool* unknown);
    std::optional<std::string> ReadUrl();
    std::optional<std::string> UrlTitle();

    TTargetSource& m_Source;
    std::optional<std::vector<std::string>> m_Targets;
};

// A data object offering one file as if it had been dropped (a text/uri-list with its file: URI).
class TFileSource : public TTargetSource {
public:
    explicit TFileSource(const std::filesystem::path& file);
    std::vector<std::string> Targets() override;
    std::optional<std::string> Read(const std::string& target) override;

private:
    std::string m_UriList;
};

namespace DataObjectUtil {
// Lines end in CR LF, as the 8-bit text format has them; lone CR or LF become CR LF.
std::string ToCrLf(std::string_view text);
// A FileGroupDescriptor structure naming one Internet shortcut, as a browser offers with a dragged
// link: the 4-byte count, the 72 bytes of the first descriptor's other fields and the 260-byte name,
// which is the title followed by ".url" (the title cut at a character border to fit).
std::string MakeUrlFileGroupDescriptor(std::string_view title);
// Largest file taken from a drop or the command line.
inline constexpr std::uintmax_t MaxFileSize = 256u * 1024 * 1024;
} // namespace DataObjectUtil
