#include "apps/quinotes/IntZelnoteReporter.h"

#include "platform/com/PropertyAccess.h"

using namespace PropertyAccess;

TZelnotesReporter::TZelnotesReporter() : TAutoObject(ZelnotesLib::InterfaceIZelnotesReporter()) {}

HRESULT TZelnotesReporter::put_Folder(const BSTR& Value)
{
    return Put(m_values.Folder, Value);
}

HRESULT TZelnotesReporter::Show()
{
    // No report wizard is built into the library: no report is made and Success stays false.
    return S_OK;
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
