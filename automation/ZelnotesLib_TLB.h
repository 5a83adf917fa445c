/*
 * Declares the ZelnotesLib type library for both callers and implementers. It holds the library,
 * interface and class identifiers, and one abstract class per dual interface whose pure virtual
 * functions must stay in the same order as the member tables in ZelnotesLib_TLB.cpp. It also
 * declares accessors for those tables and four creation helpers. Implementations derive from the
 * interface classes, and callers get instances through the Co* helpers and hold them in ComPtr.
 */
#pragma once

#include "platform/com/ComRuntime.h"
#include "platform/com/Dispatch.h"
#include "platform/com/TypeInfo.h"

#include <cstdint>
#include <string>

// The type library ZelnotesLib: identifiers, the dual interfaces (their virtual functions in slot
// order after the seven of IDispatch), the library as data for IDispatch and registration, and the
// creation helpers every caller uses.

inline constexpr GUID LIBID_ZelnotesLib = MakeGuid("{0F3DEC75-B386-4949-A53E-A3D4957442E4}");
// TypeLibrary reports these as the library's version.
inline constexpr std::uint16_t ZelnotesLibMajorVersion = 1;
inline constexpr std::uint16_t ZelnotesLibMinorVersion = 1;

// Each interface's Uuid below is set from one of these, so the constant and the class cannot drift
// apart.
inline constexpr IID IID_IZelnoteAdd = MakeGuid("{D1E79ACF-AA4C-4443-9412-544C691B5AC7}");
inline constexpr IID IID_IZelnoteAddDlg = MakeGuid("{391DC266-E93E-4D98-8A80-387E8DE6AD20}");
inline constexpr IID IID_IZelnotesAddFolderDlg = MakeGuid("{E3057264-8CFA-41C3-B4E1-F28BDBA906BD}");
inline constexpr IID IID_IZelnotesReporter = MakeGuid("{C5FC64D9-AC02-4025-9640-44D475ECA516}");
inline constexpr IID IID_IZelnotesPrefs = MakeGuid("{A33AC156-4DF9-410F-B6BE-1FBF697E89D0}");

// Class identifiers select the coclass both for the Co* helpers and for FindCoClass.
inline constexpr CLSID CLASS_ZelnoteAdd = MakeGuid("{FF6FC594-AF97-4432-A131-F0CC91A908ED}");
inline constexpr CLSID CLASS_ZelnoteAddDlg = MakeGuid("{69DFC928-E9F3-4B1E-8A50-789E6DBA313D}");
inline constexpr CLSID CLASS_ZelnotesAddFolderDlg = MakeGuid("{65389611-A203-4D41-B51B-B46E722070A0}");
inline constexpr CLSID CLASS_ZelnotesReporter = MakeGuid("{915D73FA-36F4-466E-B7C3-A7052DF53FEB}");
inline constexpr CLSID CLASS_ZelnotesPrefs = MakeGuid("{F2C7F9A4-2150-4C0F-B52F-45F7F30ED0F7}");

// Texts are BSTRs (UTF-16); booleans VARIANT_BOOL (0 false, -1 true); integers 32-bit.
using BSTR = std::u16string;

// Capture receives the page as an IDispatch, from which HtmlDocumentOf recovers the document.
// Callers therefore pass an object made by CreateHtmlDocumentObject, and any other object yields
// no document.
class IZelnoteAdd : public IDispatch {
public:
    static constexpr IID Uuid = IID_IZelnoteAdd;
    virtual HRESULT Capture(IDispatch* PWindowDoc) = 0;

protected:
    // The protected non-virtual destructor prevents deletion through an interface pointer;
    // lifetime is left to reference counting.
    ~IZelnoteAdd() = default;
};

// Declaration order is the vtable layout and must match AddDlgMembers entry for entry. Moving or
// inserting a function shifts the slots of every later member for compiled clients.
class IZelnoteAddDlg : public IDispatch {
public:
    static constexpr IID Uuid = IID_IZelnoteAddDlg;
    virtual HRESULT Show() = 0;
    // Success, FolderAdded and WasAdded have getters only; they are answers read after Show.
    virtual HRESULT get_Success(VARIANT_BOOL* Value) = 0;
    virtual HRESULT get_PasteFromClipboard(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_PasteFromClipboard(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_BaseURL(BSTR* Value) = 0;
    virtual HRESULT put_BaseURL(const BSTR& Value) = 0;
    virtual HRESULT get_Title(BSTR* Value) = 0;
    virtual HRESULT put_Title(const BSTR& Value) = 0;
    virtual HRESULT get_CharSet(BSTR* Value) = 0;
    virtual HRESULT put_CharSet(const BSTR& Value) = 0;
    // ShowMode takes the codes listed beside ZelnoteAddDlgValues::ShowMode.
    virtual HRESULT get_ShowMode(std::int32_t* Value) = 0;
    virtual HRESULT put_ShowMode(std::int32_t Value) = 0;
    virtual HRESULT get_HTML(BSTR* Value) = 0;
    virtual HRESULT put_HTML(const BSTR& Value) = 0;
    virtual HRESULT get_Folder(BSTR* Value) = 0;
    virtual HRESULT put_Folder(const BSTR& Value) = 0;
    virtual HRESULT get_RefTitle(BSTR* Value) = 0;
    virtual HRESULT put_RefTitle(const BSTR& Value) = 0;
    virtual HRESULT get_Comments(BSTR* Value) = 0;
    virtual HRESULT put_Comments(const BSTR& Value) = 0;
    virtual HRESULT get_FolderAdded(VARIANT_BOOL* Value) = 0;
    // MarkColor, MarkBgColor, AutoEditOnAppend, SaveImages, FolderToStore and NewNote are
    // write-only: settings passed into Show, with nothing to read back.
    virtual HRESULT put_MarkColor(std::int32_t Value) = 0;
    virtual HRESULT put_MarkBgColor(std::int32_t Value) = 0;
    virtual HRESULT put_AutoEditOnAppend(VARIANT_BOOL Value) = 0;
    virtual HRESULT put_SaveImages(VARIANT_BOOL Value) = 0;
    virtual HRESULT put_FolderToStore(const BSTR& Value) = 0;
    virtual HRESULT get_ConfirmAddNote(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ConfirmAddNote(VARIANT_BOOL Value) = 0;
    virtual HRESULT put_NewNote(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_PrevFolder(BSTR* Value) = 0;
    virtual HRESULT put_PrevFolder(const BSTR& Value) = 0;
    virtual HRESULT get_PrevTitle(BSTR* Value) = 0;
    virtual HRESULT put_PrevTitle(const BSTR& Value) = 0;
    virtual HRESULT get_PrevBaseURL(BSTR* Value) = 0;
    virtual HRESULT put_PrevBaseURL(const BSTR& Value) = 0;
    virtual HRESULT get_AutoAppendNoteMode(std::int32_t* Value) = 0;
    virtual HRESULT put_AutoAppendNoteMode(std::int32_t Value) = 0;
    virtual HRESULT get_WasAdded(VARIANT_BOOL* Value) = 0;
    virtual HRESULT get_ForceConfirmAddNote(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_ForceConfirmAddNote(VARIANT_BOOL Value) = 0;
    // The captured page's style sheets (its head's <link rel=stylesheet> and <style> elements), kept
    // with the note; empty for none.
    virtual HRESULT get_PageStyles(BSTR* Value) = 0;
    virtual HRESULT put_PageStyles(const BSTR& Value) = 0;

protected:
    ~IZelnoteAddDlg() = default;
};

// Title is input (the suggested name) and output (the chosen, store-relative folder), so it is
// read only after Success, as AskFolder does.
class IZelnotesAddFolderDlg : public IDispatch {
public:
    static constexpr IID Uuid = IID_IZelnotesAddFolderDlg;
    virtual HRESULT Show() = 0;
    virtual HRESULT get_Success(VARIANT_BOOL* Value) = 0;
    virtual HRESULT get_Title(BSTR* Value) = 0;
    virtual HRESULT put_Title(const BSTR& Value) = 0;
    // NewFolder, FolderToStore and Caption are write-only.
    virtual HRESULT put_NewFolder(VARIANT_BOOL Value) = 0;
    virtual HRESULT put_FolderToStore(const BSTR& Value) = 0;
    virtual HRESULT get_AddFromCurrent(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_AddFromCurrent(VARIANT_BOOL Value) = 0;
    virtual HRESULT get_DefFolder(BSTR* Value) = 0;
    virtual HRESULT put_DefFolder(const BSTR& Value) = 0;
    virtual HRESULT put_Caption(const BSTR& Value) = 0;

protected:
    ~IZelnotesAddFolderDlg() = default;
};

// Folder and Title are write-only; the caller sets them, calls Show, then reads Success.
class IZelnotesReporter : public IDispatch {
public:
    static constexpr IID Uuid = IID_IZelnotesReporter;
    virtual HRESULT put_Folder(const BSTR& Value) = 0;
    virtual HRESULT Show() = 0;
    virtual HRESULT get_Success(VARIANT_BOOL* Value) = 0;
    virtual HRESULT put_Title(const BSTR& Value) = 0;

protected:
    ~IZelnotesReporter() = default;
};

class IZelnotesPrefs : public IDispatch {
public:
    static constexpr IID Uuid = IID_IZelnotesPrefs;
    virtual HRESULT Show(std::int32_t Page) = 0;
    virtual HRESULT get_Success(VARIANT_BOOL* Value) = 0;
    virtual HRESULT ShowAbout() = 0;

protected:
    ~IZelnotesPrefs() = default;
};

// The library as data: interfaces with their members in slot order, coclasses, versions, help strings.
namespace ZelnotesLib {
// Each returns a reference to a static record that lives for the whole program, so callers may
// keep the reference.
const TypeLibInfo& TypeLibrary();
const InterfaceInfo& InterfaceIZelnoteAdd();
const InterfaceInfo& InterfaceIZelnoteAddDlg();
const InterfaceInfo& InterfaceIZelnotesAddFolderDlg();
const InterfaceInfo& InterfaceIZelnotesReporter();
const InterfaceInfo& InterfaceIZelnotesPrefs();
// The coclass entry of the library for a class identifier, or nullptr.
const CoClassInfo* FindCoClass(const CLSID& clsid);
} // namespace ZelnotesLib

// Creation helpers: the object by class identifier through COM, asked for its interface. A failure
// raises ComError in the caller.
struct CoZelnoteAddDlg {
    // The pointer holds one reference; the object is released when the last ComPtr to it goes
    // away.
    static ComPtr<IZelnoteAddDlg> Create();
};
struct CoZelnotesAddFolderDlg {
    static ComPtr<IZelnotesAddFolderDlg> Create();
};
struct CoZelnotesReporter {
    static ComPtr<IZelnotesReporter> Create();
};
struct CoZelnotesPrefs {
    static ComPtr<IZelnotesPrefs> Create();
};
