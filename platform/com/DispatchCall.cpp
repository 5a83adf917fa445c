/*
 * Wraps IDispatch late binding the way a script uses it: GetDispID turns one name into a DISPID,
 * and Get, Put and Call then build the DISPPARAMS block Invoke expects for a property read, a
 * property write or a method call. Each passes IID_NULL and locale 0, and returns Invoke's result
 * as it is.
 */
#include "platform/com/DispatchCall.h"

namespace DispatchCall {

HRESULT GetDispID(IDispatch* object, std::u16string_view name, DISPID* dispId)
{
    if (!object || !dispId)
        return E_POINTER;
    // GetIDsOfNames takes an array of owned strings, so the view is copied into one string and
    // passed as a one-element array.
    const std::u16string text(name);
    return object->GetIDsOfNames(IID_NULL, &text, 1, 0, dispId);
}

HRESULT Get(IDispatch* object, DISPID dispId, VARIANT* result, EXCEPINFO* excepInfo)
{
    if (!object)
        return E_POINTER;
    DISPPARAMS params;
    // Both flags are set, so the name may be a method or a property getter; DispatchInvoke tries
    // the method first.
    return object->Invoke(dispId, IID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &params, result, excepInfo,
                          nullptr);
}

HRESULT Put(IDispatch* object, DISPID dispId, const VARIANT& value, EXCEPINFO* excepInfo)
{
    if (!object)
        return E_POINTER;
    VARIANT arg = value;
    DISPID named = DISPID_PROPERTYPUT;
    // The one argument is named DISPID_PROPERTYPUT, which is the only named form DispatchInvoke
    // accepts.
    DISPPARAMS params{&arg, &named, 1, 1};
    return object->Invoke(dispId, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, excepInfo, nullptr);
}

HRESULT Call(IDispatch* object, DISPID dispId, const std::vector<VARIANT>& args, VARIANT* result, EXCEPINFO* excepInfo)
{
    if (!object)
        return E_POINTER;
    // Automation passes arguments last first, so args {a, b} become rgvarg {b, a}.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
    std::uint32_t argErr = 0;
    return object->Invoke(dispId, IID_NULL, 0, DISPATCH_METHOD, &params, result, excepInfo, &argErr);
}

} // namespace DispatchCall
