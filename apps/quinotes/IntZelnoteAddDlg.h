/*
 * Declares the note dialog's automation object: one Show method plus get_ and put_ members for the
 * dialog's properties, all stored in a single ZelnoteAddDlgValues. Some properties have only a
 * getter, such as Success, FolderAdded and WasAdded, and some have only a setter, such as
 * MarkColor and NewNote.
 */
#pragma once

#include "automation/ZelnotesLib_TLB.h"
#include "automation/ZelnotesValues.h"
#include "platform/com/ComServer.h"

#include <memory>

// The automation object of the note dialog (coclass ZelnoteAddDlg).
class TZelnoteAddDlg : public TAutoObject<IZelnoteAddDlg> {
public:
    TZelnoteAddDlg();

    // Runs the dialog on the current property values and returns S_OK even on failure; read
    // Success afterwards.
    HRESULT Show() override;
    HRESULT get_Success(VARIANT_BOOL* Value) override;
    HRESULT get_PasteFromClipboard(VARIANT_BOOL* Value) override;
    HRESULT put_PasteFromClipboard(VARIANT_BOOL Value) override;
    // The BSTR setters take a const reference, and PropertyAccess::Put stores the value into
    // m_values.
    HRESULT get_BaseURL(BSTR* Value) override;
    HRESULT put_BaseURL(const BSTR& Value) override;
    HRESULT get_Title(BSTR* Value) override;
    HRESULT put_Title(const BSTR& Value) override;
    HRESULT get_CharSet(BSTR* Value) override;
    HRESULT put_CharSet(const BSTR& Value) override;
    HRESULT get_ShowMode(std::int32_t* Value) override;
    HRESULT put_ShowMode(std::int32_t Value) override;
    HRESULT get_HTML(BSTR* Value) override;
    HRESULT put_HTML(const BSTR& Value) override;
    HRESULT get_Folder(BSTR* Value) override;
    HRESULT put_Folder(const BSTR& Value) override;
    HRESULT get_RefTitle(BSTR* Value) override;
    HRESULT put_RefTitle(const BSTR& Value) override;
    HRESULT get_Comments(BSTR* Value) override;
    HRESULT put_Comments(const BSTR& Value) override;
    HRESULT get_FolderAdded(VARIANT_BOOL* Value) override;
    HRESULT put_MarkColor(std::int32_t Value) override;
    HRESULT put_MarkBgColor(std::int32_t Value) override;
    HRESULT put_AutoEditOnAppend(VARIANT_BOOL Value) override;
    HRESULT put_SaveImages(VARIANT_BOOL Value) override;
    HRESULT put_FolderToStore(const BSTR& Value) override;
    HRESULT get_ConfirmAddNote(VARIANT_BOOL* Value) override;
    HRESULT put_ConfirmAddNote(VARIANT_BOOL Value) override;
    HRESULT put_NewNote(VARIANT_BOOL Value) override;
    HRESULT get_PrevFolder(BSTR* Value) override;
    HRESULT put_PrevFolder(const BSTR& Value) override;
    HRESULT get_PrevTitle(BSTR* Value) override;
    HRESULT put_PrevTitle(const BSTR& Value) override;
    HRESULT get_PrevBaseURL(BSTR* Value) override;
    HRESULT put_PrevBaseURL(const BSTR& Value) override;
    HRESULT get_AutoAppendNoteMode(std::int32_t* Value) override;
    HRESULT put_AutoAppendNoteMode(std::int32_t Value) override;
    HRESULT get_WasAdded(VARIANT_BOOL* Value) override;
    HRESULT get_ForceConfirmAddNote(VARIANT_BOOL* Value) override;
    HRESULT put_ForceConfirmAddNote(VARIANT_BOOL Value) override;
    HRESULT get_PageStyles(BSTR* Value) override;
    HRESULT put_PageStyles(const BSTR& Value) override;

private:
    // Inputs and outputs share this one struct: before Show a getter returns what was put, and
    // after Show it returns what the report left there.
    ZelnoteAddDlgValues m_values;
};

// Added to the COM server's factories when the library starts.
std::unique_ptr<TComObjectFactory> CreateZelnoteAddDlgFactory();
