/*
 * Automation object for the report wizard: callers put Folder and Title, call Show, then read
 * Success. All three live in m_values, which ShowReportWizard receives as a whole.
 */
#include "apps/quinotes/IntZelnoteReporter.h"

#include "core/DebugM.h"
#include "platform/com/PropertyAccess.h"
#include "reports/wizard/gtk/ReportWizardDialog.h"

using namespace PropertyAccess;

TZelnotesReporter::TZelnotesReporter() : TAutoObject(ZelnotesLib::InterfaceIZelnotesReporter()) {}

// Folder and Title are write-only from automation.
HRESULT TZelnotesReporter::put_Folder(const BSTR& Value)
{
    return Put(m_values.Folder, Value);
}

HRESULT TZelnotesReporter::Show()
{
    try {
        // After a normal return, Success holds whatever the wizard left in m_values; this method
        // sets it only on the failure path.
        ShowReportWizard(m_values);
        return S_OK;
    } catch (...) {
        // Without a display the caller learns that nothing was shown.
        DebugM::Log("TZelnotesReporter.Show");
        m_values.Success = false;
        return SAFECALL_E_FAILURE;
    }
}

HRESULT TZelnotesReporter::get_Success(VARIANT_BOOL* Value)
{
    return Get(m_values.Success, Value);
}

HRESULT TZelnotesReporter::put_Title(const BSTR& Value)
{
    return Put(m_values.Title, Value);
}

std::unique_ptr<TComObjectFactory> CreateZelnotesReporterFactory()
{
    return std::make_unique<TAutoObjectFactory>(
        ZelnotesLib::TypeLibrary(), *ZelnotesLib::FindCoClass(CLASS_ZelnotesReporter),
        []() -> IUnknown* { return static_cast<IZelnotesReporter*>(new TZelnotesReporter); });
}
