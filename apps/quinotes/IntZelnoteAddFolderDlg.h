/*
 * Declares the folder dialog's automation object: Show plus accessors over one
 * ZelnotesAddFolderDlgValues, in which Title is the caller's input and, after a successful Show,
 * the chosen folder.
 */
#pragma once

#include "automation/ZelnotesLib_TLB.h"
#include "automation/ZelnotesValues.h"
#include "platform/com/ComServer.h"

#include <memory>

// The automation object of the folder manager (coclass ZelnotesAddFolderDlg).
class TZelnotesAddFolderDlg : public TAutoObject<IZelnotesAddFolderDlg> {
public:
    TZelnotesAddFolderDlg();

    // Returns a ComError's own code, or SAFECALL_E_FAILURE, when the dialog throws.
    HRESULT Show() override;
    HRESULT get_Success(VARIANT_BOOL* Value) override;
    HRESULT get_Title(BSTR* Value) override;
    HRESULT put_Title(const BSTR& Value) override;
    HRESULT put_NewFolder(VARIANT_BOOL Value) override;
    HRESULT put_FolderToStore(const BSTR& Value) override;
    HRESULT get_AddFromCurrent(VARIANT_BOOL* Value) override;
    HRESULT put_AddFromCurrent(VARIANT_BOOL Value) override;
    HRESULT get_DefFolder(BSTR* Value) override;
    HRESULT put_DefFolder(const BSTR& Value) override;
    HRESULT put_Caption(const BSTR& Value) override;

private:
    // Keeps inputs and outputs between calls.
    ZelnotesAddFolderDlgValues m_values;
};

std::unique_ptr<TComObjectFactory> CreateZelnotesAddFolderDlgFactory();
