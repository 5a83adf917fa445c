#include "apps/quinotes/IntZelnoteAdd.h"
#include "apps/quinotes/IntZelnoteAddDlg.h"
#include "apps/quinotes/IntZelnoteAddFolderDlg.h"
#include "apps/quinotes/IntZelnotePrefs.h"
#include "apps/quinotes/IntZelnoteReporter.h"
#include "apps/quinotes/NotesDeskBand.h"
#include "apps/quinotes/NotesMain.h"
#include "core/DebugM.h"
#include "core/RepMakerOptions.h"

#define QUINOTES_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The library's units: settings first, then the class factories in their fixed order. Started by
// the first call of an entry point, when every static object of the library is constructed;
// finished when the library is unloaded or the process ends, saving the settings.
class TQuinotesLibrary {
public:
    TQuinotesLibrary() : m_server(&ZelnotesLib::TypeLibrary())
    {
        InitializeOptions();
        m_server.AddFactory(CreateNotesMainFactory());
        m_server.AddFactory(CreateZelnoteAddFactory());
        m_server.AddFactory(CreateZelnoteAddDlgFactory());
        m_server.AddFactory(CreateZelnotesAddFolderDlgFactory());
        m_server.AddFactory(CreateNotesDeskBandFactory());
        m_server.AddFactory(CreateZelnotesReporterFactory());
        m_server.AddFactory(CreateZelnotesPrefsFactory());
    }
    ~TQuinotesLibrary() { FinalizeOptions(); }

    TComServer& Server() { return m_server; }

private:
    TComServer m_server;
};

TQuinotesLibrary& Library()
{
    static TQuinotesLibrary library;
    return library;
}
} // namespace

QUINOTES_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    try {
        return Library().Server().GetClassObject(clsid, iid, object);
    } catch (...) {
        DebugM::Log("quinotes.DllGetClassObject");
        return E_UNEXPECTED;
    }
}

QUINOTES_EXPORT HRESULT DllCanUnloadNow()
{
    return TComServer::CanUnloadNow();
}

QUINOTES_EXPORT HRESULT DllRegisterServer()
{
    try {
        Library().Server().RegisterServer();
        return S_OK;
    } catch (...) {
        DebugM::Log("quinotes.DllRegisterServer");
        return SELFREG_E_CLASS;
    }
}

QUINOTES_EXPORT HRESULT DllUnregisterServer()
{
    try {
        Library().Server().UnregisterServer();
        return S_OK;
    } catch (...) {
        DebugM::Log("quinotes.DllUnregisterServer");
        return SELFREG_E_CLASS;
    }
}
