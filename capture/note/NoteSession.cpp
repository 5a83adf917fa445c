#include "capture/note/NoteSession.h"

#include "core/DebugM.h"
#include "core/NoteStore.h"
#include "core/ReportUtils.h"
#include "platform/FolderLock.h"
#include "platform/Utf.h"
#include "platform/htmldoc/OfflineDocument.h"
#include "platform/htmldoc/UriReference.h"

#include <strings.h>

namespace {
std::string U8(const std::u16string& text)
{
    return Utf::ToUtf8(text);
}

// Appending reads the previous note, adds to it and writes it back; two processes doing so at once
// would each drop the other's capture. Not held when the capture will not append.
FolderLock LockPreviousNoteFolder(const ZelnoteAddDlgValues& values)
{
    if (!values.NewNote || values.PrevFolder.empty() || values.PrevTitle.empty() ||
        !NoteComposer::ModeAppends(values.AutoAppendNoteMode, U8(values.PrevBaseURL), U8(values.BaseURL)))
        return {};
    std::string store = U8(values.FolderToStore);
    if (!store.empty() && store.back() != '/')
        store += '/';
    return FolderLock(store + U8(values.PrevFolder));
}
} // namespace

NoteSession::NoteSession(ZelnoteAddDlgValues& values) : m_values(values) {}

std::string NoteSession::BaseURL() const
{
    return U8(m_values.BaseURL);
}
std::string NoteSession::Folder() const
{
    return U8(m_values.Folder);
}
std::string NoteSession::Title() const
{
    return U8(m_values.Title);
}

std::string NoteSession::FolderToStore() const
{
    return NoteStore::WithTrailingSlash(U8(m_values.FolderToStore));
}

std::string NoteSession::CharSet() const
{
    return m_values.CharSet.empty() ? "unicode" : U8(m_values.CharSet);
}

void NoteSession::UpdateNoteOptions()
{
    try {
        m_appending = false;
        m_previousBody.clear();
        if (!m_values.NewNote)
            return;
        NoteComposer::PreviousNote prev{FolderToStore(), U8(m_values.PrevFolder), U8(m_values.PrevTitle),
                                        U8(m_values.PrevBaseURL)};
        if (!NoteComposer::ModeAppends(m_values.AutoAppendNoteMode, prev.baseUrl, BaseURL()) || prev.folder.empty() ||
            prev.title.empty())
            return;
        m_previousBody = NoteComposer::PreviousBody(prev);
        m_values.PrevTitle = Utf::ToUtf16(prev.title);
        m_values.PrevFolder = Utf::ToUtf16(prev.folder);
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
    return m_appending ? U8(m_values.PrevTitle) : NoteStore::NoteName(Title());
}

std::string NoteSession::ShownFolder() const
{
    return ReportUtils::GetShortenDirName(m_appending ? U8(m_values.PrevFolder) : Folder());
}

std::string NoteSession::FirstContent() const
{
    const std::string html = U8(m_values.HTML);
    if (!m_values.NewNote || !m_appending)
        return html;
    NoteComposer::PreviousNote prev{FolderToStore(), U8(m_values.PrevFolder), U8(m_values.PrevTitle), {}};
    return NoteComposer::WithAbsolutePreviousImages(m_previousBody, prev) + html;
}

std::string NoteSession::ResolveBase() const
{
    // An existing note resolves its companion folder from its own folder; a capture from its page.
    return m_values.NewNote ? BaseURL()
                            : UriReference::FileUrlFromPath(NoteStore(FolderToStore()).FolderPath(Folder()));
}

std::string NoteSession::ShownPage(const std::string& content) const
{
    return NoteComposer::ShownPage(Title(), CharSet(), ResolveBase(), content);
}

std::string NoteSession::ProposeTitle(const std::string& renderedInnerText)
{
    if (ReportUtils::IsBlank(Title()))
        m_values.Title = Utf::ToUtf16(NoteComposer::ProposeTitle(renderedInnerText));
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
    request.saveImages = m_values.SaveImages;
    request.interactive = interactive;
    request.owner = owner;
    request.pageIsLocal = strncasecmp(request.baseUrl.c_str(), "file:", 5) == 0;
    request.folder = Folder();
    request.title = title;
    request.pageStyles = m_pageStyles;
    request.keepStyles = m_keepStyles;
    if (!m_values.NewNote && titleUnchanged) {
        request.target = NoteSaveRequest::Target::OwnFile;
    } else if (m_values.NewNote && !ReportUtils::IsBlank(title) && m_appending && !m_previousBody.empty()) {
        request.target = NoteSaveRequest::Target::PreviousNote;
        request.title = U8(m_values.PrevTitle);
        request.folder = U8(m_values.PrevFolder);
    }
    TNoteSaver saver(progress);
    NoteSaveResult result = save(saver, request);
    if (result.success) {
        m_values.Title = Utf::ToUtf16(result.title);
        m_values.Comments = Utf::ToUtf16(comments);
        m_values.Folder = Utf::ToUtf16(request.folder);
        m_values.PrevTitle = m_values.Title;
        m_values.PrevFolder = m_values.Folder;
        m_values.PrevBaseURL = m_values.BaseURL;
        m_values.WasAdded = result.wasAdded;
        m_values.Success = true;
    }
    return result;
}

bool SaveNoteSilently(ZelnoteAddDlgValues& values, std::string* error, const std::string& pageStyles, bool keepStyles)
{
    values.Success = false;
    try {
        const FolderLock appending = LockPreviousNoteFolder(values);
        NoteSession session(values);
        session.SetPageStyles(pageStyles, keepStyles);
        session.UpdateNoteOptions();
        // Parsed once: the saver reads only the body and the address, which a title proposed from the
        // body's text leaves as they are (the title is escaped into the head). Of a large page no more
        // than one copy and one parsed tree are held at a time.
        std::string shown = session.ShownPage(session.FirstContent());
        auto rendered = OfflineDocument::FromString(std::move(shown), session.BaseURL(), "utf-8");
        if (!rendered)
            throw std::runtime_error("the page could not be read");
        if (values.NewNote && ReportUtils::IsBlank(session.Title()))
            session.ProposeTitle(rendered->BodyInnerTextStart(200)); // 50 characters are read, 4 bytes at most each
        const std::string title = session.Appending() ? session.ShownTitle() : session.Title();
        std::string body = rendered->BodyInnerHtml();
        const std::string location = rendered->LocationHref();
        rendered.reset();
        NoteSaveProgress quiet;
        const NoteSaveResult result =
            session.Save(std::move(body), location, title, Utf::ToUtf8(values.Comments), false, true, quiet);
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
    return values.Success;
}
