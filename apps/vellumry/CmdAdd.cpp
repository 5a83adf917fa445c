#include "apps/vellumry/CmdAdd.h"
#include "apps/vellumry/Command.h"
#include "capture/download/Downloads.h"
#ifndef VELLUMRY_DROPPED_COMPANION
#include "capture/dropdata/DropData.h"
#endif
#ifdef VELLUMRY_ADD_CLIPBOARD
#include "capture/droptarget/QuinotesDropTarget.h"
#include "platform/ui/Ui.h"
#endif
#include "capture/note/NoteCapture.h"
#include "capture/note/NoteSession.h"
#include "capture/note/ResourcePrefetch.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtils.h"
#include "platform/Utf.h"
#include "platform/htmldoc/HtmlCharset.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <iostream>
#include <iterator>
#include <malloc.h>
#include <memory>
#include <sstream>
#include <system_error>
#include <thread>
#include <variant>

namespace fs = std::filesystem;

namespace {
using AddCommand::Usage;

struct Page {
    std::string bytes;
    std::string address;
    std::string charset; // from the HTTP header; the page's META decides otherwise
    bool text = false;   // plain text rather than HTML
};

std::string CharsetOfContentType(const std::string& contentType)
{
    const auto p = contentType.find("charset=");
    if (p == std::string::npos)
        return {};
    std::string charset = contentType.substr(p + 8);
    charset = charset.substr(0, charset.find_first_of("; \t"));
    if (charset.size() >= 2 && charset.front() == '"')
        charset = charset.substr(1, charset.size() - 2);
    return charset;
}

// Pictures, archives and programs are not notes. Text of any ASCII-compatible charset has no NUL
// and few control characters; UTF-16 and UTF-32 text is known by its byte-order mark.
bool LooksBinary(std::string_view bytes)
{
    for (std::string_view bom :
         {std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF"), std::string_view("\0\0\xFE\xFF", 4)})
        if (bytes.substr(0, bom.size()) == bom)
            return false;
    if (bytes.substr(0, 5) == "%PDF-")
        return true;
    const std::string_view head = bytes.substr(0, 64 * 1024);
    std::size_t controls = 0;
    for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0)
            return true;
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\v' && u != '\f' && u != '\r' && u != 0x1B) || u == 0x7F)
            ++controls;
    }
    return controls * 100 > head.size();
}

// Why bytes read from where cannot become a note, or "".
std::string Unusable(std::string_view bytes, const std::string& where)
{
    if (bytes.empty())
        return where + " is empty";
    if (LooksBinary(bytes))
        return where + " is not a text, HTML, e-mail or rich-text file";
    return {};
}

// A page being fetched. Its run needs nothing from the main thread until it ends, so the command
// reads the settings meanwhile.
class PageFetch {
public:
    explicit PageFetch(std::string url) : m_url(std::move(url))
    {
        m_downloads.WorkerCount = 1; // one page: the threads of a picture run would only be started and stopped
        m_item = &m_downloads.Add([this](TDownloadItem& item) { item.URL = m_url; });
        m_downloads.StartWatched();
    }
    const std::string& Url() const { return m_url; }

    // Waits for the page.
    std::optional<Page> Take(std::string& error)
    {
        m_downloads.WaitForEnd();
        if (m_item->State != TDownloadItem::StateDone) {
            error = m_url + ": " + m_item->ErrorText;
            return std::nullopt;
        }
        if (error = Unusable(m_item->Data, m_url); !error.empty())
            return std::nullopt;
        Page page{std::move(m_item->Data), m_url, CharsetOfContentType(m_item->ContentType), false};
        page.text = m_item->ContentType.rfind("text/plain", 0) == 0;
        return page;
    }

private:
    std::string m_url;
    TDownloads m_downloads;
    TDownloadItem* m_item = nullptr;
};

// The page of "add URL", set off before the settings are read.
std::unique_ptr<PageFetch> g_earlyFetch;

bool ReadFile(const std::string& source, std::string& bytes, std::string& error)
{
    std::ifstream in(source, std::ios::binary);
    if (!in || fs::is_directory(source)) {
        error = "cannot read " + source;
        return false;
    }
    std::ostringstream read;
    read << in.rdbuf();
    bytes = std::move(read).str();
    error = Unusable(bytes, source);
    return error.empty();
}

std::optional<Page> Read(const std::string& source, std::unique_ptr<PageFetch> early, std::string& error)
{
    if (UriReference::IsWebAddress(source)) {
        if (!early || early->Url() != source)
            early = std::make_unique<PageFetch>(source);
        return early->Take(error);
    }
    Page page;
    if (source == "-") {
        page.bytes.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (error = Unusable(page.bytes, "the standard input"); !error.empty())
            return std::nullopt;
        page.text = page.bytes.find('<') == std::string::npos;
        return page;
    }
    if (!ReadFile(source, page.bytes, error))
        return std::nullopt;
    page.address = "file://" + fs::absolute(source).lexically_normal().string();
    const std::string ext = fs::path(source).extension().string();
    page.text = strcasecmp(ext.c_str(), ".txt") == 0 || strcasecmp(ext.c_str(), ".text") == 0;
    return page;
}

// Plain text as the body of a page: escaped, its line breaks kept.
std::string TextAsHtml(const std::string& text)
{
    std::string html;
    for (const char c : HtmlText::Escape(text)) {
        if (c == '\n')
            html += "<BR>\r\n";
        else if (c != '\r')
            html += c;
    }
    return html;
}

// What a capture takes from its page.
struct ParsedPage {
    std::string body; // without scripts
    std::string title;
    std::string charset;
    std::string styles; // the head's style elements
};

std::optional<ParsedPage> ReadPage(std::string bytes, const std::string& address, const std::string& charset,
                                   bool styles)
{
    const auto document = OfflineDocument::FromString(std::move(bytes), address, charset);
    if (!document)
        return std::nullopt;
    return ParsedPage{document->BodyInnerHtmlWithoutScripts(), document->Title(), document->Charset(),
                      styles ? document->HeadStyles() : std::string()};
}

// ReadPage on a thread of its own, while this thread iterates its main context (downloads under way hand
// their events to it).
std::optional<ParsedPage> ReadPageBeside(std::string bytes, const std::string& address, const std::string& charset,
                                         bool styles)
{
    std::optional<ParsedPage> parsed;
    std::atomic<bool> done = false;
    std::thread parser;
    try {
        parser = std::thread([&] {
            try {
                parsed = ReadPage(std::move(bytes), address, charset, styles);
            } catch (...) {
                parsed.reset(); // out of memory: the page cannot be read
            }
            done = true;
            g_main_context_wakeup(nullptr);
        });
    } catch (const std::system_error&) {
        return ReadPage(std::move(bytes), address, charset, styles); // no thread: parsed here
    }
    while (!done)
        g_main_context_iteration(nullptr, TRUE);
    parser.join();
    return parsed;
}

// Saves through the silent path, stores what a capture stores and prints the note's path.
int SaveAndReport(NoteRequest& values, TOptions& options, const std::string& pageStyles = {},
                  ResourcePrefetch* prefetch = nullptr)
{
    std::string error;
    SaveNoteSilently(values, &error, pageStyles, options.KeepPageStyles, prefetch);
    const bool infoWritten = NoteCapture::StoreResults(values, options, true);
    if (!values.Success)
        return Command::Fail("add: the note could not be saved: " +
                             (error.empty() ? std::string("see DEBUG.LOG with debug mode on") : error));
    const NoteStore store(options.FolderToStore);
    const std::string path = store.NotePath(values.Folder, values.Title);
    const std::string note = std::filesystem::path(path).lexically_relative(store.Root()).string();
    if (!infoWritten)
        return Command::Fail("add: " + path + " was saved without its info block (see DEBUG.LOG with debug mode on)");
    // Appending by the auto-append rule is easily taken for a lost capture: say which it was.
    if (values.WasAdded)
        std::cerr << "vellumry: add: appended to the existing note " << note << " (auto-append mode "
                  << values.AutoAppendNoteMode << "; --mode 0 makes a new note)\n";
    else
        std::cerr << "vellumry: add: made a new note " << note << "\n";
    std::cout << path << "\n";
    return Command::Ok;
}

#ifndef VELLUMRY_DROPPED_COMPANION
// Dropped or pasted content (kind 80): the drop target's HTML with its address and, for an e-mail
// message, its subject as the title.
int AddDropped(NoteRequest& values, TOptions& options, const std::optional<std::string>& file,
               const std::optional<std::string>& title, const std::optional<std::string>& url,
               const std::optional<std::string>& refTitle, const std::optional<std::string>& charset)
{
    std::unique_ptr<TDropData> dropped;
    if (file) {
        {
            std::string bytes, error;
            if (!ReadFile(*file, bytes, error))
                return Command::Fail("add: " + error);
        } // the drop reads the file again: its bytes are not held twice
        dropped = std::make_unique<TDropData>();
        if (!dropped->GetDataFromFile(*file))
            return Command::Fail("add: nothing usable in " + *file);
    } else {
#ifdef VELLUMRY_ADD_CLIPBOARD
        auto clipboard = std::make_unique<TQuinotesDropTarget>();
        if (!Ui::InitGtk())
            return Command::Fail("add: --clipboard needs a display");
        if (!clipboard->ClipboardGetData())
            return Command::Fail("add: nothing usable on the clipboard");
        dropped = std::move(clipboard);
#else
        return Command::Fail("add: this program cannot read the clipboard");
#endif
    }
    TDropData& drop = *dropped;
    values.HTML = drop.TakeHTML();
    values.BaseURL = url ? Utf::ToValidUtf8(*url) : Utf::ToUtf8(drop.URL());
    // Rich text names the local folder holding its pictures as its address; as a file: address the
    // pictures resolve and are copied into the note's companion folder.
    if (!url && !values.BaseURL.empty() && values.BaseURL.front() == '/')
        values.BaseURL = "file://" + values.BaseURL;
    values.Title = title ? Utf::ToValidUtf8(*title) : Utf::ToUtf8(drop.Title());
    values.RefTitle = refTitle ? Utf::ToValidUtf8(*refTitle) : Utf::ToUtf8(drop.Title());
    values.CharSet = Utf::ToValidUtf8(charset.value_or(""));
    values.ShowMode = 0;
    dropped.reset(); // its source and converted copy are not held through the save
    return SaveAndReport(values, options);
}
#endif

// What the command line asks for, before any setting is read.
struct Arguments {
    std::optional<std::string> title, url, refTitle, charset, folder;
    std::optional<int> mode;
    bool noImages = false;
    std::string source, comments;
    std::optional<std::string> dropped; // a file taken as if dropped: e-mail, rich text, HTML or text
    bool clipboard = false;
    bool sourceGiven = false;
};

// The arguments, or the message that says what is wrong with them.
std::variant<Arguments, std::string> Parse(const std::vector<std::string>& args)
{
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        std::optional<std::string> v;
        if (arg == "--no-images") {
            parsed.noImages = true;
        } else if (arg == "--clipboard" && !parsed.sourceGiven) {
            parsed.clipboard = parsed.sourceGiven = true;
        } else if (arg == "--from" && !parsed.sourceGiven) {
            if (!(v = value()))
                return "add: --from needs a file (usage: vellumry " + std::string(Usage) + ")";
            parsed.dropped = *v;
            parsed.sourceGiven = true;
        } else if (arg == "--folder" || arg == "--title" || arg == "--url" || arg == "--ref-title" ||
                   arg == "--comments" || arg == "--charset" || arg == "--mode") {
            if (!(v = value()))
                return "add: " + arg + " needs a value (usage: vellumry " + Usage + ")";
            if (arg == "--folder")
                parsed.folder = *v;
            else if (arg == "--title")
                parsed.title = *v;
            else if (arg == "--url")
                parsed.url = *v;
            else if (arg == "--ref-title")
                parsed.refTitle = *v;
            else if (arg == "--comments")
                parsed.comments = *v;
            else if (arg == "--charset")
                parsed.charset = *v;
            else if (*v == "0" || *v == "1" || *v == "2" || *v == "3")
                parsed.mode = std::stoi(*v);
            else
                return std::string("add: --mode takes 0, 1, 2 or 3");
        } else if (!parsed.sourceGiven && (arg == "-" || arg.rfind("--", 0) != 0)) {
            parsed.source = arg;
            parsed.sourceGiven = true;
        } else {
            return "add: unexpected argument \"" + arg + "\" (usage: vellumry " + Usage + ")";
        }
    }
    if (!parsed.sourceGiven)
        return std::string("add: nothing to add (usage: vellumry ") + Usage + ")";
    return parsed;
}

// Before the settings are read: the download threads get the program's heap, and the page of
// "add URL" is set off, so that it travels while the settings are read.
void Prepare(const std::vector<std::string>& args)
{
    // A heap of its own for each thread would be fresh pages, each a fault to touch, for the few
    // allocations a worker makes.
    mallopt(M_ARENA_MAX, 1);
    const auto parsed = Parse(args);
    const Arguments* arguments = std::get_if<Arguments>(&parsed);
    if (!arguments || arguments->dropped || arguments->clipboard || !UriReference::IsWebAddress(arguments->source))
        return;
    try {
        g_earlyFetch = std::make_unique<PageFetch>(arguments->source);
    } catch (const std::exception&) {
        // No thread now: the page is fetched when it is needed.
    }
}

int Add(const std::vector<std::string>& args)
{
    // Stopped and freed by the end of the command, whatever it comes to.
    std::unique_ptr<PageFetch> early = std::move(g_earlyFetch);
    auto parsed = Parse(args);
    if (const std::string* error = std::get_if<std::string>(&parsed))
        return Command::Fail(*error);
    Arguments& arguments = std::get<Arguments>(parsed);
    TOptions& options = Options(); // read on first use
    // Capturing with settings that could not be read would save into the wrong place and store the
    // defaults over the user's values.
    if (!options.Loaded())
        return Command::Fail("add: " + Command::UnreadSettings(options));
    NoteRequest values;
    NoteCapture::FillFromSettings(values, options);
    if (arguments.noImages)
        values.SaveImages = false;
    if (arguments.folder)
        values.Folder = Utf::ToValidUtf8(*arguments.folder);
    if (arguments.mode)
        values.AutoAppendNoteMode = *arguments.mode;
    const auto& title = arguments.title;
    const auto& url = arguments.url;
    const auto& refTitle = arguments.refTitle;
    const auto& charset = arguments.charset;
    const auto& source = arguments.source;
    const auto& dropped = arguments.dropped;
    if (!NoteStore(options.FolderToStore).ContainsFolder(values.Folder))
        return Command::Fail("add: the folder must be a path inside the store, such as Work/Drafts");

    values.Comments = Utf::ToValidUtf8(arguments.comments);
#ifdef VELLUMRY_DROPPED_COMPANION
    // Dropped content needs the mail, rich-text and picture readers, the clipboard GTK: their
    // companion takes it, so a page capture starts without loading them.
    if (dropped || arguments.clipboard)
        return Command::RunCompanion(VELLUMRY_DROPPED_COMPANION, AddCommand::Name)(args);
#else
    if (dropped || arguments.clipboard)
        return AddDropped(values, options, dropped, title, url, refTitle, charset);
#endif

    std::string error;
    auto page = Read(source, std::move(early), error);
    if (!page)
        return Command::Fail("add: " + error);
    const std::string address = url.value_or(page->address);
    std::string styles;
    std::unique_ptr<ResourcePrefetch> prefetch;
    if (page->text) {
        const std::string text = HtmlCharset::Decode(page->bytes, charset.value_or(page->charset));
        values.HTML = TextAsHtml(text);
        values.CharSet = Utf::ToValidUtf8(charset.value_or("utf-8"));
    } else {
        if (values.SaveImages) {
            // What the save will fetch first travels while the page is parsed.
            NoteSaveRequest request;
            request.baseUrl = Utf::ToValidUtf8(address);
            request.saveImages = true;
            request.keepStyles = options.KeepPageStyles;
            // The addresses as the save reads them: in UTF-8, whatever the page's charset.
            const std::string decoded = Utf::IsValidUtf8(page->bytes)
                                            ? std::string()
                                            : HtmlCharset::Decode(page->bytes, charset.value_or(page->charset));
            prefetch = std::make_unique<ResourcePrefetch>(request, decoded.empty() ? page->bytes : decoded);
        }
        // The page's bytes become the parsed text: a large page is not held twice. With files on their
        // way, it is parsed beside this thread, which follows their style sheets meanwhile.
        const std::string declared = charset.value_or(page->charset);
        const bool keepStyles = options.KeepPageStyles;
        auto parsed = prefetch ? ReadPageBeside(std::move(page->bytes), address, declared, keepStyles)
                               : ReadPage(std::move(page->bytes), address, declared, keepStyles);
        if (!parsed)
            return Command::Fail("add: cannot read the page " + address);
        values.HTML = std::move(parsed->body);
        values.HTMLParsed = true;
        values.RefTitle = std::move(parsed->title);
        values.CharSet = Utf::ToValidUtf8(charset.value_or(parsed->charset));
        styles = std::move(parsed->styles);
    }
    page.reset();
    values.BaseURL = Utf::ToValidUtf8(address);
    values.ShowMode = 0;
    if (refTitle)
        values.RefTitle = Utf::ToValidUtf8(*refTitle);
    values.Title = title ? Utf::ToValidUtf8(*title) : values.RefTitle;
    return SaveAndReport(values, options, styles, prefetch.get());
}

const CommandRegistration registration({AddCommand::Name, Usage, AddCommand::Summary, Add, false, Prepare});
} // namespace
