#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HtmlDocument;

// Shell, mail and page-marking helpers (SwitchToWindow is in ReportUtilsWindow.h) of ReportUtils. Programs are started
// without a shell: every address, path and text is one argument of its own. Every function catches its own failures,
// logs "ReportUtils.<name>" and returns its neutral result.
namespace ReportUtils {

// The desktop folder, without a trailing "/"; empty when unavailable.
std::string GetDesktopFolder();
// The per-user private temporary folder, without a trailing "/"; empty when unavailable.
std::string GetWindowsTempFolder();

// The directory-search record of one path.
struct FileInformation {
    int Attr = 0;             // FileAttributes bits (ReportUtilsStore.h)
    std::int64_t Size = 0;    // bytes; 0 for a directory
    std::int64_t Time = 0;    // last-write time packed as FileGetTime packs it
    double LastWriteTime = 0; // the same, local days since 1899-12-30 to the second
    std::string Name;         // the last component of the path
};
// Nothing (and a log entry) when the path does not exist.
std::optional<FileInformation> GetFileInformation(const std::string& path);

// Opens an address or a file with the desktop's handler (xdg-open). False when xdg-open cannot be
// started or reports a failure; a handler still running after a short wait counts as opened.
bool FireURL(const std::string& address);

// Copies a file or a folder with everything in it. An existing folder as destination receives the
// source inside it; otherwise the destination is the copy's own path. Missing parent folders are
// created. Files that already exist are never overwritten: a single file fails, a folder copy keeps
// them and copies the rest. A folder is never copied into itself. False when the copy failed.
bool CopyWithShell(const std::string& source, const std::string& destination);

// The program registered for opening an extension (".doc") or a class name: HKEY_CLASSES_ROOT
// name\shell\open\command, or the class its default value names; for an extension without such an
// entry, the desktop's default application for its MIME type (xdg-mime) and its Exec line. The
// command line is cut at its first "%", an opening quote dropped, cut at the next quote, trailing
// blanks dropped. Empty when nothing is registered.
std::string GetProgramAssociation(const std::string& name);

// Opens the mail program's compose window (xdg-email) with subject, body, the attached files and
// the recipients (empty entries skipped). The sender comes from the mail program's own account:
// fromAddress and fromName cannot be handed over that way and are not used. When the mail program
// cannot be started, shows the "Error" box and returns false.
bool SendLetter(const std::string& fromAddress, const std::string& fromName, const std::vector<std::string>& recipients,
                const std::string& subject, const std::string& body, const std::vector<std::string>& attachments);

// Colours the document's current selection (text colour, then background, as ColorToRGB gives them)
// and clears the selection. Nothing happens without a document.
void MarkSelection(HtmlDocument* document, std::int32_t backgroundColor, std::int32_t textColor);

} // namespace ReportUtils
