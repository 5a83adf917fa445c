/*
 * Wraps the note dialog for automation callers, who set input properties, call Show and then read
 * the outputs. Each property reads or writes one field of m_values through PropertyAccess, so
 * values persist between calls on the same object. Show turns m_values into a NoteRequest, runs
 * the dialog on it and copies the results back into m_values.
 */
#include "apps/quinotes/IntZelnoteAddDlg.h"

#include "capture/note/object/NoteCaptureObjects.h"
#include "capture/notedlg/NoteDialog.h"
#include "core/DebugM.h"
#include "platform/com/PropertyAccess.h"

TZelnoteAddDlg::TZelnoteAddDlg() : TAutoObject(ZelnotesLib::InterfaceIZelnoteAddDlg()) {}

HRESULT TZelnoteAddDlg::Show()
{
    // Success is cleared before the try, so any throw below, whether from building the request,
    // the dialog or the report, leaves Success false for get_Success.
    m_values.Success = false;
    try {
        // The request is built from m_values as it stands, so only properties put before Show
        // reach the dialog.
        NoteRequest request = NoteCapture::RequestFrom(m_values);
        ShowNoteDialog(request);
        // Writes the dialog's results back into m_values for the getters. When the dialog throws,
        // this step is skipped and the outputs keep whatever they held before.
        NoteCapture::ReportBack(request, m_values);
    } catch (...) {
        // Failures are only logged and Show still returns S_OK, so a caller has to read Success to
        // learn the outcome.
        DebugM::Log("TZelnoteAddDlg.Show");
    }
    return S_OK;
}

// Success has no setter, so in this class only Show changes it.
HRESULT TZelnoteAddDlg::get_Success(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.Success, Value);
}

HRESULT TZelnoteAddDlg::get_PasteFromClipboard(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.PasteFromClipboard, Value);
}

HRESULT TZelnoteAddDlg::put_PasteFromClipboard(VARIANT_BOOL Value)
{
    return PropertyAccess::Put(m_values.PasteFromClipboard, Value);
}

HRESULT TZelnoteAddDlg::get_BaseURL(BSTR* Value)
{
    return PropertyAccess::Get(m_values.BaseURL, Value);
}

HRESULT TZelnoteAddDlg::put_BaseURL(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.BaseURL, Value);
}

HRESULT TZelnoteAddDlg::get_Title(BSTR* Value)
{
    return PropertyAccess::Get(m_values.Title, Value);
}

HRESULT TZelnoteAddDlg::put_Title(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.Title, Value);
}

HRESULT TZelnoteAddDlg::get_CharSet(BSTR* Value)
{
    return PropertyAccess::Get(m_values.CharSet, Value);
}

HRESULT TZelnoteAddDlg::put_CharSet(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.CharSet, Value);
}

HRESULT TZelnoteAddDlg::get_ShowMode(std::int32_t* Value)
{
    return PropertyAccess::Get(m_values.ShowMode, Value);
}

HRESULT TZelnoteAddDlg::put_ShowMode(std::int32_t Value)
{
    return PropertyAccess::Put(m_values.ShowMode, Value);
}

HRESULT TZelnoteAddDlg::get_HTML(BSTR* Value)
{
    return PropertyAccess::Get(m_values.HTML, Value);
}

HRESULT TZelnoteAddDlg::put_HTML(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.HTML, Value);
}

HRESULT TZelnoteAddDlg::get_Folder(BSTR* Value)
{
    return PropertyAccess::Get(m_values.Folder, Value);
}

HRESULT TZelnoteAddDlg::put_Folder(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.Folder, Value);
}

HRESULT TZelnoteAddDlg::get_RefTitle(BSTR* Value)
{
    return PropertyAccess::Get(m_values.RefTitle, Value);
}

HRESULT TZelnoteAddDlg::put_RefTitle(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.RefTitle, Value);
}

HRESULT TZelnoteAddDlg::get_Comments(BSTR* Value)
{
    return PropertyAccess::Get(m_values.Comments, Value);
}

HRESULT TZelnoteAddDlg::put_Comments(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.Comments, Value);
}

// FolderAdded has no setter, so callers can only read it, normally after Show.
HRESULT TZelnoteAddDlg::get_FolderAdded(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.FolderAdded, Value);
}

// MarkColor, MarkBgColor, AutoEditOnAppend, SaveImages, FolderToStore and NewNote are write-only:
// they reach Show through m_values and cannot be read back.
HRESULT TZelnoteAddDlg::put_MarkColor(std::int32_t Value)
{
    return PropertyAccess::Put(m_values.MarkColor, Value);
}

HRESULT TZelnoteAddDlg::put_MarkBgColor(std::int32_t Value)
{
    return PropertyAccess::Put(m_values.MarkBgColor, Value);
}

HRESULT TZelnoteAddDlg::put_AutoEditOnAppend(VARIANT_BOOL Value)
{
    return PropertyAccess::Put(m_values.AutoEditOnAppend, Value);
}

HRESULT TZelnoteAddDlg::put_SaveImages(VARIANT_BOOL Value)
{
    return PropertyAccess::Put(m_values.SaveImages, Value);
}

HRESULT TZelnoteAddDlg::put_FolderToStore(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.FolderToStore, Value);
}

HRESULT TZelnoteAddDlg::get_ConfirmAddNote(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.ConfirmAddNote, Value);
}

HRESULT TZelnoteAddDlg::put_ConfirmAddNote(VARIANT_BOOL Value)
{
    return PropertyAccess::Put(m_values.ConfirmAddNote, Value);
}

HRESULT TZelnoteAddDlg::put_NewNote(VARIANT_BOOL Value)
{
    return PropertyAccess::Put(m_values.NewNote, Value);
}

// The Prev* values live only as long as this object; they carry over to a later call only if the
// caller reads them and puts them back.
HRESULT TZelnoteAddDlg::get_PrevFolder(BSTR* Value)
{
    return PropertyAccess::Get(m_values.PrevFolder, Value);
}

HRESULT TZelnoteAddDlg::put_PrevFolder(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.PrevFolder, Value);
}

HRESULT TZelnoteAddDlg::get_PrevTitle(BSTR* Value)
{
    return PropertyAccess::Get(m_values.PrevTitle, Value);
}

HRESULT TZelnoteAddDlg::put_PrevTitle(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.PrevTitle, Value);
}

HRESULT TZelnoteAddDlg::get_PrevBaseURL(BSTR* Value)
{
    return PropertyAccess::Get(m_values.PrevBaseURL, Value);
}

HRESULT TZelnoteAddDlg::put_PrevBaseURL(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.PrevBaseURL, Value);
}

HRESULT TZelnoteAddDlg::get_AutoAppendNoteMode(std::int32_t* Value)
{
    return PropertyAccess::Get(m_values.AutoAppendNoteMode, Value);
}

HRESULT TZelnoteAddDlg::put_AutoAppendNoteMode(std::int32_t Value)
{
    return PropertyAccess::Put(m_values.AutoAppendNoteMode, Value);
}

HRESULT TZelnoteAddDlg::get_WasAdded(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.WasAdded, Value);
}

// ForceConfirmAddNote is stored apart from ConfirmAddNote as a plain flag; how the two combine is
// decided outside this class.
HRESULT TZelnoteAddDlg::get_ForceConfirmAddNote(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.ForceConfirmAddNote, Value);
}

HRESULT TZelnoteAddDlg::put_ForceConfirmAddNote(VARIANT_BOOL Value)
{
    return PropertyAccess::Put(m_values.ForceConfirmAddNote, Value);
}

HRESULT TZelnoteAddDlg::get_PageStyles(BSTR* Value)
{
    return PropertyAccess::Get(m_values.PageStyles, Value);
}

HRESULT TZelnoteAddDlg::put_PageStyles(const BSTR& Value)
{
    return PropertyAccess::Put(m_values.PageStyles, Value);
}

// Each creation makes a fresh TZelnoteAddDlg with its own m_values, so two objects never share
// property values.
std::unique_ptr<TComObjectFactory> CreateZelnoteAddDlgFactory()
{
    return std::make_unique<TAutoObjectFactory>(
        ZelnotesLib::TypeLibrary(), *ZelnotesLib::FindCoClass(CLASS_ZelnoteAddDlg),
        []() -> IUnknown* { return static_cast<IZelnoteAddDlg*>(new TZelnoteAddDlg); });
}
