/*
 * Automation object for the preferences dialog and the About box, with Success as the shared
 * outcome: a failed Show clears it, and ShowAbout sets it from the About box's result.
 */
#include "apps/quinotes/IntZelnotePrefs.h"

#include "core/DebugM.h"
#include "platform/com/PropertyAccess.h"
#include "platform/ui/AboutBox.h"
#include "platform/ui/Ui.h"
#include "prefs/gtk/PrefsDialog.h"

#include <stdexcept>

TZelnotesPrefs::TZelnotesPrefs() : TAutoObject(ZelnotesLib::InterfaceIZelnotesPrefs()) {}

HRESULT TZelnotesPrefs::Show(std::int32_t Page)
{
    try {
        ShowPreferences(m_values, Page);
        return S_OK;
    } catch (...) {
        // Without a display the caller learns that nothing was shown.
        DebugM::Log("TZelnotesPrefs.Show");
        m_values.Success = false;
        return SAFECALL_E_FAILURE;
    }
}

HRESULT TZelnotesPrefs::get_Success(VARIANT_BOOL* Value)
{
    return PropertyAccess::Get(m_values.Success, Value);
}

HRESULT TZelnotesPrefs::ShowAbout()
{
    try {
        // Success is cleared first, so a missing display or any throw leaves it false; unlike
        // Show, ShowAbout still returns S_OK on failure.
        m_values.Success = false;
        // The About box cannot open without GTK, so that case becomes a throw and is handled by
        // the same catch.
        if (!Ui::InitGtk())
            throw std::runtime_error("the About box needs a display");
        m_values.Success = Ui::ShowAbout();
    } catch (...) {
        DebugM::Log("TZelnotesPrefs.ShowAbout");
    }
    return S_OK;
}

std::unique_ptr<TComObjectFactory> CreateZelnotesPrefsFactory()
{
    return std::make_unique<TAutoObjectFactory>(
        ZelnotesLib::TypeLibrary(), *ZelnotesLib::FindCoClass(CLASS_ZelnotesPrefs),
        []() -> IUnknown* { return static_cast<IZelnotesPrefs*>(new TZelnotesPrefs); });
}
