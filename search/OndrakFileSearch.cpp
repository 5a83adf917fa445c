#include "search/OndrakFileSearch.h"

#include "core/NoteStore.h"
#include "platform/FileIo.h"
#include "platform/IBTSyncObject.h"
#include "platform/RegionalFormats.h"
#include "platform/ui/Ui.h"
#include "search/CaseFold.h"
#include "search/FileFormats.h"
#include "search/FileMasks.h"
#include "search/PagePrefilter.h"
#include "search/SearchKeywords.h"

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace {

// A reusable byte buffer with room for extracted text (one and a half times what it is asked to
// hold) and FileFormats::Padding bytes past that, so the block-wise scans may run over the end.
class Buffer {
public:
    char* Reserve(std::size_t size)
    {
        const std::size_t needed = size + size / 2 + FileFormats::Padding;
        if (needed > m_capacity) {
            m_capacity = std::max(needed, m_capacity * 2);
            m_data = std::make_unique_for_overwrite<char[]>(m_capacity);
        }
        return m_data.get();
    }
    // As Reserve, keeping the first `keep` bytes.
    char* Grow(std::size_t size, std::size_t keep)
    {
        if (size + size / 2 + FileFormats::Padding <= m_capacity)
            return m_data.get();
        auto kept = std::move(m_data);
        m_capacity = 0;
        Reserve(size);
        std::memcpy(m_data.get(), kept.get(), keep);
        return m_data.get();
    }
    char* Data() { return m_data.get(); }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_capacity = 0;
};

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// Who the user is, for the read-only attribute: no write permission for the class of users the
// user belongs to for that file.
struct UserIdentity {
    uid_t uid = ::geteuid();
    std::vector<gid_t> groups;
    UserIdentity()
    {
        groups.push_back(::getegid());
        gid_t more[256];
        const int count = ::getgroups(256, more);
        groups.insert(groups.end(), more, more + std::max(count, 0));
    }
    bool IsReadOnly(const struct statx& st) const
    {
        if (st.stx_uid == uid)
            return (st.stx_mode & S_IWUSR) == 0;
        if (std::find(groups.begin(), groups.end(), st.stx_gid) != groups.end())
            return (st.stx_mode & S_IWGRP) == 0;
        return (st.stx_mode & S_IWOTH) == 0;
    }
};

double ToDateTime(const struct statx_timestamp& t)
{
    return RegionalFormats::FromTimeT(static_cast<std::time_t>(t.tv_sec));
}

// A bound without time of day compares by date only.
bool WithinBounds(double value, double from, double to)
{
    if (from != 0) {
        const bool dateOnly = from == std::floor(from);
        if ((dateOnly ? std::floor(value) : value) < from)
            return false;
    }
    if (to != 0) {
        const bool dateOnly = to == std::floor(to);
        if ((dateOnly ? std::floor(value) : value) > to)
            return false;
    }
    return true;
}

std::string Absolute(const std::string& path)
{
    if (path.empty())
        return std::filesystem::current_path().string();
    return std::filesystem::absolute(path).string();
}

bool NameBefore(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i]))
            return static_cast<unsigned char>(lower(a[i])) < static_cast<unsigned char>(lower(b[i]));
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Pages are stripped and searched in slices, so a search whose verdict is known early leaves the
// rest of the page alone: a small first slice (a word that occurs everywhere is often near the top),
// then larger ones.
constexpr std::size_t FirstHtmlSlice = 2048;
constexpr std::size_t MaxHtmlSlice = 65536;

// What a file read before its size is known is expected to hold at most (notes rarely hold more).
constexpr std::size_t UnknownSize = 65536;

// A page is first read this far when its words may well stand near the top: if its text there
// decides, the rest is never read.
constexpr std::size_t FirstPart = 8192;

// A folder's files are tested by several threads when it has at least this many.
constexpr std::size_t ParallelBatch = 4;

static_assert(FileFormats::Padding >= PagePrefilter::Padding &&
              FileFormats::Padding >= SearchKeywords::Matcher::Padding);

} // namespace

namespace {
class HelperPool;
} // namespace

// The file's bytes and its extracted text for the searching thread and each helper, the helper
// threads themselves, and the names of the folders being listed (one arena per depth, so the
// recursion keeps its parents' listings). All of it serves one run after another.
struct TSearchBuffers {
    Buffer file, text;
    std::deque<std::pair<Buffer, Buffer>> helpers;
    std::unique_ptr<HelperPool> pool; // after the helpers' buffers, which its threads use
    struct Entry {
        std::size_t offset, length;
        unsigned char type;
    };
    struct Listing {
        std::string names;
        std::vector<Entry> entries;
    };
    std::deque<Listing> listings; // a deque: growing it keeps the parents' listings in place
};

struct TSearchRun {
    // Working copies of the settings.
    std::vector<std::string> entries;
    bool includeSubfolders = true;
    bool ignoreCase = true;
    bool useFileFormats = true;
    bool unicode = false;
    bool threaded = false;
    std::vector<std::string> excludeMasks;
    std::unique_ptr<SearchKeywords::Pattern> namePattern; // matching with it is thread-safe
    int attributes = 0;
    bool exactAttributes = false;
    double createdFrom = 0, createdTo = 0, modifiedFrom = 0, modifiedTo = 0, accessedFrom = 0, accessedTo = 0;
    std::int64_t minSize = 0, maxSize = 0;
    bool onlyTextDecides = false; // no attribute, size or date filter can fail a regular file
    // The text condition; keywords that hold nothing to look for match nothing.
    bool textCondition = false;
    std::vector<SearchKeywords::Keyword> keywords;
    UserIdentity user;
    unsigned helpers = 0;

    std::uint64_t serial = 0; // tells one run from the next
    TSearchBuffers* buffers = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    const TSearchThread* thread = nullptr;

    // Cancel flag or terminate request; read by every searching thread.
    bool StopRequested() const { return *cancel || (thread != nullptr && thread->Terminated()); }
};

namespace {

// The file test of one thread: its own keyword matcher and buffers.
class FileTester {
public:
    FileTester(const TSearchRun& run, Buffer& file, Buffer& text) : m_run(run), m_file(file), m_text(text)
    {
        if (run.keywords.empty())
            return;
        if (run.unicode)
            m_regexMatcher = std::make_unique<SearchKeywords::RegexMatcher>(run.keywords, run.ignoreCase);
        else
            m_matcher = std::make_unique<SearchKeywords::Matcher>(run.keywords, run.ignoreCase);
        if (m_matcher) {
            m_prefilter = std::make_unique<PagePrefilter>(m_matcher->Sought(), run.ignoreCase);
            // A required word absent fails the page, so does every plain word absent; an excluded
            // word absent only lets the scan end early.
            for (const auto kind :
                 {SearchKeywords::Kind::Required, SearchKeywords::Kind::Plain, SearchKeywords::Kind::Excluded})
                for (std::size_t i = 0; i < run.keywords.size(); ++i)
                    if (run.keywords[i].kind == kind)
                        m_prefilterOrder.push_back(i);
            m_firstPartDecides = std::none_of(run.keywords.begin(), run.keywords.end(),
                                              [](const auto& k) { return k.kind == SearchKeywords::Kind::Excluded; });
        }
    }

    // The file test, in its order; fills rec for an entry that passes.
    bool Test(int dirFd, const std::string& dir, std::string_view name, unsigned char type, TSearchRec& rec)
    {
        if (m_run.StopRequested())
            return false;
        m_path.assign(dir).append(name);
        m_name.assign(name);
        if (m_run.namePattern) {
            if (!m_run.namePattern->Find(m_run.includeSubfolders ? m_path : m_name))
                return false;
        } else {
            for (const auto& mask : m_run.excludeMasks)
                if (FileMasks::MatchesExclusion(m_path, mask))
                    return false;
        }

        // A regular file that its attributes, size and dates cannot fail is read first: only the
        // files found then cost a status call.
        const bool textFirst = m_run.textCondition && m_run.onlyTextDecides && type == DT_REG;
        if (textFirst && !TestText(dirFd, nullptr))
            return false;

        struct statx st;
        if (::statx(dirFd, m_name.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
            return false; // vanished meanwhile
        const bool isDir = S_ISDIR(st.stx_mode);
        int attr = isDir ? saDirectory : S_ISREG(st.stx_mode) ? saArchive : 0;
        if (m_run.user.IsReadOnly(st))
            attr |= saReadOnly;
        if (m_run.exactAttributes ? attr != m_run.attributes : attr != 0 && (attr & m_run.attributes) == 0)
            return false;

        const auto size = static_cast<std::int64_t>(st.stx_size);
        if (!isDir && ((m_run.minSize > 0 && size < m_run.minSize) || (m_run.maxSize > 0 && size > m_run.maxSize)))
            return false;

        const double created = ToDateTime((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_mtime);
        const double accessed = ToDateTime(st.stx_atime);
        const double modified = ToDateTime(st.stx_mtime);
        if (!WithinBounds(created, m_run.createdFrom, m_run.createdTo) ||
            !WithinBounds(accessed, m_run.accessedFrom, m_run.accessedTo) ||
            !WithinBounds(modified, m_run.modifiedFrom, m_run.modifiedTo))
            return false;

        if (!isDir && m_run.textCondition && !textFirst && !TestText(dirFd, &st))
            return false;

        rec.Name = m_name;
        rec.Size = size;
        rec.Attr = attr;
        rec.CreationTime = created;
        rec.LastAccessTime = accessed;
        rec.LastWriteTime = modified;
        return true;
    }

private:
    // The content search: a file that cannot be read, or yields no text, fails. st is the file's
    // status when it was taken before.
    bool TestText(int dirFd, const struct statx* st)
    {
        if ((st != nullptr && !S_ISREG(st->stx_mode)) || (!m_matcher && !m_regexMatcher))
            return false;
        using FileFormats::Format;
        // Without file formats every file is searched as its bytes; with them, only the formats
        // that have an extraction yield text.
        const Format format = m_run.useFileFormats ? FileFormats::FormatOf(m_name) : Format::Unknown;
        if (m_run.useFileFormats && format != Format::Html && format != Format::Sound)
            return false;
        FileIo::FileHandle file(::openat(dirFd, m_name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (file.Get() < 0)
            return false;

        const bool fold = m_run.ignoreCase && !m_run.unicode;
        if (format == Format::Sound) {
            struct stat fileStat;
            if (::fstat(file.Get(), &fileStat) != 0 || !S_ISREG(fileStat.st_mode) ||
                fileStat.st_size < static_cast<off_t>(FileFormats::Id3TagSize))
                return false;
            char tag[FileFormats::Id3TagSize];
            if (::pread(file.Get(), tag, sizeof tag, fileStat.st_size - static_cast<off_t>(sizeof tag)) !=
                static_cast<ssize_t>(sizeof tag))
                return false;
            m_id3 = FileFormats::Id3Text(std::string_view(tag, sizeof tag));
            return Search(m_id3, fold);
        }
        const std::size_t expected = st != nullptr ? static_cast<std::size_t>(st->stx_size) : UnknownSize;
        const bool firstPart =
            format == Format::Html && m_firstPartDecides && m_firstPart.Worth() && expected > FirstPart;
        std::size_t size = 0, capacity = firstPart ? FirstPart : expected + 1;
        bool ended = false;
        if (!ReadOn(file.Get(), capacity, size, ended))
            return false;
        if (firstPart && !ended) {
            bool verdict = false;
            const bool decided = FirstPartDecides(std::string_view(m_file.Data(), size), fold, verdict);
            m_firstPart.Record(decided);
            if (decided)
                return verdict;
            capacity = std::max(expected + 1, capacity * 2);
        }
        for (; !ended; capacity *= 2) {
            if (!ReadOn(file.Get(), capacity, size, ended))
                return false;
        }
        const std::string_view bytes(m_file.Data(), size);
        if (format != Format::Html)
            return Search(bytes, fold);

        FileFormats::HtmlStripper page(bytes, fold, m_text.Reserve(size));
        if (m_regexMatcher) {
            page.Next(size);
            const std::string_view text = page.Text();
            return !text.empty() && m_regexMatcher->Matches(UnicodeText(text));
        }
        // Most pages fail on words their bytes cannot hold, and are not stripped at all.
        m_matcher->Begin();
        if (!Prefilter(bytes))
            return false;
        // Slice by slice, until the verdict is known and the text is not empty.
        std::string_view text;
        for (std::size_t slice = FirstHtmlSlice; page.Next(slice); slice = std::min(slice * 2, MaxHtmlSlice)) {
            text = page.Text();
            if (m_matcher->Feed(text.data(), text.size()) && !text.empty())
                break;
        }
        return !text.empty() && m_matcher->Verdict();
    }

    // Tells the matcher which words the page cannot hold, the words that decide most often first;
    // false when that fails the page.
    bool Prefilter(std::string_view page)
    {
        bool plainPossible = false;
        for (const std::size_t i : m_prefilterOrder) {
            const auto kind = m_run.keywords[i].kind;
            if (kind == SearchKeywords::Kind::Plain && plainPossible)
                continue; // one plain word that may be there keeps the page in question
            if (m_prefilter->MayHold(page, i)) {
                plainPossible = plainPossible || kind == SearchKeywords::Kind::Plain;
                continue;
            }
            m_matcher->Absent(i);
            if (m_matcher->Decided())
                return m_matcher->Verdict();
        }
        return true;
    }

    // A text as it is, case-folded when asked.
    bool Search(std::string_view text, bool fold)
    {
        if (text.empty())
            return false;
        if (m_regexMatcher)
            return m_regexMatcher->Matches(UnicodeText(text));
        if (fold) {
            char* out = m_text.Reserve(text.size());
            text = std::string_view(out, FileFormats::FoldText(text, out));
        } else if (text.data() != m_file.Data()) {
            // The scan reads past the end: the text goes where there is room for that.
            char* out = m_text.Reserve(text.size());
            std::memcpy(out, text.data(), text.size());
            text = std::string_view(out, text.size());
        }
        return m_matcher->Matches(text.data(), text.size());
    }

    // Reads on after the `size` bytes read so far until the file ends (ended) or `capacity` bytes
    // are there; one call when the file is not larger.
    bool ReadOn(int fd, std::size_t capacity, std::size_t& size, bool& ended)
    {
        char* data = m_file.Grow(capacity, size);
        while (size < capacity) {
            const ssize_t got = FileIo::ReadSome(fd, data + size, capacity - size);
            if (got < 0)
                return false;
            size += static_cast<std::size_t>(got);
            if (got == 0 || size < capacity) {
                ended = true; // a short read of a regular file is its end
                return true;
            }
        }
        ended = false;
        return true;
    }

    // Whether the first part of a page decides its verdict: every required word and some plain word
    // stand in its bytes as they are, and its text finds them. The part's text is only taken as far
    // as it cannot change with the bytes after the part (an entity or a letter cut by the border).
    bool FirstPartDecides(std::string_view part, bool fold, bool& verdict)
    {
        bool plainWanted = false, plainThere = false;
        for (std::size_t i = 0; i < m_run.keywords.size(); ++i) {
            const bool there = m_prefilter->StandsAsIs(part, i);
            if (m_run.keywords[i].kind == SearchKeywords::Kind::Required && !there)
                return false;
            if (m_run.keywords[i].kind == SearchKeywords::Kind::Plain) {
                plainWanted = true;
                plainThere = plainThere || there;
            }
        }
        if (plainWanted && !plainThere)
            return false;
        constexpr std::size_t margin = 4; // the longest UTF-8 sequence
        FileFormats::HtmlStripper page(part, fold, m_text.Reserve(part.size()));
        m_matcher->Begin();
        std::size_t left = part.size() - margin;
        for (std::size_t slice = FirstHtmlSlice; left > 0; slice = std::min(slice * 2, MaxHtmlSlice)) {
            const std::size_t step = std::min(slice, left);
            page.Next(step);
            left -= step;
            const std::string_view text = page.Text();
            if (m_matcher->Feed(text.data(), text.size()) && !text.empty()) {
                verdict = m_matcher->Verdict();
                return true;
            }
        }
        return false;
    }

    // Whether reading first parts pays in this run: it stops once most of them did not decide.
    struct FirstPartRecord {
        unsigned tries = 0, decided = 0;
        bool Worth() const { return tries < 16 || decided * 2 >= tries; }
        void Record(bool wasDecided)
        {
            ++tries;
            decided += wasDecided ? 1 : 0;
        }
    };

    // The text as the regular expressions see it: line ends and tabs blank, trimmed, valid UTF-8.
    std::string_view UnicodeText(std::string_view text)
    {
        m_unicode.assign(text);
        for (auto& c : m_unicode)
            if (c == '\r' || c == '\n' || c == '\t')
                c = ' ';
        const std::size_t b = m_unicode.find_first_not_of(' ');
        if (b == std::string::npos)
            return {};
        m_unicode.erase(m_unicode.find_last_not_of(' ') + 1);
        m_unicode.erase(0, b);
        if (!g_utf8_validate(m_unicode.data(), static_cast<gssize>(m_unicode.size()), nullptr)) {
            gchar* valid = g_utf8_make_valid(m_unicode.data(), static_cast<gssize>(m_unicode.size()));
            m_unicode = valid;
            g_free(valid);
        }
        return m_unicode;
    }

    const TSearchRun& m_run;
    Buffer& m_file;
    Buffer& m_text;
    std::unique_ptr<SearchKeywords::Matcher> m_matcher;
    std::unique_ptr<SearchKeywords::RegexMatcher> m_regexMatcher;
    std::unique_ptr<PagePrefilter> m_prefilter;
    std::vector<std::size_t> m_prefilterOrder;
    bool m_firstPartDecides = false; // without excluded words a part of the text can pass a page
    FirstPartRecord m_firstPart;
    std::string m_path, m_name, m_id3, m_unicode;
};

// The entries of one folder that passed the name mask, tested by whichever thread claims them first
// and reported in listing order by the searching thread.
struct FolderBatch {
    const TSearchRun* run = nullptr;
    int dirFd = -1;
    const std::string* dir = nullptr;
    std::vector<std::string_view> names;
    std::vector<unsigned char> types; // as the listing gives them (DT_REG, DT_DIR, DT_UNKNOWN...)
    std::vector<TSearchRec> recs;
    std::vector<char> passed;
    std::unique_ptr<std::atomic<bool>[]> done;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};

    void Reset(const TSearchRun& searchRun, int fd, const std::string& folder)
    {
        run = &searchRun;
        dirFd = fd;
        dir = &folder;
        recs.assign(names.size(), TSearchRec());
        passed.assign(names.size(), 0);
        done = std::make_unique<std::atomic<bool>[]>(names.size());
        next = 0;
        failed = false;
    }

    // Claims and tests the next entry; false when none is left (or the run ends).
    bool TestNext(FileTester& tester, const TSearchRun& run)
    {
        if (failed || run.StopRequested())
            return false;
        const std::size_t i = next.fetch_add(1);
        if (i >= names.size())
            return false;
        try {
            passed[i] = tester.Test(dirFd, *dir, names[i], types[i], recs[i]);
        } catch (...) {
            failed = true;
        }
        done[i].store(true, std::memory_order_release);
        done[i].notify_all();
        return true;
    }
};

// Threads that test files of a folder beside the searching thread; they wait between folders and
// between runs.
class HelperPool {
public:
    HelperPool(unsigned count, TSearchBuffers& buffers)
    {
        while (buffers.helpers.size() < count)
            buffers.helpers.emplace_back();
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this, &b = buffers.helpers[i]] { Loop(b.first, b.second); });
    }

    std::size_t Size() const { return m_threads.size(); }

    ~HelperPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_threads.clear(); // joins
    }

    HelperPool(const HelperPool&) = delete;
    HelperPool& operator=(const HelperPool&) = delete;

    void Publish(FolderBatch& batch)
    {
        {
            std::lock_guard lock(m_mutex);
            m_batch = &batch;
            ++m_generation;
        }
        m_wake.notify_all();
    }

    // Once this returns no helper works on the batch any more.
    void Retire()
    {
        std::unique_lock lock(m_mutex);
        m_batch = nullptr;
        m_idle.wait(lock, [&] { return m_busy == 0; });
    }

private:
    void Loop(Buffer& file, Buffer& text)
    {
        std::unique_ptr<FileTester> tester; // for one run at a time
        std::uint64_t testerRun = 0;
        std::uint64_t seen = 0;
        for (;;) {
            FolderBatch* batch;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || (m_batch != nullptr && m_generation != seen); });
                if (m_quit)
                    return;
                seen = m_generation;
                batch = m_batch;
                ++m_busy;
            }
            try {
                if (!tester || testerRun != batch->run->serial) {
                    tester.reset();
                    tester = std::make_unique<FileTester>(*batch->run, file, text);
                    testerRun = batch->run->serial;
                }
                while (batch->TestNext(*tester, *batch->run)) {
                }
            } catch (...) {
                batch->failed = true;
            }
            {
                std::lock_guard lock(m_mutex);
                --m_busy;
            }
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    FolderBatch* m_batch = nullptr;
    std::uint64_t m_generation = 0;
    unsigned m_busy = 0;
    bool m_quit = false;
    std::vector<std::jthread> m_threads; // last: they use the members above
};

using FolderReport = std::function<void(const std::string& folder, bool& skip)>;
using FileReport = std::function<void(const std::string& folder, const TSearchRec& entry)>;

// The search loop over the working list: the folders depth first, each folder's entries in order.
class Walker {
public:
    Walker(TSearchRun& run, FolderReport folder, FileReport file)
        : m_run(run), m_buffers(*run.buffers), m_tester(run, m_buffers.file, m_buffers.text),
          m_reportFolder(std::move(folder)), m_reportFile(std::move(file))
    {
    }

    // One working entry: a folder path followed by a name mask.
    void SearchEntry(const std::string& entry)
    {
        const std::size_t slash = entry.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
        std::string mask = entry.substr(slash == std::string::npos ? 0 : slash + 1);
        if (mask.empty())
            mask = "*.*";
        SearchFolder(NoteStore::WithTrailingSlash(Absolute(folder)), mask, 0);
    }

private:
    void SearchFolder(const std::string& dir, const std::string& mask, std::size_t depth)
    {
        if (m_run.StopRequested())
            return;
        const std::string folder = dir.size() > 1 ? dir.substr(0, dir.size() - 1) : dir;
        bool skip = false;
        m_reportFolder(folder, skip);
        if (skip || m_run.StopRequested())
            return;

        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return; // gone or not readable: nothing to search here
        std::unique_ptr<DIR, DirCloser> handle(::fdopendir(fd));
        if (!handle) {
            ::close(fd);
            return;
        }
        if (m_buffers.listings.size() <= depth)
            m_buffers.listings.resize(depth + 1);
        auto& listing = m_buffers.listings[depth];
        listing.names.clear();
        listing.entries.clear();
        while (const dirent* e = ::readdir(handle.get())) {
            if (m_run.StopRequested())
                return;
            if (e->d_name[0] == '.')
                continue; // hidden, and "." and ".."
            const std::size_t length = std::strlen(e->d_name);
            listing.entries.push_back({listing.names.size(), length, e->d_type});
            listing.names.append(e->d_name, length);
        }
        const auto nameOf = [&](const TSearchBuffers::Entry& entry) {
            return std::string_view(listing.names).substr(entry.offset, entry.length);
        };
        // Name order as the store's own listings give it: without regard to case first.
        std::sort(listing.entries.begin(), listing.entries.end(),
                  [&](const auto& a, const auto& b) { return NameBefore(nameOf(a), nameOf(b)); });

        FolderBatch batch;
        for (const auto& entry : listing.entries)
            if (FileMasks::MatchesListing(nameOf(entry), mask)) {
                batch.names.push_back(nameOf(entry));
                batch.types.push_back(entry.type);
            }
        TestAndReport(batch, ::dirfd(handle.get()), dir, folder);

        if (!m_run.includeSubfolders)
            return;
        for (const auto& entry : listing.entries) {
            if (m_run.StopRequested())
                return;
            const std::string_view name = nameOf(entry);
            // Symbolic links to folders are not followed, so a link cannot lead the walk in circles.
            bool isDir = entry.type == DT_DIR;
            if (entry.type == DT_UNKNOWN) {
                struct stat st;
                isDir = ::fstatat(::dirfd(handle.get()), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(st.st_mode);
            }
            if (isDir)
                SearchFolder(dir + std::string(name) + '/', mask, depth + 1);
        }
    }

    // Tests the batch's entries, with the helpers when it is large enough, and reports those that
    // pass in their order as soon as all before them are decided.
    void TestAndReport(FolderBatch& batch, int dirFd, const std::string& dir, const std::string& folder)
    {
        batch.Reset(m_run, dirFd, dir);
        const bool parallel = m_run.helpers > 0 && batch.names.size() >= ParallelBatch;
        if (parallel) {
            if (!m_buffers.pool || m_buffers.pool->Size() != m_run.helpers)
                m_buffers.pool = std::make_unique<HelperPool>(m_run.helpers, m_buffers);
            m_buffers.pool->Publish(batch);
        }
        struct RetireOnExit {
            HelperPool* pool;
            ~RetireOnExit()
            {
                if (pool)
                    pool->Retire();
            }
        } retire{parallel ? m_buffers.pool.get() : nullptr};

        try {
            for (std::size_t i = 0; i < batch.names.size() && !batch.failed && !m_run.StopRequested();) {
                if (!batch.done[i].load(std::memory_order_acquire)) {
                    if (!batch.TestNext(m_tester, m_run))
                        batch.done[i].wait(false); // a helper is testing it
                    continue;
                }
                if (batch.passed[i])
                    m_reportFile(folder, batch.recs[i]);
                ++i;
            }
        } catch (...) {
            batch.failed = true; // the helpers stop before the batch goes
            throw;
        }
        if (batch.failed)
            throw std::runtime_error("file test failed");
    }

    TSearchRun& m_run;
    TSearchBuffers& m_buffers;
    FileTester m_tester;
    FolderReport m_reportFolder;
    FileReport m_reportFile;
};

} // namespace

void TOndrakFileSearch::Execute(TSearchRun& run, const TSearchThread* thread)
{
    run.thread = thread;
    try {
        Walker walker(
            run,
            [&](const std::string& folder, bool& skip) {
                Report(run, [&] {
                    if (OnFolder)
                        OnFolder(*this, folder, skip);
                });
            },
            [&](const std::string& folder, const TSearchRec& entry) {
                Report(run, [&] {
                    if (OnFileFound)
                        OnFileFound(*this, folder, entry);
                });
            });
        for (const auto& entry : run.entries) {
            if (run.StopRequested())
                break;
            walker.SearchEntry(entry);
        }
    } catch (...) {
        // A failure anywhere (a handler's included) ends the run.
        m_cancel = true;
    }
}

TOndrakFileSearch::TOndrakFileSearch()
    : m_sync(std::make_unique<TIBTSyncObject>()), m_buffers(std::make_unique<TSearchBuffers>())
{
}

TOndrakFileSearch::~TOndrakFileSearch()
{
    m_dying = true;
    m_cancel = true;
    if (m_thread) {
        m_thread->Terminate();
        // The worker may be waiting for an event on this thread: let it through (the handlers are
        // no longer called) until the thread is done.
        while (!m_thread->Finished()) {
            if (m_sync->ProcessPending() == 0)
                g_usleep(500);
        }
        m_thread.reset();
    }
}

std::unique_ptr<TSearchRun> TOndrakFileSearch::PrepareRun()
{
    static std::atomic<std::uint64_t> runs{0};
    auto run = std::make_unique<TSearchRun>();
    run->serial = ++runs;
    if (SearchPaths.empty()) {
        std::string mask = FileMask.empty() ? "*.*" : FileMask;
        if (mask.find('.') == std::string::npos)
            mask += ".*";
        std::size_t pos = 0;
        for (;;) {
            const std::size_t semi = Folders.find(';', pos);
            const std::string part = Folders.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
            std::string entry = NoteStore::WithTrailingSlash(Absolute(part)) + mask;
            const bool present = std::any_of(run->entries.begin(), run->entries.end(),
                                             [&](const std::string& e) { return CaseFold::EqualIgnoreCase(e, entry); });
            if (!present)
                run->entries.push_back(std::move(entry));
            if (semi == std::string::npos)
                break;
            pos = semi + 1;
        }
    } else {
        run->entries = SearchPaths;
    }
    run->includeSubfolders = IncludeSubfolders;
    run->ignoreCase = IgnoreCase;
    run->useFileFormats = UseFileFormats;
    run->unicode = UnicodeSearch;
    run->threaded = Threaded;
    run->buffers = m_buffers.get();
    run->cancel = &m_cancel;
    run->excludeMasks = ExcludeMasks;
    if (!NamePattern.empty())
        run->namePattern = std::make_unique<SearchKeywords::Pattern>(NamePattern, IgnoreCase);
    run->attributes = Attributes;
    run->exactAttributes = ExactAttributes;
    run->createdFrom = CreatedFrom, run->createdTo = CreatedTo;
    run->modifiedFrom = ModifiedFrom, run->modifiedTo = ModifiedTo;
    run->accessedFrom = AccessedFrom, run->accessedTo = AccessedTo;
    run->minSize = MinSize, run->maxSize = MaxSize;
    run->onlyTextDecides = !ExactAttributes && (Attributes & saArchive) != 0 && MinSize <= 0 && MaxSize <= 0 &&
                           CreatedFrom == 0 && CreatedTo == 0 && ModifiedFrom == 0 && ModifiedTo == 0 &&
                           AccessedFrom == 0 && AccessedTo == 0;
    if (!ContainingText.empty()) {
        run->textCondition = true;
        run->keywords = SearchKeywords::Parse(ContainingText, SearchLogic);
        // Expressions are checked here, so a run with an invalid one does not start.
        if (UnicodeSearch)
            SearchKeywords::RegexMatcher check(run->keywords, IgnoreCase);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    run->helpers = cores > 1 ? std::min(cores - 1, 3u) : 0;
    return run;
}

void TOndrakFileSearch::Start()
{
    if (m_busy)
        return;
    m_busy = true;
    m_thread.reset();
    std::unique_ptr<TSearchRun> run;
    try {
        run = PrepareRun();
    } catch (...) {
        // Nothing to run (an invalid pattern): the run ends at once.
        Finish();
        return;
    }
    m_cancel = false;
    if (Threaded) {
        m_thread = std::make_unique<TSearchThread>(*this, std::move(run));
    } else {
        Execute(*run, nullptr);
        run.reset();
        Finish();
    }
}

void TOndrakFileSearch::Stop()
{
    m_cancel = true;
    if (!m_thread)
        return;
    m_thread->Terminate();
    // Inside an event the worker waits for this very call to return: it cannot finish before.
    if (m_sync->InCall())
        return;
    while (m_busy) {
        m_sync->ProcessPending();
        Ui::ProcessMessages(m_busy ? 1 : 0);
    }
    while (!m_thread->Finished())
        g_usleep(100);
    m_thread.reset();
}

void TOndrakFileSearch::Finish()
{
    m_busy = false;
    if (!m_dying && OnFinish)
        OnFinish(*this);
}

void TOndrakFileSearch::Report(const TSearchRun& run, const std::function<void()>& call)
{
    if (run.threaded) {
        m_sync->Synchronize([&] {
            if (!m_dying)
                call();
        });
    } else {
        call();
    }
}

TSearchThread::TSearchThread(TOndrakFileSearch& owner, std::unique_ptr<TSearchRun> run)
    : m_owner(owner), m_run(std::move(run)), m_thread([this] { Execute(); })
{
}

TSearchThread::~TSearchThread()
{
    Terminate();
    if (m_thread.joinable())
        m_thread.join();
}

void TSearchThread::Execute()
{
    m_owner.Execute(*m_run, this);
    try {
        m_owner.m_sync->Synchronize([this] { m_owner.Finish(); });
    } catch (...) {
        // The owner is going away; it no longer waits for the finish step.
    }
    m_finished = true;
}
