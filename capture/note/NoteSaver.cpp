#include "capture/note/NoteSaver.h"

#include "capture/download/Downloads.h"
#include "capture/note/NotePage.h"
#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/TextUtil.h"
#include "platform/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace {
struct Pair {
    std::string written;  // the attribute text as written in the element, "=" and the quoted value
    std::string absolute; // the element's absolute address
};

// Pairs in the order first met; a pair met again is dropped (looked up by hash: a page may hold
// tens of thousands of links).
class PairList {
public:
    void Add(std::string written, std::string absolute)
    {
        if (written.empty())
            return;
        std::string key = written + '\0' + absolute;
        if (m_seen.insert(std::move(key)).second)
            m_pairs.push_back({std::move(written), std::move(absolute)});
    }
    const std::vector<Pair>& Pairs() const { return m_pairs; }

private:
    std::vector<Pair> m_pairs;
    std::unordered_set<std::string> m_seen;
};

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The attribute text as written ends at the first character after its opening one that matches
// that one (letters in either case) or is a double quote; such a text can be recognised where it
// starts, so all of them are replaced in one walk over the body.
bool EndsAtFirstStop(const std::string& written)
{
    if (written.size() < 3 || written[0] != '=')
        return false;
    const char open = AsciiUpper(written[1]);
    for (std::size_t i = 2; i < written.size(); ++i)
        if (AsciiUpper(written[i]) == open || written[i] == '"')
            return i + 1 == written.size();
    return false;
}

// Replaces attribute texts as written by their new values in one walk, leftmost first as a
// replace-all of each would. With a follower set, a text is replaced only where that set holds
// the character after it. The rare texts that cannot be recognised where they start are
// replaced one by one afterwards.
class AttributeRewriter {
public:
    explicit AttributeRewriter(std::string_view followers = {}) : m_followers(followers) {}

    // The first value given for a text is the one used.
    void Add(const std::string& written, const std::string& value)
    {
        if (written.empty())
            return;
        if (!EndsAtFirstStop(written)) {
            m_others.emplace_back(written, value);
            return;
        }
        if (m_values.emplace(written, "=\"" + value + "\"").second)
            m_longest = std::max(m_longest, written.size());
    }

    std::string Apply(std::string content) const
    {
        if (!m_values.empty())
            content = OnePass(content);
        for (const auto& [written, value] : m_others) {
            if (m_followers.empty()) {
                TextUtil::ReplaceAll(content, written, "=\"" + value + "\"");
                continue;
            }
            for (const char after : m_followers)
                TextUtil::ReplaceAll(content, written + after, "=\"" + value + "\"" + after);
        }
        return content;
    }

private:
    std::string OnePass(const std::string& content) const
    {
        std::string out;
        std::size_t copied = 0;
        const std::string_view text(content);
        for (std::size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at)) {
            const std::size_t end = StopAfter(text, at);
            if (end != std::string_view::npos) {
                const auto found = m_values.find(std::string(text.substr(at, end - at)));
                if (found != m_values.end() &&
                    (m_followers.empty() ||
                     (end < text.size() && m_followers.find(text[end]) != std::string_view::npos))) {
                    if (out.empty())
                        out.reserve(content.size() + content.size() / 8);
                    out.append(text.substr(copied, at - copied));
                    out += found->second;
                    copied = at = end;
                    continue;
                }
            }
            ++at;
        }
        if (copied == 0)
            return content;
        out.append(text.substr(copied));
        return out;
    }

    // One past the text that starts at `at` if it is as long as a known one at most, else npos.
    std::size_t StopAfter(std::string_view text, std::size_t at) const
    {
        if (at + 2 >= text.size())
            return std::string_view::npos;
        const char open = AsciiUpper(text[at + 1]);
        const std::size_t last = std::min(text.size(), at + m_longest);
        for (std::size_t i = at + 2; i < last; ++i)
            if (AsciiUpper(text[i]) == open || text[i] == '"')
                return i + 1;
        return std::string_view::npos;
    }

    std::string_view m_followers;
    std::unordered_map<std::string, std::string> m_values;
    std::size_t m_longest = 0;
    std::vector<std::pair<std::string, std::string>> m_others;
};

// The file name an image address is stored under, split into stem and extension (no point).
std::pair<std::string, std::string> LocalNameParts(const std::string& address)
{
    std::string path = ReportUtils::ParseURL(address).Path;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string name = ReportUtils::MakeValidFileName(path.substr(path.find_last_of('/') + 1));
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

bool NonEmptyFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}
} // namespace

TNoteSaver::TNoteSaver(NoteSaveProgress& progress) : m_progress(progress) {}

std::string TNoteSaver::AbsoluteLinks(HtmlDocument& document, std::string content)
{
    try {
        PairList pairs;
        for (const auto& link : document.Links())
            pairs.Add(ReportUtils::GetLinkSrcFromHTMLCode(link.outerHtml), link.url);
        // The last pair of a text wins, as when each was replaced in turn from the last.
        AttributeRewriter rewriter;
        for (auto it = pairs.Pairs().rbegin(); it != pairs.Pairs().rend(); ++it)
            rewriter.Add(it->written, it->absolute);
        content = rewriter.Apply(std::move(content));
    } catch (...) {
        DebugM::Log("TfrmAddNote.DoSave.LinksReplacement");
        m_errors = true;
    }
    return content;
}

std::string TNoteSaver::StoreImages(HtmlDocument& document, const NoteSaveRequest& request,
                                    const std::string& folderPath, const std::string& title, std::string content)
{
    PairList pairList;
    for (const auto& image : document.Images())
        pairList.Add(ReportUtils::GetImgSrcFromHTMLCode(image.outerHtml), image.url);
    for (const auto& input : document.ImageInputs())
        pairList.Add(ReportUtils::GetImgSrcFromHTMLCode(input.outerHtml), input.url);
    const std::vector<Pair>& pairs = pairList.Pairs();
    if (pairs.empty() || content.empty())
        return content;

    const fs::path companion = fs::path(folderPath) / NoteStore::CompanionName(title);
    std::error_code ec;
    // Made only when a picture is about to be stored, and removed again when none was.
    bool madeCompanion = false;
    const auto makeCompanion = [&] {
        if (!madeCompanion && !fs::is_directory(companion, ec))
            madeCompanion = fs::create_directories(companion, ec);
    };

    // First decide every local name, walking from the last pair to the first as the names are
    // handed out; then fetch what has to be fetched, all at once; then relink.
    struct Planned {
        const Pair* pair;
        std::string local; // relative to the folder path, "" when the image keeps its address
        fs::path file;
        bool fetch = false;
    };
    std::vector<Planned> plan;
    // Names handed to earlier pairs of this walk stand for files that will exist once fetched; a name
    // already promised to another address is not shared, or one picture would stand for two.
    std::map<std::string, std::string> reserved; // name -> address
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        Planned p{&*it, {}, {}, false};
        try {
            const auto [stem, ext] = LocalNameParts(it->absolute);
            const std::string suffix = ext.empty() ? "" : "." + ext;
            std::string name = stem + suffix;
            const auto promised = reserved.find(name);
            const bool reuse =
                promised != reserved.end() ? promised->second == it->absolute : NonEmptyFile(companion / name);
            if (!reuse) {
                for (int n = 1; fs::exists(companion / name) || reserved.count(name); ++n)
                    name = stem + "-" + std::to_string(n) + suffix;
                reserved[name] = it->absolute;
                p.fetch = true;
            }
            if (!NoteStore::StaysInside(companion / name, companion))
                throw std::runtime_error("image name outside the companion folder");
            p.local = NoteStore::CompanionName(title) + "/" + name;
            p.file = companion / name;
        } catch (...) {
            DebugM::Log("TfrmAddNote.DoSave: link to image is empty!");
            m_errors = true;
        }
        plan.push_back(std::move(p));
    }

    // Local pages may bring their pictures from the disk; nothing else may read local files.
    TDownloads downloads;
    downloads.WorkerCount = WorkerCount;
    std::map<TDownloadItem*, Planned*> fetching;
    for (auto& p : plan) {
        if (!p.fetch)
            continue;
        const auto parts = ReportUtils::ParseURL(p.pair->absolute);
        if (strcasecmp(parts.Protocol.c_str(), "file") == 0) {
            if (request.pageIsLocal) {
                const std::string source = ReportUtils::HTTPDecode(parts.Path);
                if (fs::is_regular_file(source, ec)) {
                    makeCompanion();
                    if (fs::copy_file(source, p.file, fs::copy_options::overwrite_existing, ec))
                        continue;
                }
            }
            p.fetch = false; // keeps its address
            p.local.clear();
            continue;
        }
        TDownloadItem& item = downloads.Add();
        item.URL = p.pair->absolute;
        // Each picture goes to its file as it arrives: a page of many large pictures is never held
        // in memory.
        item.FileName = p.file.string();
        item.SaveToFile = true;
        fetching[&item] = &p;
    }
    if (!fetching.empty()) {
        makeCompanion();
        downloads.RunUntilFinished([this] { return m_progress.Cancelled(); });
        for (auto& [item, p] : fetching) {
            if (item->State == TDownloadItem::StateDone && NonEmptyFile(p->file))
                continue;
            p->local.clear();
        }
    }

    int done = 0;
    // An attribute's text is replaced wherever it stands in its tag: followed by a blank, by "/" or by ">".
    AttributeRewriter rewriter(" />");
    for (auto& p : plan) {
        if (p.local.empty() || !NonEmptyFile(p.file)) {
            if (!p.local.empty()) {
                fs::remove(p.file, ec); // an empty file must not be taken for the picture next time
                DebugM::LogMessage("TfrmAddNote.DoSave: link to image is empty!");
            }
            rewriter.Add(p.pair->written, p.pair->absolute);
        } else {
            rewriter.Add(p.pair->written, p.local);
        }
        ++done;
        m_progress.Status(std::to_string(done * 100 / static_cast<int>(plan.size())) + "% completed, please wait...");
        if (done * 10 / static_cast<int>(plan.size()) != (done - 1) * 10 / static_cast<int>(plan.size()))
            m_progress.Step();
    }
    content = rewriter.Apply(std::move(content));
    if (madeCompanion && fs::is_empty(companion, ec))
        fs::remove(companion, ec);
    return content;
}

bool TNoteSaver::WritePage(const NoteSaveRequest& request, const std::string& path, const std::string& page,
                           std::string& error)
{
    for (;;) {
        if (AtomicFile::Write(path, page, &error))
            return true;
        DebugM::LogMessage("TfrmAddNote.DoSave: " + error);
        if (!request.interactive)
            return false;
        const int answer = MessageBox(
            request.owner, "Cannot overwrite file\n" + path + "\nFile is probably used by other applications!", "Error",
            MB_RETRYCANCEL | MB_ICONERROR);
        if (answer != IDRETRY)
            return false;
    }
}

NoteSaveResult TNoteSaver::Save(HtmlDocument& document, const NoteSaveRequest& request)
{
    NoteSaveResult result;
    m_errors = false;
    // A name taken for a new note is given back when the note is not saved after all.
    std::string reserved;
    struct GiveBack {
        std::string& path;
        ~GiveBack()
        {
            struct stat st {};
            if (!path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
                ::unlink(path.c_str());
        }
    } giveBack{reserved};
    try {
        m_progress.Status("Saving (0%)...");
        const NoteStore store(request.folderToStore);
        const std::string folderPath = store.FolderPath(request.folder);
        std::error_code ec;
        if (!fs::create_directories(folderPath, ec) && ec) {
            result.error = "cannot make the folder " + folderPath + ": " + ec.message();
            return result;
        }
        std::string title = request.title;
        if (request.target == NoteSaveRequest::Target::FreeName) {
            // The name is taken by creating the file, so that a process saving a note of the same
            // title at the same moment takes the next one instead of overwriting this one.
            title = NoteStore::NoteName(title);
            for (;;) {
                const std::string free = ReportUtils::FindUnusedFileName(folderPath + title, "html", "-");
                if (free.empty()) {
                    result.error = "no free name for " + folderPath + title + ".html";
                    return result;
                }
                if (const int failure = AtomicFile::CreateNew(free); failure != EEXIST) {
                    if (failure != 0) {
                        result.error = "cannot write " + free + ": " + std::strerror(failure);
                        return result;
                    }
                    reserved = free;
                    title = fs::path(free).stem().string();
                    break;
                }
            }
        }
        result.wasAdded = request.target == NoteSaveRequest::Target::PreviousNote;
        result.title = title;
        result.path = NoteStore::NoteFile(folderPath, title);
        if (title.empty() || !ReportUtils::IsValidFileName(title))
            throw std::runtime_error("the note has no usable title");
        if (!NoteStore::StaysInside(result.path, store.Root()))
            throw std::runtime_error("the note would lie outside the store");

        m_progress.Start(request.saveImages ? 17 : 7);
        m_progress.Status("Saving page...");
        std::string content = document.BodyInnerHtml();
        if (content.empty()) {
            DebugM::LogMessage("TfrmAddNote.DoSave: FHTML is empty, trying IPeristInit");
            content = document.BodyInnerHtml();
            if (content.empty())
                DebugM::LogMessage("TfrmAddNote.DoSave: warning - FHTML is empty");
        }
        // The round trip through UTF-16 costs four copies of a large page: skipped when there is no
        // comment to remove and nothing for the round trip to repair.
        if (content.find("<!--") != std::string::npos || !Utf::IsValidUtf8(content))
            content = Utf::ToUtf8(ReportUtils::RemoveCommentsFromHTML(Utf::ToUtf16(content)));
        m_progress.Step();

        content = AbsoluteLinks(document, std::move(content));
        m_progress.Step();

        if (request.saveImages)
            content = StoreImages(document, request, folderPath, title, std::move(content));
        m_progress.Step();

        if (content.empty()) {
            // Yes writes the note with an empty body; any other answer, and a silent save, writes nothing.
            const bool confirmed =
                request.interactive && MessageBox(request.owner, "Do you really want to save empty note?",
                                                  "Confirm save", MB_YESNOCANCEL | MB_ICONQUESTION) == IDYES;
            if (!confirmed) {
                if (!request.interactive)
                    result.error = "the note would be empty";
                return result;
            }
        }
        if (m_progress.Cancelled())
            return result;

        m_progress.Step();
        const std::string page = NotePage::Build(request.baseUrl, title, request.charset, content);
        if (!WritePage(request, result.path, page, result.error))
            return result;
        m_progress.Step();
        result.success = true;
        reserved.clear();
    } catch (const std::exception& e) {
        DebugM::Log("TfrmAddNote.DoSave");
        result.error = e.what();
        m_errors = true;
    } catch (...) {
        DebugM::Log("TfrmAddNote.DoSave");
        m_errors = true;
    }
    result.errors = m_errors;
    if (m_errors && request.interactive)
        MessageBox(request.owner, "Errors were occured while saving page", "Error", MB_OK | MB_ICONERROR);
    m_progress.Status("Ready");
    return result;
}
