/*
 * Describes the ZelnotesLib type library as static data. Each dual interface has a member table
 * that maps dispatch identifiers and names to accessor functions, and an InterfaceInfo record. A
 * coclass table links each class identifier to one interface record, and a library record holds
 * both tables. Accessor functions expose these records, FindCoClass looks a class up by
 * identifier, and the Co* helpers create objects through COM.
 */
#include "automation/ZelnotesLib_TLB.h"

#include "platform/com/DispatchMembers.h"

#include <array>

namespace ZelnotesLib {
namespace {
// Every interface is marked dual, automation-compatible and dispatchable, so clients can call it
// through the vtable or through IDispatch by name.
constexpr std::uint32_t DualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

using IAdd = IZelnoteAdd;
// Each entry pairs a member function with its dispatch identifier and name; Capture's single
// parameter is published as PWindowDoc.
const MemberInfo AddMembers[] = {
    DispMethod<&IAdd::Capture>(1, "Capture", "PWindowDoc"),
};

using IDlg = IZelnoteAddDlg;
// Entries follow vtable slot order, not identifier order: NewNote (21) follows ConfirmAddNote
// (22), and PrevBaseURL (25) and ForceConfirmAddNote (6) sit out of sequence. A getter and putter
// of one property share an identifier and a name, and write-only properties such as MarkColor have
// only a DispPut.
const MemberInfo AddDlgMembers[] = {
    DispMethod<&IDlg::Show>(1, "Show"),
    DispGet<&IDlg::get_Success>(2, "Success"),
    DispGet<&IDlg::get_PasteFromClipboard>(3, "PasteFromClipboard"),
    DispPut<&IDlg::put_PasteFromClipboard>(3, "PasteFromClipboard"),
    DispGet<&IDlg::get_BaseURL>(4, "BaseURL"),
    DispPut<&IDlg::put_BaseURL>(4, "BaseURL"),
    DispGet<&IDlg::get_Title>(5, "Title"),
    DispPut<&IDlg::put_Title>(5, "Title"),
    DispGet<&IDlg::get_CharSet>(7, "CharSet"),
    DispPut<&IDlg::put_CharSet>(7, "CharSet"),
    DispGet<&IDlg::get_ShowMode>(8, "ShowMode"),
    DispPut<&IDlg::put_ShowMode>(8, "ShowMode"),
    DispGet<&IDlg::get_HTML>(9, "HTML"),
    DispPut<&IDlg::put_HTML>(9, "HTML"),
    DispGet<&IDlg::get_Folder>(10, "Folder"),
    DispPut<&IDlg::put_Folder>(10, "Folder"),
    DispGet<&IDlg::get_RefTitle>(11, "RefTitle"),
    DispPut<&IDlg::put_RefTitle>(11, "RefTitle"),
    DispGet<&IDlg::get_Comments>(12, "Comments"),
    DispPut<&IDlg::put_Comments>(12, "Comments"),
    DispGet<&IDlg::get_FolderAdded>(15, "FolderAdded"),
    DispPut<&IDlg::put_MarkColor>(16, "MarkColor"),
    DispPut<&IDlg::put_MarkBgColor>(17, "MarkBgColor"),
    DispPut<&IDlg::put_AutoEditOnAppend>(18, "AutoEditOnAppend"),
    DispPut<&IDlg::put_SaveImages>(19, "SaveImages"),
    DispPut<&IDlg::put_FolderToStore>(20, "FolderToStore"),
    DispGet<&IDlg::get_ConfirmAddNote>(22, "ConfirmAddNote"),
    DispPut<&IDlg::put_ConfirmAddNote>(22, "ConfirmAddNote"),
    DispPut<&IDlg::put_NewNote>(21, "NewNote"),
    DispGet<&IDlg::get_PrevFolder>(26, "PrevFolder"),
    DispPut<&IDlg::put_PrevFolder>(26, "PrevFolder"),
    DispGet<&IDlg::get_PrevTitle>(27, "PrevTitle"),
    DispPut<&IDlg::put_PrevTitle>(27, "PrevTitle"),
    DispGet<&IDlg::get_PrevBaseURL>(25, "PrevBaseURL"),
    DispPut<&IDlg::put_PrevBaseURL>(25, "PrevBaseURL"),
    DispGet<&IDlg::get_AutoAppendNoteMode>(28, "AutoAppendNoteMode"),
    DispPut<&IDlg::put_AutoAppendNoteMode>(28, "AutoAppendNoteMode"),
    DispGet<&IDlg::get_WasAdded>(29, "WasAdded"),
    DispGet<&IDlg::get_ForceConfirmAddNote>(6, "ForceConfirmAddNote"),
    DispPut<&IDlg::put_ForceConfirmAddNote>(6, "ForceConfirmAddNote"),
    DispGet<&IDlg::get_PageStyles>(30, "PageStyles"),
    DispPut<&IDlg::put_PageStyles>(30, "PageStyles"),
};

using IFolder = IZelnotesAddFolderDlg;
// Title (3) has both accessors because it carries the suggested name in and the chosen folder out;
// NewFolder, FolderToStore and Caption are write-only.
const MemberInfo AddFolderDlgMembers[] = {
    DispMethod<&IFolder::Show>(1, "Show"),
    DispGet<&IFolder::get_Success>(2, "Success"),
    DispGet<&IFolder::get_Title>(3, "Title"),
    DispPut<&IFolder::put_Title>(3, "Title"),
    DispPut<&IFolder::put_NewFolder>(4, "NewFolder"),
    DispPut<&IFolder::put_FolderToStore>(5, "FolderToStore"),
    DispGet<&IFolder::get_AddFromCurrent>(6, "AddFromCurrent"),
    DispPut<&IFolder::put_AddFromCurrent>(6, "AddFromCurrent"),
    DispGet<&IFolder::get_DefFolder>(7, "DefFolder"),
    DispPut<&IFolder::put_DefFolder>(7, "DefFolder"),
    DispPut<&IFolder::put_Caption>(9, "Caption"),
};

using IReporter = IZelnotesReporter;
// Show (2) comes before Success (4) and the Title putter (3), again in slot order rather than by
// identifier.
const MemberInfo ReporterMembers[] = {
    DispPut<&IReporter::put_Folder>(1, "Folder"),
    DispMethod<&IReporter::Show>(2, "Show"),
    DispGet<&IReporter::get_Success>(4, "Success"),
    DispPut<&IReporter::put_Title>(3, "Title"),
};

using IPrefs = IZelnotesPrefs;
// Show takes one argument, published as Page; ShowAbout takes none.
const MemberInfo PrefsMembers[] = {
    DispMethod<&IPrefs::Show>(1, "Show", "Page"),
    DispGet<&IPrefs::get_Success>(2, "Success"),
    DispMethod<&IPrefs::ShowAbout>(3, "ShowAbout"),
};

const InterfaceInfo AddInfo{"IZelnoteAdd", IID_IZelnoteAdd, 1, 0, "Dispatch interface for ZelnoteAddDlg Object",
                            DualFlags,     AddMembers};
const InterfaceInfo AddDlgInfo{"IZelnoteAddDlg", IID_IZelnoteAddDlg, 1, 1, "Dispatch interface for NoteAddDlg Object",
                               DualFlags,        AddDlgMembers};
const InterfaceInfo AddFolderDlgInfo{"IZelnotesAddFolderDlg",
                                     IID_IZelnotesAddFolderDlg,
                                     1,
                                     1,
                                     "Dispatch interface for ZelnotesAddFolderDlg Object",
                                     DualFlags,
                                     AddFolderDlgMembers};
const InterfaceInfo ReporterInfo{
    "IZelnotesReporter", IID_IZelnotesReporter, 1, 0, "Dispatch interface for ZelnotesReporter Object",
    DualFlags,           ReporterMembers};
const InterfaceInfo PrefsInfo{"IZelnotesPrefs", IID_IZelnotesPrefs, 1, 0, "Dispatch interface for ZelnotesPrefs Object",
                              DualFlags,        PrefsMembers};

// Both this list and the coclass table point at the same InterfaceInfo objects, so a change to an
// interface record shows up in both.
const InterfaceInfo* const Interfaces[] = {&AddInfo, &AddDlgInfo, &AddFolderDlgInfo, &ReporterInfo, &PrefsInfo};

// Each coclass record links one class identifier to a single interface record.
const CoClassInfo CoClasses[] = {
    {"ZelnoteAdd", CLASS_ZelnoteAdd, "ZelnoteAddDlg Object", &AddInfo},
    {"ZelnoteAddDlg", CLASS_ZelnoteAddDlg, "NoteAddDlg Object", &AddDlgInfo},
    {"ZelnotesAddFolderDlg", CLASS_ZelnotesAddFolderDlg, "ZelnotesAddFolderDlg Object", &AddFolderDlgInfo},
    {"ZelnotesReporter", CLASS_ZelnotesReporter, "ZelnotesReporter Object", &ReporterInfo},
    {"ZelnotesPrefs", CLASS_ZelnotesPrefs, "ZelnotesPrefs Object", &PrefsInfo},
};

// The version comes from the header constants, so the header and the data stay in step.
const TypeLibInfo Library{
    "ZelnotesLib", LIBID_ZelnotesLib, ZelnotesLibMajorVersion, ZelnotesLibMinorVersion, 1033, "report Library",
    Interfaces,    CoClasses};
} // namespace

const TypeLibInfo& TypeLibrary()
{
    return Library;
}
const InterfaceInfo& InterfaceIZelnoteAdd()
{
    return AddInfo;
}
const InterfaceInfo& InterfaceIZelnoteAddDlg()
{
    return AddDlgInfo;
}
const InterfaceInfo& InterfaceIZelnotesAddFolderDlg()
{
    return AddFolderDlgInfo;
}
const InterfaceInfo& InterfaceIZelnotesReporter()
{
    return ReporterInfo;
}
const InterfaceInfo& InterfaceIZelnotesPrefs()
{
    return PrefsInfo;
}

// Linear search over the five coclass records; an unknown identifier yields nullptr, which callers
// must check.
const CoClassInfo* FindCoClass(const CLSID& clsid)
{
    for (const CoClassInfo& c : CoClasses)
        if (c.clsid == clsid)
            return &c;
    return nullptr;
}
} // namespace ZelnotesLib

// The template argument fixes which interface the new object is asked for, and the result is a
// reference-counted pointer.
ComPtr<IZelnoteAddDlg> CoZelnoteAddDlg::Create()
{
    return CreateComObject<IZelnoteAddDlg>(CLASS_ZelnoteAddDlg);
}

ComPtr<IZelnotesAddFolderDlg> CoZelnotesAddFolderDlg::Create()
{
    return CreateComObject<IZelnotesAddFolderDlg>(CLASS_ZelnotesAddFolderDlg);
}

ComPtr<IZelnotesReporter> CoZelnotesReporter::Create()
{
    return CreateComObject<IZelnotesReporter>(CLASS_ZelnotesReporter);
}

ComPtr<IZelnotesPrefs> CoZelnotesPrefs::Create()
{
    return CreateComObject<IZelnotesPrefs>(CLASS_ZelnotesPrefs);
}
