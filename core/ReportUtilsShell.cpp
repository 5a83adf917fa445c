/*
 * Starts desktop helper programs (xdg-open, xdg-email, xdg-mime) without a shell, copies files and
 * folders, finds the program for an extension and colours a page selection. Launch and Query both
 * build a null-ended argv from an argument vector through ArgvOf. Launch polls the child for a
 * short while; Query waits for the child and keeps its output. GetProgramAssociation tries the
 * registry class entries first, falls back to the desktop's default application, and trims the
 * result with CleanCommandLine. Every exported function catches all exceptions and logs under its
 * own name.
 */
#include "core/ReportUtilsShell.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtilsStore.h"
#include "core/ReportUtilsText.h"
#include "platform/GObjectPtr.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
#include "platform/Registry.h"
#include "platform/UserFolders.h"
#include "platform/htmldoc/HtmlDocument.h"

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ReportUtils {
namespace {

// How long FireURL and SendLetter wait for xdg-open / xdg-email to report a failure. Some desktops
// run the handler in the foreground, so a program still running then has been started.
constexpr std::chrono::milliseconds kLaunchWait{3000};

// StillRunning means the child had not exited when kLaunchWait ran out; the callers count it as a
// successful start.
enum class LaunchResult { NotStarted, Failed, Succeeded, StillRunning };

// The pointers point into the buffers of args, so args must outlive the returned vector and must
// not change while it is in use.
std::vector<char*> ArgvOf(std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts a program found in PATH with exactly these arguments (no shell) and waits a little for its
// exit status.
LaunchResult Launch(std::vector<std::string> args)
{
    std::vector<char*> argv = ArgvOf(args);
    GPid pid = 0;
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child to the waitpid loop below, so its exit status can
    // be read there.
    if (!g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
                       nullptr, nullptr, &pid, &error)) {
        g_clear_error(&error);
        return LaunchResult::NotStarted;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLaunchWait;
    for (;;) {
        int status = 0;
        // WNOHANG makes each check return at once; with the 10 ms sleep below, about 300 checks
        // fit into the wait.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            g_spawn_close_pid(pid);
            // Only a normal exit with status 0 is Succeeded; a nonzero status or death by a signal
            // is Failed.
            return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? LaunchResult::Succeeded : LaunchResult::Failed;
        }
        if (done < 0) // reaped elsewhere (SIGCHLD ignored): its status is unknown
            return LaunchResult::Succeeded;
        // Past the deadline the child is not waited for any longer; a child watch takes it over
        // and closes its pid when it ends, as long as the main loop runs.
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Reaped by the main loop once it ends.
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
    return LaunchResult::StillRunning;
}

// Runs a short query program (no shell) and returns its standard output; nothing when it cannot be
// started or fails.
std::optional<std::string> Query(std::vector<std::string> args)
{
    std::vector<char*> argv = ArgvOf(args);
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // Standard error goes to /dev/null and standard output is collected; g_spawn_sync blocks until
    // the program exits.
    const gboolean ran =
        g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
                     nullptr, nullptr, &out, nullptr, &status, &error);
    // Taking ownership at once frees the output on every path, including a run that failed.
    const GCharPtr output(out);
    g_clear_error(&error);
    std::optional<std::string> result;
    // A result needs both a successful spawn and a zero exit status; a program that printed
    // nothing gives an empty string, not nothing.
    if (ran && g_spawn_check_wait_status(status, nullptr))
        result = output ? output.get() : "";
    return result;
}

// The program part of a registered command line.
std::string CleanCommandLine(std::string command)
{
    // Example: a quoted /usr/bin/app followed by a blank and %1 is cut at the percent, loses its
    // opening quote, is cut at the closing quote and gives /usr/bin/app. An Exec line such as
    // gedit %U gives gedit.
    if (const std::size_t percent = command.find('%'); percent != std::string::npos)
        command.resize(percent);
    if (!command.empty() && command.front() == '"')
        command.erase(0, 1);
    if (const std::size_t quote = command.find('"'); quote != std::string::npos)
        command.resize(quote);
    while (!command.empty() && command.back() == ' ')
        command.pop_back();
    return command;
}

std::string RegisteredCommand(const std::string& name)
{
    // The name's own shell\open\command default value is tried first. Otherwise the name's default
    // value is read as a class name and that class's command is tried. Empty when neither key
    // opens.
    TRegistry registry(Hive::ClassesRoot);
    if (registry.OpenKeyReadOnly(name + "\\shell\\open\\command"))
        return registry.ReadString("");
    if (!registry.OpenKeyReadOnly(name))
        return {};
    const std::string className = registry.ReadString("");
    // The key is closed before the same registry object opens the class's key.
    registry.CloseKey();
    if (!className.empty() && registry.OpenKeyReadOnly(className + "\\shell\\open\\command"))
        return registry.ReadString("");
    return {};
}

// The Exec line of the desktop's default application for files with this extension.
std::string DesktopCommand(const std::string& extension)
{
    gboolean uncertain = FALSE;
    // The dummy name "file" plus the extension makes the guess rest on the extension alone, with
    // no data to sniff.
    const GCharPtr contentType(g_content_type_guess(("file" + extension).c_str(), nullptr, 0, &uncertain));
    const GCharPtr mimeType(contentType ? g_content_type_get_mime_type(contentType.get()) : nullptr);
    std::string mime = mimeType ? mimeType.get() : "";
    // application/octet-stream stands for an unknown type, so no default application is looked up
    // for it.
    if (mime.empty() || mime == "application/octet-stream")
        return {};

    const std::optional<std::string> answer = Query({"xdg-mime", "query", "default", mime});
    if (!answer)
        return {};
    // Only the first line of the xdg-mime answer is used, with trailing blanks removed.
    std::string desktopId = answer->substr(0, answer->find_first_of("\r\n"));
    while (!desktopId.empty() && desktopId.back() == ' ')
        desktopId.pop_back();
    // The id must end in .desktop with something in front of it and hold no slash, so the lookup
    // below stays inside an applications folder.
    if (desktopId.size() <= 8 || desktopId.find('/') != std::string::npos ||
        desktopId.compare(desktopId.size() - 8, 8, ".desktop") != 0)
        return {};

    GKeyFile* file = g_key_file_new();
    std::string command;
    // The applications folder under each XDG data directory is searched; a missing file or a
    // missing Exec key leaves the command empty.
    if (g_key_file_load_from_data_dirs(file, ("applications/" + desktopId).c_str(), nullptr, G_KEY_FILE_NONE,
                                       nullptr)) {
        const GCharPtr exec(
            g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
        if (exec)
            command = exec.get();
    }
    // The key file is freed on both paths; the Exec value has already been copied into command.
    g_key_file_free(file);
    return command;
}

} // namespace

std::string GetDesktopFolder()
{
    try {
        return PathRemoveSeparator(GetSpecialFolderLocation(UserFolders::Desktop));
    } catch (...) {
        DebugM::Log("ReportUtils.GetDesktopFolder");
        return {};
    }
}

std::string GetWindowsTempFolder()
{
    try {
        return PathRemoveSeparator(UserFolders::Temp().string());
    } catch (...) {
        DebugM::Log("ReportUtils.GetWindowsTempFolder");
        return {};
    }
}

std::optional<FileInformation> GetFileInformation(const std::string& path)
{
    try {
        // Trailing separators are removed first, so Name below is the last real component and not
        // an empty string.
        const std::string trimmed = PathRemoveSeparator(path);
        struct stat st {};
        // An empty path after trimming or a failed stat throws; the handler turns that into a log
        // entry and nothing.
        if (trimmed.empty() || ::stat(trimmed.c_str(), &st) != 0)
            throw std::runtime_error("no file or folder at " + path);
        FileInformation info;
        info.Name = fs::path(trimmed).filename().string();
        if (S_ISDIR(st.st_mode)) {
            // Directories get no size. Every other entry counts as an archive and carries its byte
            // size.
            info.Attr |= faDirectory;
        } else {
            info.Attr |= faArchive;
            info.Size = st.st_size;
        }
        // Read-only means the current user cannot write the entry, as access(W_OK) judges it, not
        // the mode bits alone.
        if (::access(trimmed.c_str(), W_OK) != 0)
            info.Attr |= faReadOnly;
        // A name that starts with a dot is marked hidden.
        if (!info.Name.empty() && info.Name.front() == '.')
            info.Attr |= faHidden;
        // Time comes from the packed form of FileGetTime (-1 if its own stat fails); LastWriteTime
        // comes from the stat above.
        info.Time = FileGetTime(trimmed);
        info.LastWriteTime = RegionalFormats::FromTimeT(st.st_mtime);
        return info;
    } catch (...) {
        DebugM::Log("ReportUtils.GetFileInformation");
        return std::nullopt;
    }
}

bool FireURL(const std::string& address)
{
    try {
        if (address.empty())
            return false;
        // xdg-open would read a leading "-" as an option; such a text can only be a relative file.
        const std::string argument = address.front() == '-' ? "./" + address : address;
        // Example: -notes.html becomes ./-notes.html, which xdg-open takes as a file and not as an
        // option.
        const LaunchResult result = Launch({"xdg-open", argument});
        return result == LaunchResult::Succeeded || result == LaunchResult::StillRunning;
    } catch (...) {
        DebugM::Log("ReportUtils.FireURL");
        return false;
    }
}

bool CopyWithShell(const std::string& source, const std::string& destination)
{
    try {
        if (source.empty() || destination.empty())
            return false;
        fs::path from = PathRemoveSeparator(source);
        const fs::path to = PathRemoveSeparator(destination);
        if (!fs::exists(from))
            return false;
        // The source is resolved to its real path, so the containment test and filename() below
        // see through links and dot components.
        from = fs::canonical(from);
        // Example: copying /a/b into an existing folder /c gives /c/b; copying it to a missing
        // /c/d gives /c/d.
        const fs::path target = fs::is_directory(to) ? to / from.filename() : to;
        if (fs::is_directory(from)) {
            // A target at or below the source would put the copy inside the folder being copied,
            // so it is refused.
            if (NoteStore::StaysInside(target, from, NoteStore::Containment::BelowOrAt))
                return false;
            fs::create_directories(target);
            // copy_symlinks copies links as links; skip_existing leaves files already at the
            // target alone and copies the rest.
            fs::copy(from, target,
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::skip_existing);
        } else {
            // symlink_status sees even a dangling link at the target, so nothing that exists there
            // is ever replaced.
            if (fs::exists(fs::symlink_status(target)))
                return false;
            if (target.has_parent_path())
                fs::create_directories(target.parent_path());
            // copy_file throws if the target appeared in the meantime; the handler turns that into
            // false.
            fs::copy_file(from, target);
        }
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.CopyWithShell");
        return false;
    }
}

std::string GetProgramAssociation(const std::string& name)
{
    try {
        if (name.empty())
            return {};
        std::string command = RegisteredCommand(name);
        // Only a name starting with a dot is an extension and gets the desktop fallback; class
        // names are looked up in the registry alone.
        if (command.empty() && name.front() == '.')
            command = DesktopCommand(name);
        return CleanCommandLine(command);
    } catch (...) {
        DebugM::Log("ReportUtils.GetProgramAssociation");
        return {};
    }
}

bool SendLetter(const std::string& /*fromAddress*/, const std::string& /*fromName*/,
                const std::vector<std::string>& recipients, const std::string& subject, const std::string& body,
                const std::vector<std::string>& attachments)
{
    bool sent = false;
    try {
        // xdg-email refuses empty values; every value follows its option, so none is read as one.
        std::vector<std::string> args{"xdg-email", "--utf8"};
        if (!subject.empty())
            args.insert(args.end(), {"--subject", subject});
        if (!body.empty())
            args.insert(args.end(), {"--body", body});
        for (const std::string& file : attachments)
            if (!file.empty())
                args.insert(args.end(), {"--attach", file});
        // One recipient per line, as the mail component took them.
        for (const std::string& entry : recipients)
            for (const std::string& recipient : SplitLines(entry))
                if (!recipient.empty())
                    args.insert(args.end(), {"--to", recipient});
        // Launch takes the argument list by value; moving it in avoids a copy.
        const LaunchResult result = Launch(std::move(args));
        sent = result == LaunchResult::Succeeded || result == LaunchResult::StillRunning;
    } catch (...) {
        DebugM::Log("ReportUtils.SendLetter");
    }
    // The error box appears on every failure, including an exception thrown before the launch.
    if (!sent)
        MessageBox(nullptr, "Error with Simple MAPI configuration.\r\nMail can not be sent.", "Error",
                   MB_OK | MB_ICONERROR);
    return sent;
}

void MarkSelection(HtmlDocument* document, std::int32_t backgroundColor, std::int32_t textColor)
{
    try {
        if (!document)
            return;
        // Both colours pass through ColorToRGB before Exec; the text colour is set first, then the
        // background, then the selection is cleared.
        document->Exec(HtmlDocument::CmdForeColor, ColorToRGB(textColor));
        document->Exec(HtmlDocument::CmdBackColor, ColorToRGB(backgroundColor));
        document->Exec(HtmlDocument::CmdClearSelection);
    } catch (...) {
        DebugM::Log("ReportUtils.MarkSelection");
    }
}

} // namespace ReportUtils
