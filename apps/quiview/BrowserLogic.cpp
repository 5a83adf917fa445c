/*
 * Window-free logic of the notes browser. Settings are read and written through TRegistry, each
 * function logging and swallowing its own failures and falling back to a default. Typed text
 * becomes a URI through AddressToUri, and the address history is a newest-first list kept by
 * RememberAddress. A folder is shown as a generated HTML page written to a temporary folder; its
 * first line is a comment carrying the folder's file URI, which ListedFolder reads back to map the
 * page to its folder again. Shortcut files are parsed line by line for their URL entry.
 */
#include "apps/quiview/BrowserLogic.h"

#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsListing.h"
#include "platform/AtomicFile.h"
#include "platform/FileIo.h"
#include "platform/Registry.h"
#include "platform/htmldoc/HtmlText.h"
#include "platform/htmldoc/UriReference.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace Quiview {
namespace {

// The cast to unsigned char keeps bytes above 127 valid arguments for toupper; Lower below does
// the same.
std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Example: "  a b\r\n" gives "a b"; a text of only blanks gives "".
std::string Trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::string Scheme(const std::string& uri)
{
    const auto colon = uri.find(':');
    return colon == std::string::npos ? std::string() : Lower(uri.substr(0, colon));
}

// Drawn in the page: no picture file, and no font with pictographs needed.
constexpr const char* FolderIcon =
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><path d=\"M1 3.5h5l1.5 1.5H15v8.5H1z\" "
    "fill=\"#e8c15a\" stroke=\"#a7832a\"/></svg>";
constexpr const char* NoteIcon =
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><path d=\"M3 1.5h7l3 3v10H3z\" fill=\"#fff\" "
    "stroke=\"#6a7a8c\"/><path d=\"M5 7h6M5 9.5h6M5 12h4\" stroke=\"#8a98a8\"/></svg>";

// The listing page's first line names the folder it shows.
constexpr std::string_view ListingMark = "<!-- vellumry folder listing: ";

} // namespace

// Zero, negative, missing or unreadable widths all fall back to DefaultNotesTreeWidth.
int ReadNotesTreeWidth()
{
    try {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(TOptions::RegistryKey) && reg.ValueExists(NotesTreeWidthValue)) {
            const int width = reg.ReadInteger(NotesTreeWidthValue);
            if (width > 0)
                return width;
        }
    } catch (...) {
        DebugM::Log("TfrmBrowser.FormCreate");
    }
    return DefaultNotesTreeWidth;
}

// Opened with create set, so the first save also makes the settings key.
void WriteNotesTreeWidth(int width)
{
    try {
        TRegistry reg;
        if (reg.OpenKey(TOptions::RegistryKey, true))
            reg.WriteInteger(NotesTreeWidthValue, width);
    } catch (...) {
        DebugM::Log("TfrmBrowser.FormDestroy");
    }
}

// Opened for writing, not read-only, because missing values are written back; each pair links a
// value name to the field it fills, trimmed.
Addresses ReadAddresses()
{
    Addresses result;
    try {
        TRegistry reg;
        if (!reg.OpenKey(TOptions::RegistryKey, true))
            return result;
        for (auto [name, field] : {std::pair{HomeValue, &result.home}, std::pair{SearchValue, &result.search}}) {
            if (reg.ValueExists(name))
                *field = Trim(reg.ReadString(name));
            else
                reg.WriteString(name, "");
        }
    } catch (...) {
        DebugM::Log("TfrmBrowser.ReadAddresses");
    }
    return result;
}

// Each stored address is passed through RememberAddress, which drops blanks, about: and data:
// pages and duplicates but puts each one in front; the reverse restores the stored order. Example:
// stored a, b becomes b, a, then a, b.
std::vector<std::string> LoadAddressHistory()
{
    try {
        TRegistry reg;
        if (reg.OpenKeyReadOnly(AddressHistoryKey) && reg.ValueExists(AddressHistoryValue)) {
            std::vector<std::string> history;
            for (const std::string& address : reg.ReadMultiString(AddressHistoryValue))
                RememberAddress(history, address);
            std::reverse(history.begin(), history.end());
            return history;
        }
    } catch (...) {
        DebugM::Log("TfrmBrowser.LoadAddressHistory");
    }
    return {};
}

// Written exactly as given; the caller keeps the list in order and within MaxAddresses.
void SaveAddressHistory(const std::vector<std::string>& history)
{
    try {
        TRegistry reg;
        if (reg.OpenKey(AddressHistoryKey, true))
            reg.WriteMultiString(AddressHistoryValue, history);
    } catch (...) {
        DebugM::Log("TfrmBrowser.SaveAddressHistory");
    }
}

// Example: history b, a and address " a " gives text "a"; the old "a" is erased and reinserted in
// front, giving a, b.
void RememberAddress(std::vector<std::string>& history, const std::string& address)
{
    const std::string text = Trim(address);
    if (text.empty() || Scheme(text) == "about" || Scheme(text) == "data")
        return;
    history.erase(std::remove(history.begin(), history.end(), text), history.end());
    history.insert(history.begin(), text);
    if (history.size() > MaxAddresses)
        history.resize(MaxAddresses);
}

bool RunsScripts(const std::string& uri)
{
    const std::string scheme = Scheme(uri);
    return scheme == "http" || scheme == "https";
}

// Compares the upper-cased texts, so "Example.ORG" and "example.org" do not differ.
bool AddressDiffers(const std::string& boxText, const std::string& uri)
{
    return Upper(boxText) != Upper(uri);
}

std::string AddressToUri(const std::string& text)
{
    const std::string address = Trim(text);
    if (address.empty())
        return "about:blank";
    if (address.front() == '/')
        return FileUri(address);
    if (address.rfind("~/", 0) == 0)
        return FileUri(fs::path(g_get_home_dir()) / address.substr(2));
    // "localhost:8080" has a colon but no scheme a browser knows.
    if (UriReference::HasScheme(address)) {
        const std::string scheme = Scheme(address);
        if (address.find("://") != std::string::npos || scheme == "about" || scheme == "data" || scheme == "mailto")
            return address;
    }
    return "https://" + address;
}

// g_filename_from_uri returns a newly allocated string, freed here after copying; a malformed URI
// gives null and so "".
std::string LocalPath(const std::string& uri)
{
    if (Scheme(uri) != "file")
        return {};
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!path)
        return {};
    std::string result(path);
    g_free(path);
    return result;
}

std::string FileUri(const fs::path& path)
{
    return UriReference::FileUrlFromPath(path);
}

// dir always ends in "/", so dir + name forms child paths and the title is the last folder name:
// "/home/u/Notes" gives dir "/home/u/Notes/" and title "Notes". An unreadable folder yields no
// entries and the page says it is empty.
std::string FolderListingHtml(const fs::path& folder)
{
    std::string dir = folder.string();
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    std::vector<std::string> notes;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        // Hidden names are skipped; only regular files whose extension is ".html" in any case
        // count as notes.
        if (name.front() != '.' && entry.is_regular_file(error) && Lower(entry.path().extension().string()) == ".html")
            notes.push_back(name);
    }
    std::sort(notes.begin(), notes.end());
    std::string title = fs::path(dir).parent_path().filename().string();

    std::string html;
    // This must stay the page's first line: ListedFolder reads only that line to find the folder.
    html += std::string(ListingMark) + FileUri(dir) + " -->\n";
    html += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";
    html += HtmlText::ScriptPolicyMeta;
    html += "<title>";
    HtmlText::AppendEscaped(html, title);
    html += "</title><style>body{font-family:sans-serif;margin:1.5em 2em;color:#222}"
            "h1{font-size:1.3em;font-weight:600;margin:0 0 .2em}p.where{color:#666;margin:0 0 1em;font-size:.9em}"
            "ul{list-style:none;padding:0;margin:0}li{padding:.25em 0}a{text-decoration:none;color:#1a5fb4}"
            "a:hover{text-decoration:underline}span.kind{display:inline-block;width:1.6em;vertical-align:-2px}"
            "p.empty{color:#666;font-style:italic}</style></head><body>\n<h1>";
    HtmlText::AppendEscaped(html, title);
    html += "</h1><p class=\"where\">";
    HtmlText::AppendEscaped(html, dir);
    html += "</p>\n<ul>\n";
    // href and label are escaped; kind is one of the SVG constants and goes in as markup.
    const auto item = [&](const std::string& href, const std::string& label, const char* kind) {
        html += "<li><span class=\"kind\">";
        html += kind;
        html += "</span><a href=\"";
        HtmlText::AppendEscaped(html, href);
        html += "\">";
        HtmlText::AppendEscaped(html, label);
        html += "</a></li>\n";
    };
    const std::vector<std::string> folders = ReportUtils::GetCurFOlders(dir, true);
    for (const std::string& name : folders)
        item(FileUri(dir + name + "/"), name, FolderIcon);
    for (const std::string& name : notes)
        item(FileUri(dir + name), fs::path(name).stem().string(), NoteIcon);
    html += "</ul>\n";
    if (folders.empty() && notes.empty())
        html += "<p class=\"empty\">This folder is empty.</p>\n";
    html += "</body></html>\n";
    return html;
}

// The page name is the hex hash of the normalised folder path, so the same folder always
// overwrites the same page; failures, including from create_directories, give an empty path.
fs::path WriteFolderListing(const fs::path& folder, const fs::path& tempFolder)
{
    try {
        std::ostringstream name;
        name << "folder-" << std::hex << std::hash<std::string>{}(folder.lexically_normal().string()) << ".html";
        const fs::path page = tempFolder / name.str();
        fs::create_directories(tempFolder);
        if (!AtomicFile::Write(page, FolderListingHtml(folder)))
            return {};
        return page;
    } catch (...) {
        DebugM::Log("TfrmBrowser.WriteFolderListing");
        return {};
    }
}

fs::path ListedFolder(const fs::path& page)
{
    const std::string name = page.filename().string();
    if (name.rfind("folder-", 0) != 0)
        return {};
    std::string head;
    std::getline(std::ifstream(page), head);
    if (head.rfind(ListingMark, 0) != 0)
        return {};
    const auto end = head.find(" -->", ListingMark.size());
    if (end == std::string::npos)
        return {};
    return LocalPath(head.substr(ListingMark.size(), end - ListingMark.size()));
}

// Upper-casing the extension accepts ".url", ".URL" or ".Url"; a folder named like that is
// refused.
bool IsShortcutFile(const fs::path& path)
{
    std::error_code error;
    return Upper(path.extension().string()) == ".URL" && fs::is_regular_file(path, error);
}

// At most 1 MiB is read; a read failure gives "". Section headers are matched case-insensitively,
// and the first "URL" key inside the InternetShortcut section wins.
std::string ReadShortcutUrl(const fs::path& path)
{
    std::string bytes;
    try {
        bytes = FileIo::ReadWholeFile(path.string(), 1 << 20);
    } catch (...) {
        DebugM::Log("TfrmBrowser.actFavoritesExecute");
        return {};
    }
    std::istringstream in(bytes);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        // A UTF-8 byte-order mark at the start of the file would otherwise hide a first-line
        // section header.
        if (line.rfind("\xEF\xBB\xBF", 0) == 0)
            line = line.substr(3);
        if (!line.empty() && line.front() == '[') {
            inSection = Upper(line) == "[INTERNETSHORTCUT]";
            continue;
        }
        const auto equals = line.find('=');
        if (inSection && equals != std::string::npos && Upper(Trim(line.substr(0, equals))) == "URL")
            return Trim(line.substr(equals + 1));
    }
    return {};
}

} // namespace Quiview
