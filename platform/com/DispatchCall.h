#pragma once

#include "platform/com/Dispatch.h"

#include <string_view>
#include <vector>

// Late-bound calls through IDispatch, as a script makes them: name -> DISPID, then Invoke.
namespace DispatchCall {

HRESULT GetDispID(IDispatch* object, std::u16string_view name, DISPID* dispId);

// Each returns the result of Invoke; with DISP_E_EXCEPTION, excepInfo (when given) says why.
HRESULT Get(IDispatch* object, DISPID dispId, VARIANT* result, EXCEPINFO* excepInfo = nullptr);
HRESULT Put(IDispatch* object, DISPID dispId, const VARIANT& value, EXCEPINFO* excepInfo = nullptr);
// Arguments in the order they are written in the call.
HRESULT Call(IDispatch* object, DISPID dispId, const std::vector<VARIANT>& args, VARIANT* result = nullptr,
             EXCEPINFO* excepInfo = nullptr);

} // namespace DispatchCall
