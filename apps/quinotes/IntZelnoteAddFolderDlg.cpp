/*
 * Drives the folder dialog from automation. Show converts the UTF-16 properties to UTF-8 for a
 * FolderRequest, runs the dialog, and converts the chosen title back. The setters and getters only
 * move values in and out of m_values.
 */
#include "apps/quinotes/IntZelnoteAddFolderDlg.h"

#include "capture/foldermgr/FolderDialog.h"
#include "core/DebugM.h"
#include "platform/Utf.h"
#include "platform/com/PropertyAccess.h"

using namespace PropertyAccess;

TZelnotesAddFolderDlg::TZelnotesAddFolderDlg() : TAutoObject(ZelnotesLib::InterfaceIZelnotesAddFolderDlg()) {}

HRESULT TZelnotesAddFolderDlg::Show()
{
    try {
        // These values are aggregate-initialized, so they must stay in FolderRequest's field
        // order; swapping two of the strings would still compile.
        FolderRequest request{false,
                              Utf::ToUtf8(m_values.Title),
                              m_values.NewFolder,
                              Utf::ToUtf8(m_values.FolderToStore),
                              m_values.AddFromCurrent,
                              Utf::ToUtf8(m_values.DefFolder),
                              Utf::ToUtf8(m_values.Caption)};
        ShowFolderDialog(request);
        // Unlike the note dialog's Show, this Show does not clear Success first, so when the
        // dialog throws, Success keeps the value from the previous Show.
        m_values.Success = request.Success;
        // Only a chosen folder replaces the title the caller set.
        if (request.Success)
            m_values.Title = Utf::ToUtf16(request.Title);
        return S_OK;
    } catch (const ComError& error) {
        // A ComError passes its own HRESULT to the caller and anything else becomes
        // SAFECALL_E_FAILURE, so this Show, unlike the note dialog's, reports failure.
        DebugM::Log("TZelnotesAddFolderDlg.Show");
        return error.Code();
    } catch (...) {
        DebugM::Log("TZelnotesAddFolderDlg.Show");
        return SAFECALL_E_FAILURE;
    }
}

HRESULT TZelnotesAddFolderDlg::get_Success(VARIANT_BOOL* Value)
{
    return Get(m_values.Success, Value);
}

HRESULT TZelnotesAddFolderDlg::get_Title(BSTR* Value)
{
    return Get(m_values.Title, Value);
}

HRESULT TZelnotesAddFolderDlg::put_Title(const BSTR& Value)
{
    return Put(m_values.Title, Value);
}

// NewFolder has no getter; it reaches the dialog only through the request.
HRESULT TZelnotesAddFolderDlg::put_NewFolder(VARIANT_BOOL Value)
{
    return Put(m_values.NewFolder, Value);
}

HRESULT TZelnotesAddFolderDlg::put_FolderToStore(const BSTR& Value)
{
    return Put(m_values.FolderToStore, Value);
}

HRESULT TZelnotesAddFolderDlg::get_AddFromCurrent(VARIANT_BOOL* Value)
{
    return Get(m_values.AddFromCurrent, Value);
}

HRESULT TZelnotesAddFolderDlg::put_AddFromCurrent(VARIANT_BOOL Value)
{
    return Put(m_values.AddFromCurrent, Value);
}

HRESULT TZelnotesAddFolderDlg::get_DefFolder(BSTR* Value)
{
    return Get(m_values.DefFolder, Value);
}

HRESULT TZelnotesAddFolderDlg::put_DefFolder(const BSTR& Value)
{
    return Put(m_values.DefFolder, Value);
}

HRESULT TZelnotesAddFolderDlg::put_Caption(const BSTR& Value)
{
    return Put(m_values.Caption, Value);
}

std::unique_ptr<TComObjectFactory> CreateZelnotesAddFolderDlgFactory()
{
    return std::make_unique<TAutoObjectFactory>(
        ZelnotesLib::TypeLibrary(), *ZelnotesLib::FindCoClass(CLASS_ZelnotesAddFolderDlg),
        []() -> IUnknown* { return static_cast<IZelnotesAddFolderDlg*>(new TZelnotesAddFolderDlg); });
}
