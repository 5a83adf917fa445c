#include "capture/note/NoteSaver.h"

#include "capture/note/NotePage.h"
#include "capture/note/NoteResources.h"
#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/AtomicFile.h"
#include "platform/MessageBox.h"
#include "platform/RegionalFormats.h"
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

TNoteSaver::TNoteSaver(NoteSaveProgress& progress) : m_progress(progress) {}

bool TNoteSaver::WritePage(const NoteSaveRequest& request, const std::string& path, const std::string& page,
                           bool complete, std::string& error)
{
    for (;;) {
        // Renamed into place, so never seen half written. A page without its info block gets it by a
        // rewrite next, and that rewrite is the one that waits for the disk.
        if (AtomicFile::Write(path, page, &error, complete ? AtomicFile::Flush::ToDisk : AtomicFile::Flush::No))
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
    std::string content = document.BodyInnerHtml();
    if (content.empty()) {
        DebugM::LogMessage("TfrmAddNote.DoSave: FHTML is empty, trying IPeristInit");
        content = document.BodyInnerHtml();
        if (content.empty())
            DebugM::LogMessage("TfrmAddNote.DoSave: warning - FHTML is empty");
    }
    return Save(std::move(content), document.LocationHref(), request);
}

NoteSaveResult TNoteSaver::Save(std::string content, const std::string& location, const NoteSaveRequest& request)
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
        // The round trip through UTF-16 costs four copies of a large page: skipped when there is no
        // comment to remove and nothing for the round trip to repair.
        if (content.find("<!--") != std::string::npos || !Utf::IsValidUtf8(content))
            content = Utf::ToUtf8(ReportUtils::RemoveCommentsFromHTML(Utf::ToUtf16(content)));
        m_progress.Step();

        std::string styles = request.keepStyles ? request.pageStyles : std::string();
        {
            // Relative addresses resolve as they did in the shown page: against its own address.
            NoteSaveRequest resolved = request;
            if (resolved.resolveBase.empty())
                resolved.resolveBase = location;
            NoteResources resources(resolved, folderPath, title, m_progress, WorkerCount);
            resources.Run(content, styles, request.ownStyles, request.ownBase);
            m_errors = m_errors || resources.Errors();
        }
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
        std::string page =
            NotePage::Build(request.baseUrl, title, request.charset, std::move(content), styles, request.scriptFree);
        if (request.info) {
            const std::string block =
                ReportUtils::NodeInfoBlock(title, request.info->originalTitle, request.info->originalUrl,
                                           RegionalFormats::Now(), request.info->comments);
            if (!block.empty()) {
                page = ReportUtils::WithInfoBlock(page, block);
                result.infoWritten = true;
            }
        }
        if (!WritePage(request, result.path, page, result.infoWritten, result.error)) {
            result.infoWritten = false;
            return result;
        }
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
