/*
 * Implements late-bound calls. Get, Put and Call each look up the member by name with Member,
 * invoke it through DispatchCall, and pass the HRESULT to Check. Check throws ComError naming the
 * member, with any description the object gave. The typed getters add a VARIANT conversion on top
 * of Get.
 */
#include "apps/quinotes/host/Automation.h"

#include "platform/Utf.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/DispatchCall.h"

namespace Automation {
namespace {
DISPID Member(IDispatch* object, std::string_view name)
{
    if (!object)
        throw ComError(E_POINTER, std::string(name));
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = DispatchCall::GetDispID(object, Utf::ToUtf16(std::string(name)), &id);
    if (FAILED(hr))
        throw ComError(hr, "unknown member " + std::string(name));
    return id;
}

void Check(HRESULT hr, std::string_view name, const EXCEPINFO& info)
{
    if (FAILED(hr)) {
        std::string why = std::string(name);
        // The description is appended only when the object filled one in, giving for example
        // "Title: " followed by that description.
        if (!info.bstrDescription.empty())
            why += ": " + Utf::ToUtf8(info.bstrDescription);
        throw ComError(hr, why);
    }
}
} // namespace

bool IsOurProgID(std::string_view progId)
{
    constexpr std::string_view prefix = "ZelnotesLib.";
    // A case-sensitive prefix test that also needs a name after the dot: ZelnotesLib.ZelnotesPrefs
    // passes, while a bare ZelnotesLib. or zelnoteslib.ZelnotesPrefs does not.
    return progId.size() > prefix.size() && progId.substr(0, prefix.size()) == prefix;
}

ComPtr<IDispatch> Create(std::string_view progId)
{
    // The prefix is checked before the ProgID lookup, so no class outside ZelnotesLib can be
    // created through here.
    if (!IsOurProgID(progId))
        throw ComError(CO_E_CLASSSTRING, "not an object of ZelnotesLib: " + std::string(progId));
    CLSID clsid;
    const HRESULT hr = CLSIDFromProgID(progId, &clsid);
    if (FAILED(hr))
        throw ComError(hr, "unregistered " + std::string(progId));
    return CreateComObject<IDispatch>(clsid);
}

VARIANT Get(IDispatch* object, std::string_view name)
{
    VARIANT result;
    EXCEPINFO info;
    Check(DispatchCall::Get(object, Member(object, name), &result, &info), name, info);
    return result;
}

void Put(IDispatch* object, std::string_view name, const VARIANT& value)
{
    EXCEPINFO info;
    Check(DispatchCall::Put(object, Member(object, name), value, &info), name, info);
}

VARIANT Call(IDispatch* object, std::string_view name, const std::vector<VARIANT>& args)
{
    VARIANT result;
    EXCEPINFO info;
    Check(DispatchCall::Call(object, Member(object, name), args, &result, &info), name, info);
    return result;
}

bool GetBool(IDispatch* object, std::string_view name)
{
    VARIANT_BOOL value = VARIANT_FALSE;
    // A VARIANT that cannot be read as the requested type fails in OleCheck, so these getters
    // throw rather than return a default.
    OleCheck(Get(object, name).AsBool(&value));
    return value != VARIANT_FALSE;
}

std::string GetString(IDispatch* object, std::string_view name)
{
    std::u16string value;
    OleCheck(Get(object, name).AsString(&value));
    return Utf::ToUtf8(value);
}

std::int32_t GetInt(IDispatch* object, std::string_view name)
{
    std::int32_t value = 0;
    OleCheck(Get(object, name).AsInt32(&value));
    return value;
}

} // namespace Automation
