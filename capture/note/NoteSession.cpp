#include "capture/note/NoteSession.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/FolderLock.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"

#include <strings.h>

namespace {
// Appending reads the previous note, adds to it and writes it back; two processes doing so at once
// would each drop the other's capture. Not held when the capture will not append.
FolderLock LockPreviousNoteFolder(const NoteRequest& request)
{
    if (!request.NewNote || request.PrevFolder.empty() || request.PrevTitle.empty() ||
        !NoteComposer::ModeAppends(request.AutoAppendNoteMode, request.PrevBaseURL, request.BaseURL))
        return {};
    return FolderLock(NoteStore::WithTrailingSlash(request.FolderToStore) + request.PrevFolder);
}
} // namespace

NoteSession::NoteSession(NoteRequest& request) : m_request(request)
{
    // An existing note keeps the style sheets of its own head when it is saved again.
    if (!request.NewNote)
        if (auto note = OfflineDocument::FromString(request.HTML, ResolveBase())) {
            m_pageStyles = note->HeadStyles();
            m_keepStyles = !m_pageStyles.empty();
        }
}

std::string NoteSession::FolderToStore() const
{
    return NoteStore::WithTrailingSlash(m_request.FolderToStore);
}

std::string NoteSession::CharSet() const
{
    return m_request.CharSet.empty() ? "unicode" : m_request.CharSet;
}

void NoteSession::UpdateNoteOptions()
{
    try {
        m_appending = false;
        m_previousBody.clear();
        m_previousStyles.clear();
        if (!m_request.NewNote)
            return;
        NoteComposer::PreviousNote prev{FolderToStore(), m_request.PrevFolder, m_request.PrevTitle,
                                        m_request.PrevBaseURL};
        if (!NoteComposer::ModeAppends(m_request.AutoAppendNoteMode, prev.baseUrl, BaseURL()) || prev.folder.empty() ||
            prev.title.empty())
            return;
        m_previousBody = NoteComposer::PreviousBody(prev, &m_previousStyles);
        m_request.PrevTitle = prev.title;
        m_request.PrevFolder = prev.folder;
        m_appending = !m_previousBody.empty();
    } catch (...) {
        DebugM::Log("TfrmAddNote.UpdateNoteOptions");
    }
}

NoteViewSwitch NoteSession::SwitchView(int currentView, int requestedView, bool composedAppending) const
{
    NoteViewSwitch change;
    change.First = currentView < 0 || requestedView == 0;
    change.Target = requestedView == 0 ? 1 : requestedView;
    const bool decisionChanged = composedAppending != m_appending;
    if (!change.First && change.Target == currentView && !decisionChanged) {
        change.Compose = false;
        return change;
    }
    if (change.First || decisionChanged)
        change.Take = NoteViewSwitch::Body::Capture;
    // Leaving the plain-text view, or going to the pictures, takes the body back from the editor;
    // coming back from the pictures shows the body taken before them.
    else if ((currentView == 2 && change.Target == 1) || (currentView == 1 && change.Target == 2) ||
             (currentView <= 2 && change.Target == 3))
        change.Take = NoteViewSwitch::Body::Editor;
    return change;
}

std::string NoteSession::ShownTitle() const
{
    return m_appending ? m_request.PrevTitle : NoteStore::NoteName(Title());
}

std::string NoteSession::ShownFolder() const
{
    return ReportUtils::GetShortenDirName(m_appending ? m_request.PrevFolder : Folder());
}

std::string NoteSession::FirstContent() const
{
    if (!m_request.NewNote || !m_appending)
        return m_request.HTML;
    NoteComposer::PreviousNote prev{FolderToStore(), m_request.PrevFolder, m_request.PrevTitle, {}};
    return NoteComposer::WithAbsolutePreviousImages(m_previousBody, prev) + m_request.HTML;
}

std::string NoteSession::ResolveBase() const
{
    // An existing note resolves its companion folder from its own folder; a capture from its page.
    return m_request.NewNote ? BaseURL()
                             : UriReference::FileUrlFromPath(NoteStore(FolderToStore()).FolderPath(Folder()));
}

std::string NoteSession::ShownPage(const std::string& content) const
{
    return NoteComposer::ShownPage(Title(), CharSet(), ResolveBase(), content);
}

std::string NoteSession::ProposeTitle(const std::string& renderedInnerText)
{
    if (ReportUtils::IsBlank(Title()))
        m_request.Title = NoteComposer::ProposeTitle(renderedInnerText);
    return Title();
}

NoteSaveResult NoteSession::Save(HtmlDocument& document, const std::string& title, const std::string& comments,
                                 bool interactive, bool titleUnchanged, NoteSaveProgress& progress, GtkWindow* owner)
{
    return SaveWith([&](TNoteSaver& saver, const NoteSaveRequest& request) { return saver.Save(document, request); },
                    title, comments, interactive, titleUnchanged, progress, owner);
}

NoteSaveResult NoteSession::Save(std::string body, const std::string& location, const std::string& title,
                                 const std::string& comments, bool interactive, bool titleUnchanged,
                                 NoteSaveProgress& progress, GtkWindow* owner)
{
    return SaveWith([&](TNoteSaver& saver,
                        const NoteSaveRequest& request) { return saver.Save(std::move(body), location, request); },
                    title, comments, interactive, titleUnchanged, progress, owner);
}

NoteSaveResult NoteSession::SaveWith(const std::function<NoteSaveResult(TNoteSaver&, const NoteSaveRequest&)>& save,
                                     const std::string& title, const std::string& comments, bool interactive,
                                     bool titleUnchanged, NoteSaveProgress& progress, GtkWindow* owner)
{
    NoteSaveRequest request;
    request.folderToStore = FolderToStore();
    request.baseUrl = BaseURL();
    request.charset = CharSet();
    request.saveImages = m_request.SaveImages;
    request.interactive = interactive;
    request.owner = owner;
    request.pageIsLocal = strncasecmp(request.baseUrl.c_str(), "file:", 5) == 0;
    request.folder = Folder();
    request.title = title;
    request.pageStyles = m_pageStyles;
    request.keepStyles = m_keepStyles;
    request.scriptFree = m_scriptFree;
    request.prefetch = m_prefetch;
    if (m_writeInfo)
        request.info = NoteSaveRequest::Info{m_request.RefTitle, m_request.BaseURL, comments};
    if (!m_request.NewNote && titleUnchanged) {
        request.target = NoteSaveRequest::Target::OwnFile;
    } else if (m_request.NewNote && !ReportUtils::IsBlank(title) && m_appending && !m_previousBody.empty()) {
        request.target = NoteSaveRequest::Target::PreviousNote;
        request.title = m_request.PrevTitle;
        request.folder = m_request.PrevFolder;
        // The earlier captures keep their look: the note's own style elements stay in its head.
        request.ownStyles = m_previousStyles;
        request.ownBase = NoteComposer::PreviousFolderUrl({FolderToStore(), m_request.PrevFolder, {}, {}});
    }
    TNoteSaver saver(progress);
    NoteSaveResult result = save(saver, request);
    if (result.success) {
        m_request.Title = result.title;
        m_request.Comments = comments;
        m_request.Folder = request.folder;
        m_request.PrevTitle = m_request.Title;
        m_request.PrevFolder = m_request.Folder;
        m_request.PrevBaseURL = m_request.BaseURL;
        m_request.WasAdded = result.wasAdded;
        m_request.InfoWritten = result.infoWritten;
        m_request.Success = true;
    }
    return result;
}

bool SaveNoteSilently(NoteRequest& request, std::string* error, const std::string& pageStyles, bool keepStyles,
                      ResourcePrefetch* prefetch)
{
    request.Success = false;
    request.InfoWritten = false;
    try {
        const FolderLock appending = LockPreviousNoteFolder(request);
        NoteSession session(request);
        session.SetPageStyles(pageStyles, keepStyles);
        session.UsePrefetch(prefetch);
        // Every caller stores the results next: the block goes in with the note, not by a second write.
        session.WriteInfoBlock(true);
        session.UpdateNoteOptions();
        std::string body;
        std::string location = session.BaseURL();
        if (request.HTMLParsed && !session.Appending() && !ReportUtils::IsBlank(session.Title())) {
            // A body the parser wrote reads back as itself: parsing it again would only cost time.
            body = std::move(request.HTML);
            session.BodyScriptFree(true);
        } else {
            // Parsed once: the saver reads only the body and the address, which a title proposed from
            // the body's text leaves as they are (the title is escaped into the head). Of a large page
            // no more than one copy and one parsed tree are held at a time.
            std::string shown = session.ShownPage(session.FirstContent());
            std::string().swap(request.HTML); // handed over: the page holds it now
            auto rendered = OfflineDocument::FromString(std::move(shown), session.BaseURL(), "utf-8");
            if (!rendered)
                throw std::runtime_error("the page could not be read");
            if (request.NewNote && ReportUtils::IsBlank(session.Title()))
                session.ProposeTitle(rendered->BodyInnerTextStart(200)); // 50 characters are read, 4 bytes at most each
            body = rendered->BodyInnerHtml();
            location = rendered->LocationHref();
        }
        const std::string title = session.Appending() ? session.ShownTitle() : session.Title();
        NoteSaveProgress quiet;
        const NoteSaveResult result =
            session.Save(std::move(body), location, title, request.Comments, false, true, quiet);
        if (!result.success) {
            DebugM::LogMessage("TZelnoteAddDlg.Show: Error: unable to save note properly!");
            if (error)
                *error = result.error;
        }
    } catch (const std::exception& e) {
        DebugM::Log("TfrmAddNote.Doload");
        if (error)
            *error = e.what();
    } catch (...) {
        DebugM::Log("TfrmAddNote.Doload");
    }
    return request.Success;
}
