#include "IntZelnoteAdd.h"

TZelnoteAdd::TZelnoteAdd() : TAutoObject(ZelnotesLib::InterfaceIZelnoteAdd())
{
}

HRESULT TZelnoteAdd::Capture(IDispatch*)
{
    // No capture pipeline is built into the library: nothing is captured, and the caller gets S_OK
    // as from every capture.
    return S_OK;
}

std::unique_ptr<TComObjectFactory> CreateZelnoteAddFactory()
{
    return std::make_unique<TAutoObjectFactory>(ZelnotesLib::TypeLibrary(), *ZelnotesLib::FindCoClass(CLASS_ZelnoteAdd),
                                                []() -> IUnknown* { return static_cast<IZelnoteAdd*>(new TZelnoteAdd); });
}
