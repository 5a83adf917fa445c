#pragma once

#include "platform/com/Dispatch.h"

#include <string>
#include <string_view>
#include <vector>

// Late-bound use of the automation objects, as a page script uses them: created by ProgID through
// the COM runtime, members found by name (GetIDsOfNames) and called through Invoke. Every failure
// raises ComError naming the member.
namespace Automation {

// Only the objects of our type library may be created from a browser's request.
bool IsOurProgID(std::string_view progId);

ComPtr<IDispatch> Create(std::string_view progId);
VARIANT Get(IDispatch* object, std::string_view name);
void Put(IDispatch* object, std::string_view name, const VARIANT& value);
VARIANT Call(IDispatch* object, std::string_view name, const std::vector<VARIANT>& args = {});

bool GetBool(IDispatch* object, std::string_view name);
std::string GetString(IDispatch* object, std::string_view name);
std::int32_t GetInt(IDispatch* object, std::string_view name);

} // namespace Automation
