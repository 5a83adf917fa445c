#pragma once

#include "platform/com/Dispatch.h"

#include <span>
#include <string>
#include <string_view>

// A type library held as data: what the registry and IDispatch need to know of the library, its
// interfaces and their members, and its coclasses.

enum class MemberKind : std::uint16_t {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
};

// Calls one member of the interface behind self with at most one argument (none for a getter, the
// value for a setter, the parameter for a method that has one) and stores a getter's value in result.
using DispatchThunk = HRESULT (*)(IDispatch* self, const VARIANT* arg, VARIANT* result);

struct MemberInfo {
    DISPID dispId;
    MemberKind kind;
    std::string_view name;
    VARTYPE type;               // the property's type, or the method's parameter type (VT_EMPTY: none)
    std::string_view paramName; // "Value" for properties
    DispatchThunk call;
};

// Interface flags of a type library.
inline constexpr std::uint32_t TYPEFLAG_FDUAL = 0x40;
inline constexpr std::uint32_t TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr std::uint32_t TYPEFLAG_FDISPATCHABLE = 0x1000;

struct InterfaceInfo {
    std::string_view name;
    IID iid;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::string_view helpString;
    std::uint32_t flags;
    // In the order of the interface's slots after the seven of IDispatch.
    std::span<const MemberInfo> members;
};

struct CoClassInfo {
    std::string_view name;
    CLSID clsid;
    std::string_view helpString;
    const InterfaceInfo* defaultInterface;
};

struct TypeLibInfo {
    std::string_view name;
    GUID libid;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    LCID lcid;
    std::string_view helpString;
    std::span<const InterfaceInfo* const> interfaces;
    std::span<const CoClassInfo> coClasses;
};

// The programmatic identifier of a coclass: library name, a point, coclass name.
std::string ProgIDOf(const TypeLibInfo& lib, const CoClassInfo& coClass);

// Resolves names to DISPIDs for an interface; the IDispatch::GetIDsOfNames of every automation object.
HRESULT DispatchGetIDsOfNames(const InterfaceInfo& info, const std::u16string* names, std::uint32_t count,
                              DISPID* dispIds);

// Calls a member by DISPID with the arguments of Invoke; the IDispatch::Invoke of every automation
// object. A member that fails gives DISP_E_EXCEPTION with its code in excepInfo.
HRESULT DispatchInvoke(const InterfaceInfo& info, IDispatch* self, DISPID dispId, std::uint16_t flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr);
