#include "capture/note/NoteResources.h"

#include "capture/download/Downloads.h"
#include "capture/note/ResourcePrefetch.h"
#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/TextUtil.h"
#include "platform/htmldoc/CssReferences.h"
#include "platform/htmldoc/HtmlScripts.h"
#include "platform/htmldoc/HtmlTagRewriter.h"
#include "platform/htmldoc/UriReference.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <strings.h>
#include <utility>

namespace fs = std::filesystem;
using HtmlTagRewriter::Tag;

namespace {

// The widest page a saved picture is chosen for: twice a common page width, as on a dense screen.
constexpr int PageWidth = 1280;

bool IsBlank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n\f") == std::string::npos;
}

// Addresses whose bytes can be fetched into the companion folder.
bool Storable(const std::string& url)
{
    for (const char* scheme : {"http:", "https:", "ftp:", "file:"})
        if (strncasecmp(url.c_str(), scheme, std::strlen(scheme)) == 0)
            return true;
    return false;
}

std::string PercentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file name an address is stored under, split into stem and extension (no point).
std::pair<std::string, std::string> LocalNameParts(const std::string& address)
{
    std::string path = ReportUtils::ParseURL(address).Path;
    // The query is no part of the name ("style.css?v=2" is style.css).
    path = path.substr(0, path.find_first_of("?#"));
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string name = ReportUtils::MakeValidFileName(PercentDecoded(path.substr(path.find_last_of('/') + 1)));
    std::string ext;
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && name.size() - dot > 2) {
        ext = name.substr(dot + 1);
        name.erase(dot);
    }
    // Names that would leave the companion folder or name nothing get a plain one.
    const auto unusable = [](const std::string& n) {
        return n.empty() || n.find_first_not_of('.') == std::string::npos || n.find('/') != std::string::npos;
    };
    if (unusable(name))
        name = "image";
    if (ext.find('/') != std::string::npos)
        ext.clear();
    return {name, ext};
}

bool IsFileAddress(const std::string& url)
{
    return strcasecmp(ReportUtils::ParseURL(url).Protocol.c_str(), "file") == 0;
}

bool NonEmptyFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}

// Whether the file holds exactly text, or (text null) the same bytes as other.
bool SameContent(const fs::path& file, const std::string* text, const fs::path& other)
{
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size != (text ? text->size() : fs::file_size(other, ec)) || ec)
        return false;
    std::ifstream a(file, std::ios::binary);
    std::ifstream b;
    if (!text)
        b.open(other, std::ios::binary);
    char x[16384];
    char y[sizeof x];
    for (std::size_t at = 0; a && at < size;) {
        const std::size_t n = std::min<std::size_t>(sizeof x, size - at);
        if (!a.read(x, std::streamsize(n)))
            return false;
        if (text ? text->compare(at, n, x, n) != 0 : !b.read(y, std::streamsize(n)) || std::memcmp(x, y, n) != 0)
            return false;
        at += n;
    }
    return bool(a);
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    return text.size() - at >= prefix.size() && strncasecmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

// The elements of a head's style text as the documents give it ("<link ...>" and "<style>...</style>",
// each with the line end after it); any other text is a piece of its own.
std::vector<std::string_view> StylePieces(std::string_view styles)
{
    std::vector<std::string_view> pieces;
    for (std::size_t i = 0; i < styles.size();) {
        std::size_t end = std::string_view::npos;
        if (StartsWithNoCase(styles, i, "<style")) {
            for (std::size_t p = styles.find("</", i); p != std::string_view::npos; p = styles.find("</", p + 2))
                if (StartsWithNoCase(styles, p, "</style")) {
                    end = styles.find('>', p);
                    break;
                }
        } else if (styles[i] == '<') {
            end = styles.find('>', i);
        } else {
            end = styles.find('<', i);
            end = end == std::string_view::npos ? end : end - 1;
        }
        end = end == std::string_view::npos ? styles.size() : end + 1;
        while (end < styles.size() && (styles[end] == '\n' || styles[end] == '\r'))
            ++end;
        pieces.push_back(styles.substr(i, end - i));
        i = end;
    }
    return pieces;
}

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\f") - first + 1);
}

bool IsPictureObject(const Tag& tag, const std::string& address)
{
    if (strncasecmp(tag.Value("type").c_str(), "image/", 6) == 0)
        return true;
    std::string path = address.substr(0, address.find_first_of("?#"));
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return false;
    const std::string ext = TextUtil::AsciiLower(path.substr(dot + 1));
    for (const char* known : {"png", "jpg", "jpeg", "gif", "svg", "webp", "bmp", "ico", "avif"})
        if (ext == known)
            return true;
    return false;
}

struct Candidate {
    std::string url;
    double width = 0;   // from a "w" descriptor
    double density = 1; // from an "x" descriptor
};

// The candidates of a srcset as a browser splits them: an address up to white space (a trailing
// comma ends it), then descriptors up to the next comma.
std::vector<Candidate> ParseSrcset(const std::string& srcset)
{
    std::vector<Candidate> candidates;
    std::size_t i = 0;
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (i < srcset.size()) {
        while (i < srcset.size() && (space(srcset[i]) || srcset[i] == ','))
            ++i;
        if (i >= srcset.size())
            break;
        const std::size_t start = i;
        while (i < srcset.size() && !space(srcset[i]))
            ++i;
        Candidate c{srcset.substr(start, i - start)};
        bool descriptors = true;
        while (!c.url.empty() && c.url.back() == ',') {
            c.url.pop_back();
            descriptors = false;
        }
        if (descriptors) {
            const std::size_t end = std::min(srcset.find(',', i), srcset.size());
            std::string text = srcset.substr(i, end - i);
            i = end;
            for (std::size_t p = 0; p < text.size();) {
                while (p < text.size() && space(text[p]))
                    ++p;
                const std::size_t from = p;
                while (p < text.size() && !space(text[p]))
                    ++p;
                const std::string d = text.substr(from, p - from);
                if (d.size() < 2)
                    continue;
                const double value = std::atof(d.c_str());
                if ((d.back() == 'w' || d.back() == 'W') && value > 0)
                    c.width = value;
                else if ((d.back() == 'x' || d.back() == 'X') && value > 0)
                    c.density = value;
            }
        }
        if (!c.url.empty())
            candidates.push_back(std::move(c));
    }
    return candidates;
}

} // namespace

NoteResources::NoteResources(const NoteSaveRequest& request, std::string folderPath, std::string title,
                             NoteSaveProgress& progress, int workerCount)
    : m_request(request), m_folderPath(std::move(folderPath)), m_title(std::move(title)), m_progress(progress),
      m_workerCount(workerCount)
{
    m_base = request.resolveBase.empty() ? request.baseUrl : request.resolveBase;
    m_page = request.baseUrl.substr(0, request.baseUrl.find('#'));
    m_companion = fs::path(m_folderPath) / NoteStore::CompanionName(m_title);
}

std::string NoteResources::BestCandidate(const std::string& srcset, int maxWidth)
{
    const auto candidates = ParseSrcset(srcset);
    if (candidates.empty())
        return {};
    const bool byWidth = std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return c.width > 0; });
    const auto key = [&](const Candidate& c) { return byWidth ? c.width : c.density; };
    const double limit = byWidth ? maxWidth : 2.0;
    const Candidate* best = nullptr;
    const Candidate* smallest = nullptr;
    for (const auto& c : candidates) {
        if (byWidth && c.width <= 0)
            continue;
        if (!smallest || key(c) < key(*smallest))
            smallest = &c;
        if (key(c) <= limit && (!best || key(c) > key(*best)))
            best = &c;
    }
    return best ? best->url : smallest ? smallest->url : candidates.front().url;
}

void NoteResources::MakeCompanion()
{
    std::error_code ec;
    if (!m_madeCompanion && !fs::is_directory(m_companion, ec))
        m_madeCompanion = fs::create_directories(m_companion, ec);
}

NoteResources::Entry* NoteResources::Register(const std::string& url, Kind kind)
{
    if (auto found = m_entries.find(url); found != m_entries.end())
        return &found->second;
    if (m_entries.size() >= MaxEntries)
        return nullptr;
    Entry entry;
    entry.kind = kind;
    entry.url = url;
    entry.depth = m_scanDepth;
    if (m_addressesOnly)
        return &m_entries.emplace(url, std::move(entry)).first->second;
    try {
        auto [stem, ext] = LocalNameParts(url);
        if (kind == Kind::Stylesheet)
            ext = "css";
        const std::string suffix = ext.empty() ? "" : "." + ext;
        std::string name = stem + suffix;
        // Neither a name promised to another address nor a file already there is taken over: an
        // earlier capture's file of that name may hold something else, and is never overwritten.
        for (int n = 1; fs::exists(m_companion / name) || m_reserved.count(name); ++n) {
            if (NonEmptyFile(m_companion / name))
                entry.same.push_back(name);
            name = stem + "-" + std::to_string(n) + suffix;
        }
        entry.fetch = true;
        m_reserved[name] = url;
        if (!NoteStore::NameStaysInside(m_companion, name))
            throw std::runtime_error("name outside the companion folder");
        entry.name = name;
        entry.file = m_companion / name;
    } catch (...) {
        DebugM::Log("TfrmAddNote.DoSave: link to image is empty!");
        m_errors = true;
        entry.name.clear();
    }
    return &m_entries.emplace(url, std::move(entry)).first->second;
}

void NoteResources::Scan(Entry& sheet, std::string css)
{
    sheet.css = std::move(css);
    sheet.stored = true;
    sheet.scanned = true;
    m_scanDepth = sheet.depth + 1;
    VisitCss(sheet.css, sheet.url, Mode::Collect, true);
}

void NoteResources::Fetch()
{
    std::error_code ec;
    for (int round = 0; round <= MaxImportDepth && !m_progress.Cancelled(); ++round) {
        std::vector<Entry*> todo = Due();
        if (todo.empty())
            break;
        TDownloads downloads;
        std::vector<std::pair<TDownloadItem*, Entry*>> fetching;
        const auto add = [&](Entry* e) {
            // Filled before a worker of the running run can see it.
            TDownloadItem& item = downloads.Add([e](TDownloadItem& item) {
                item.URL = e->url;
                if (e->kind == Kind::Picture) {
                    // Each file goes to the disk as it arrives: large pictures are never held in memory.
                    item.FileName = e->file.string();
                    item.SaveToFile = true;
                }
            });
            fetching.emplace_back(&item, e);
        };
        for (std::size_t next = 0; next < todo.size(); ++next) {
            Entry* e = todo[next];
            if (TakePrefetched(*e)) {
                // What a style sheet taken so imports and names is due in this round as well.
                for (Entry* due : Due())
                    todo.push_back(due);
                continue;
            }
            if (IsFileAddress(e->url)) {
                // Local pages may bring their files from the disk; nothing else may read local files.
                const std::string source = PercentDecoded(ReportUtils::ParseURL(e->url).Path);
                if (m_request.pageIsLocal && fs::is_regular_file(source, ec)) {
                    MakeCompanion();
                    if (e->kind == Kind::Stylesheet) {
                        try {
                            e->css = FileIo::ReadWholeFile(source, std::size_t(64) << 20);
                            e->stored = true;
                            continue;
                        } catch (...) {
                        }
                    } else if (fs::copy_file(source, e->file, fs::copy_options::overwrite_existing, ec)) {
                        e->stored = true;
                        TakeSameFile(*e, nullptr);
                        continue;
                    }
                }
                e->name.clear();
                continue;
            }
            add(e);
        }
        if (!fetching.empty()) {
            MakeCompanion();
            // A round of one style sheet needs one worker, not one for each the pictures get.
            downloads.WorkerCount = std::min(m_workerCount, downloads.WorkersUseful());
            // A style sheet that has arrived is read at once, and what it imports and names joins this
            // run: its worker waits for the event, so it finds them when it goes on.
            downloads.SetItemEvent(
                [&](void*, TDownloadItem& item) {
                    if (item.State != TDownloadItem::StateDone)
                        return;
                    const auto it = std::find_if(fetching.begin(), fetching.end(),
                                                 [&](const auto& pair) { return pair.first == &item; });
                    if (it == fetching.end() || it->second->kind != Kind::Stylesheet || it->second->scanned)
                        return;
                    Scan(*it->second, std::move(item.Data));
                    for (Entry* due : Due(true))
                        add(due);
                },
                nullptr);
            downloads.RunUntilFinished([this] { return m_progress.Cancelled(); });
        }
        for (auto& [item, e] : fetching) {
            const bool done = item->State == TDownloadItem::StateDone;
            if (e->kind == Kind::Stylesheet && done) {
                if (!e->stored) {
                    e->css = std::move(item->Data);
                    e->stored = true;
                }
            } else if (e->kind == Kind::Picture && done && NonEmptyFile(e->file)) {
                e->stored = true;
                TakeSameFile(*e, nullptr);
            } else {
                Unfetched(*e);
            }
        }
        m_progress.Step();
        // What the style sheets read from the disk import and name is fetched in the next round.
        for (auto& [url, e] : m_entries)
            if (e.kind == Kind::Stylesheet && e.stored && !e.scanned)
                Scan(e, std::move(e.css));
    }
}

std::vector<NoteResources::Entry*> NoteResources::Due(bool remoteOnly)
{
    std::vector<Entry*> due;
    for (auto& [url, e] : m_entries)
        if (e.fetch && !e.name.empty() && e.depth <= MaxImportDepth && !(remoteOnly && IsFileAddress(e.url))) {
            e.fetch = false;
            due.push_back(&e);
        }
    return due;
}

bool NoteResources::TakePrefetched(Entry& e)
{
    TDownloadItem* item = m_request.prefetch ? m_request.prefetch->Take(e.url) : nullptr;
    if (!item)
        return false;
    const bool done = item->State == TDownloadItem::StateDone;
    if (e.kind == Kind::Stylesheet && done) {
        Scan(e, std::move(item->Data));
        return true;
    }
    if (e.kind == Kind::Picture && done && !item->Data.empty()) {
        MakeCompanion();
        std::string error;
        // Put in place as a fetched picture is: without waiting for the disk.
        if (AtomicFile::Write(e.file.string(), item->Data, &error, AtomicFile::Flush::No)) {
            e.stored = true;
            TakeSameFile(e, nullptr);
            return true;
        }
        DebugM::LogMessage("TfrmAddNote.DoSave: " + error);
    }
    Unfetched(e);
    return true;
}

void NoteResources::Unfetched(Entry& e)
{
    // An empty file must not be taken for the picture next time.
    std::error_code ec;
    fs::remove(e.file, ec);
    DebugM::LogMessage("TfrmAddNote.DoSave: link to image is empty!");
    e.name.clear();
}

std::string NoteResources::Reference(const std::string& url, bool inCompanion) const
{
    std::string name;
    if (auto own = OwnName(url)) {
        name = std::move(*own);
    } else {
        const auto found = m_entries.find(url);
        if (found == m_entries.end() || found->second.name.empty() || !found->second.stored)
            return url;
        name = found->second.name;
    }
    return inCompanion ? NoteStore::EncodeReference(name) : NoteStore::CompanionReference(m_title, name);
}

std::optional<std::string> NoteResources::OwnName(const std::string& url) const
{
    if (!StartsWithNoCase(url, 0, "file://"))
        return std::nullopt;
    const std::string rest = url.substr(7);
    const auto slash = rest.find('/');
    if (slash == std::string::npos)
        return std::nullopt;
    const fs::path path = PercentDecoded(rest.substr(slash, rest.find_first_of("?#") - slash));
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    // Notes made on case-blind file systems may name the folder in another case.
    const fs::path folder = path.parent_path().lexically_normal();
    const fs::path companion = m_companion.lexically_normal();
    if (folder.parent_path() != companion.parent_path() ||
        strcasecmp(folder.filename().c_str(), companion.filename().c_str()) != 0)
        return std::nullopt;
    return name;
}

std::optional<std::string> NoteResources::KeptAsOwn(const std::string& url, Mode mode, bool inCompanion)
{
    const auto own = OwnName(url);
    // The note's own style elements keep every other address as written: nothing of them is fetched.
    if (!own)
        return std::nullopt;
    if (mode == Mode::Collect) {
        // A file an earlier capture refers to keeps its name, even when it is missing now.
        m_reserved.emplace(*own, url);
        return std::nullopt;
    }
    return Reference(url, inCompanion);
}

bool NoteResources::TakeSameFile(Entry& entry, const std::string* text)
{
    for (const std::string& name : entry.same) {
        const fs::path earlier = m_companion / name;
        if (earlier == entry.file || !SameContent(earlier, text, entry.file))
            continue;
        std::error_code ec;
        if (!text)
            fs::remove(entry.file, ec);
        entry.name = name;
        entry.file = earlier;
        entry.same.clear();
        return true;
    }
    return false;
}

std::optional<std::string> NoteResources::Picture(const std::string& written, Mode mode)
{
    if (IsBlank(written))
        return std::nullopt;
    const std::string url = UriReference::Resolve(m_base, written);
    if (m_ownPart || OwnName(url))
        return KeptAsOwn(url, mode, false);
    if (!Storable(url))
        return std::nullopt; // data: pictures and the like are whole already
    if (!m_request.saveImages)
        return url;
    if (mode == Mode::Collect) {
        m_collected.push_back(url);
        return std::nullopt;
    }
    return Reference(url, false);
}

std::optional<std::string> NoteResources::Stylesheet(const std::string& written, const std::string& base, Mode mode,
                                                     bool inCompanion)
{
    if (IsBlank(written))
        return std::nullopt;
    const std::string url = UriReference::Resolve(base, written);
    if (m_ownPart || OwnName(url))
        return KeptAsOwn(url, mode, inCompanion);
    if (!Storable(url) || !m_request.saveImages || !m_request.keepStyles)
        return url;
    if (mode == Mode::Collect) {
        Register(url, Kind::Stylesheet);
        return std::nullopt;
    }
    return Reference(url, inCompanion);
}

std::optional<std::string> NoteResources::Link(const std::string& written) const
{
    if (IsBlank(written) || written.front() == '#')
        return std::nullopt;
    const std::string url = UriReference::Resolve(m_base, written);
    // A fragment of the captured page itself stays in the note.
    if (const auto hash = url.find('#');
        hash != std::string::npos && url.compare(0, hash, m_page) == 0 && hash == m_page.size())
        return url.substr(hash);
    return url;
}

std::optional<std::string> NoteResources::Absolute(const std::string& written) const
{
    if (IsBlank(written) || UriReference::HasScheme(written))
        return std::nullopt;
    return UriReference::Resolve(m_base, written);
}

std::string NoteResources::VisitCss(const std::string& css, const std::string& base, Mode mode, bool inCompanion)
{
    return CssReferences::Rewrite(
        css, [&](CssReferences::Kind kind, const std::string& written) -> std::optional<std::string> {
            if (kind == CssReferences::Kind::Import)
                return Stylesheet(written, base, mode, inCompanion);
            if (IsBlank(written))
                return std::nullopt;
            const std::string url = UriReference::Resolve(base, written);
            if (m_ownPart || OwnName(url))
                return KeptAsOwn(url, mode, inCompanion);
            if (!Storable(url))
                return std::nullopt;
            if (!m_request.saveImages)
                return url;
            if (mode == Mode::Collect) {
                // The body's pictures are named in their order at the end of the walk; a style
                // sheet's files as they are met.
                if (inCompanion)
                    Register(url, Kind::Picture);
                else
                    m_collected.push_back(url);
                return std::nullopt;
            }
            return Reference(url, inCompanion);
        });
}

void NoteResources::VisitTag(Tag& tag, Mode mode, bool head)
{
    (void)head;
    const auto change = [&](const char* attribute, const auto& rule) {
        if (const auto* a = tag.Find(attribute))
            if (auto value = rule(a->value))
                tag.Set(attribute, std::move(*value));
    };
    const auto picture = [&](const std::string& v) { return Picture(v, mode); };
    // Addresses that are only made absolute matter to the rewrite alone, not to what is fetched.
    const auto absolute = [&](const std::string& v) { return mode == Mode::Apply ? Absolute(v) : std::nullopt; };
    const std::string& name = tag.name;

    if (name == "a" || name == "area") {
        if (mode == Mode::Apply)
            change("href", [&](const std::string& v) { return Link(v); });
    } else if (name == "img") {
        // Lazy pictures keep their address in data attributes until a script shows them.
        std::string src;
        bool lazy = false;
        for (const char* attribute : {"data-src", "data-original", "data-lazy-src"})
            if (src.empty() && !IsBlank(tag.Value(attribute))) {
                src = tag.Value(attribute);
                lazy = true;
            }
        if (src.empty())
            src = tag.Value("src");
        std::string srcset = tag.Value("data-srcset");
        if (IsBlank(srcset))
            srcset = tag.Value("srcset");
        const std::string best = NoteResources::BestCandidate(srcset, 2 * PageWidth);
        if (!best.empty())
            src = best;
        if (!IsBlank(src)) {
            const auto value = Picture(src, mode);
            // A script address taken from a lazy or srcset attribute is dropped, as a script src is.
            if (!value && HtmlScripts::IsScriptAddress(src))
                tag.Remove("src");
            else if (value || lazy || !best.empty())
                tag.Set("src", value.value_or(src));
        }
        if (!best.empty() || lazy)
            for (const char* attribute : {"srcset", "data-srcset", "data-src", "data-original", "data-lazy-src"})
                tag.Remove(attribute);
    } else if (name == "input") {
        if (strcasecmp(tag.Value("type").c_str(), "image") == 0)
            change("src", picture);
    } else if (name == "source") {
        std::string srcset = tag.Value("data-srcset");
        if (IsBlank(srcset))
            srcset = tag.Value("srcset");
        if (const std::string best = NoteResources::BestCandidate(srcset, 2 * PageWidth); !best.empty()) {
            const auto value = Picture(best, mode);
            tag.Set("srcset", value.value_or(best));
            tag.Remove("data-srcset");
        }
        change("src", absolute);
    } else if (name == "object" || name == "embed") {
        const char* attribute = name == "object" ? "data" : "src";
        change(attribute, [&](const std::string& v) {
            return IsPictureObject(tag, UriReference::Resolve(m_base, v)) ? Picture(v, mode) : Absolute(v);
        });
    } else if (name == "video") {
        change("src", absolute);
        change("poster", picture);
    } else if (name == "audio" || name == "track" || name == "iframe" || name == "frame") {
        change("src", absolute);
    } else if (name == "form") {
        change("action", absolute);
    } else if (name == "link") {
        const std::string rel = TextUtil::AsciiLower(tag.Value("rel"));
        if (rel.find("stylesheet") != std::string::npos)
            change("href", [&](const std::string& v) { return Stylesheet(v, m_base, mode, false); });
        else
            change("href", absolute);
    }
    change("background", picture);
    change("style", [&](const std::string& v) -> std::optional<std::string> {
        std::string css = VisitCss(v, m_base, mode, false);
        return css == v ? std::nullopt : std::optional<std::string>(std::move(css));
    });
}

std::string NoteResources::Walk(std::string_view html, Mode mode, bool head)
{
    return HtmlTagRewriter::Rewrite(
        html, [&](Tag& tag) { VisitTag(tag, mode, head); },
        [&](std::string& css) { css = VisitCss(css, m_base, mode, false); });
}

std::vector<NoteResources::Named> NoteResources::Addresses() const
{
    std::vector<Named> named;
    for (const auto& [url, e] : m_entries)
        named.push_back({url, e.kind == Kind::Stylesheet});
    return named;
}

std::vector<NoteResources::Named> NoteResources::FirstFetched(const NoteSaveRequest& request, std::string_view html)
{
    NoteSaveProgress quiet;
    NoteResources resources(request, {}, {}, quiet, 1);
    resources.m_addressesOnly = true;
    resources.Walk(html, Mode::Collect, false);
    // As the save registers them, within its limit.
    for (auto it = resources.m_collected.rbegin(); it != resources.m_collected.rend(); ++it)
        resources.Register(*it, Kind::Picture);
    return resources.Addresses();
}

std::vector<NoteResources::Named> NoteResources::NamedBySheet(const NoteSaveRequest& request, const std::string& css,
                                                              const std::string& sheetUrl)
{
    NoteSaveProgress quiet;
    NoteResources resources(request, {}, {}, quiet, 1);
    resources.m_addressesOnly = true;
    resources.VisitCss(css, sheetUrl, Mode::Collect, true);
    return resources.Addresses();
}

void NoteResources::Run(std::string& content, std::string& styles, const std::string& ownStyles,
                        const std::string& ownBase)
{
    std::string own = ownStyles;
    const auto walk = [&](std::string& html, Mode mode, bool head) {
        std::string out = Walk(html, mode, head);
        if (mode == Mode::Apply)
            html = std::move(out);
    };
    // The note's own style elements resolve against the note's folder, not against the page.
    const auto walkOwn = [&](Mode mode) {
        if (own.empty())
            return;
        const std::string pageBase = std::exchange(m_base, ownBase);
        m_ownPart = true;
        walk(own, mode, true);
        m_ownPart = false;
        m_base = pageBase;
    };
    try {
        walkOwn(Mode::Collect);
        walk(content, Mode::Collect, false);
        walk(styles, Mode::Collect, true);
        // Named from the last to the first, as the pictures of a page have always been.
        for (auto it = m_collected.rbegin(); it != m_collected.rend(); ++it)
            Register(*it, Kind::Picture);
        Fetch();
        // A sheet that comes out as one the folder holds already is not stored again. Its text names
        // the sheets it imports, so a sheet may match only once those it imports have been matched:
        // a pass for each level of imports at most.
        bool matched = true;
        for (int pass = 0; matched && pass <= MaxImportDepth + 1; ++pass) {
            matched = false;
            for (auto& [url, e] : m_entries)
                if (e.kind == Kind::Stylesheet && e.stored && !e.same.empty() && !e.name.empty()) {
                    const std::string text = VisitCss(e.css, e.url, Mode::Apply, true);
                    if (TakeSameFile(e, &text)) {
                        e.css.clear();
                        matched = true;
                    }
                }
        }
        for (auto& [url, e] : m_entries) {
            if (e.kind != Kind::Stylesheet || !e.stored || !e.scanned || e.css.empty())
                continue;
            std::string error;
            // Like the pictures, a style sheet is put in place without waiting for the disk: the
            // note itself is the one file whose loss would lose the capture.
            if (!AtomicFile::Write(e.file.string(), VisitCss(e.css, e.url, Mode::Apply, true), &error,
                                   AtomicFile::Flush::No)) {
                DebugM::LogMessage("TfrmAddNote.DoSave: " + error);
                e.name.clear();
                m_errors = true;
            }
            e.css.clear();
        }
        walkOwn(Mode::Apply);
        walk(content, Mode::Apply, false);
        walk(styles, Mode::Apply, true);
    } catch (...) {
        DebugM::Log("TfrmAddNote.DoSave.LinksReplacement");
        m_errors = true;
    }
    m_ownPart = false;
    // The note's own elements first; the page's follow, without those the note has already.
    if (!own.empty()) {
        std::set<std::string_view> present;
        for (const std::string_view piece : StylePieces(own))
            present.insert(Trimmed(piece));
        std::string joined = own;
        if (joined.back() != '\n')
            joined += '\n';
        for (const std::string_view piece : StylePieces(styles))
            if (!present.count(Trimmed(piece)))
                joined += piece;
        styles = std::move(joined);
    }
    std::error_code ec;
    if (m_madeCompanion && fs::is_empty(m_companion, ec))
        fs::remove(m_companion, ec);
}
