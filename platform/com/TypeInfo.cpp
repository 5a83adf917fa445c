/*
 * Answers IDispatch from a type library's member table. DispatchGetIDsOfNames matches names to
 * entries without regard to ASCII case. DispatchInvoke picks an entry by DISPID and call flags,
 * checks the argument count and named arguments, and then runs the entry's call pointer. A failure
 * of the member itself, or an exception, becomes DISP_E_EXCEPTION with EXCEPINFO filled; argument
 * errors and coercion errors are returned as they are.
 */
#include "platform/com/TypeInfo.h"

#include "platform/Utf.h"

namespace {
// Only A-Z fold to lower case, so "title" matches "Title" while other letters must match exactly.
// Lengths are compared in code units.
bool SameName(std::u16string_view name, std::string_view ascii)
{
    if (name.size() != ascii.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t a = name[i];
        const char16_t b = static_cast<unsigned char>(ascii[i]);
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        if (lower(a) != lower(b))
            return false;
    }
    return true;
}

// The first entry in table order wins; one DISPID can have a getter, a setter and a method entry
// side by side.
const MemberInfo* FindMember(const InterfaceInfo& info, DISPID dispId, MemberKind kind)
{
    for (const MemberInfo& m : info.members)
        if (m.dispId == dispId && m.kind == kind)
            return &m;
    return nullptr;
}

const MemberInfo* Choose(const InterfaceInfo& info, DISPID dispId, std::uint16_t flags)
{
    // Put flags decide alone. Otherwise, with DISPATCH_METHOD and DISPATCH_PROPERTYGET both set,
    // as DispatchCall::Get sends them, a method entry wins over a getter with the same DISPID.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
        return FindMember(info, dispId, MemberKind::PropertyPut);
    const MemberInfo* member = nullptr;
    if (flags & DISPATCH_METHOD)
        member = FindMember(info, dispId, MemberKind::Method);
    if (!member && (flags & DISPATCH_PROPERTYGET))
        member = FindMember(info, dispId, MemberKind::PropertyGet);
    return member;
}
} // namespace

std::string ProgIDOf(const TypeLibInfo& lib, const CoClassInfo& coClass)
{
    // For example, library "Lib" and coclass "Doc" give "Lib.Doc".
    return std::string(lib.name) + "." + std::string(coClass.name);
}

HRESULT DispatchGetIDsOfNames(const InterfaceInfo& info, const std::u16string* names, std::uint32_t count,
                              DISPID* dispIds)
{
    if (!names || !dispIds)
        return E_POINTER;
    // With zero names, neither array is read or written.
    if (count == 0)
        return S_OK;
    const MemberInfo* member = nullptr;
    for (const MemberInfo& m : info.members) {
        if (SameName(names[0], m.name)) {
            member = &m;
            break;
        }
    }
    HRESULT hr = S_OK;
    dispIds[0] = member ? member->dispId : DISPID_UNKNOWN;
    if (!member)
        hr = DISP_E_UNKNOWNNAME;
    // Further names are parameters of the member: their positions.
    for (std::uint32_t i = 1; i < count; ++i) {
        // A further name gets position 0 when it matches the parameter name of a method with the
        // member's DISPID; members take at most one argument.
        dispIds[i] = DISPID_UNKNOWN;
        if (!member)
            continue;
        for (const MemberInfo& m : info.members) {
            if (m.dispId == member->dispId && m.kind == MemberKind::Method && !m.paramName.empty() &&
                SameName(names[i], m.paramName))
                dispIds[i] = 0;
        }
        // One unmatched name makes the whole call DISP_E_UNKNOWNNAME, yet the ids that did match
        // are still written.
        if (dispIds[i] == DISPID_UNKNOWN)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT DispatchInvoke(const InterfaceInfo& info, IDispatch* self, DISPID dispId, std::uint16_t flags,
                       DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr)
{
    // The source is the interface name and the description is HResultText of the code.
    // DISP_E_EXCEPTION is returned whether or not excepInfo is given.
    auto fail = [&](HRESULT code) {
        if (excepInfo) {
            excepInfo->bstrSource = Utf::ToUtf16(info.name);
            excepInfo->bstrDescription = Utf::ToUtf16(HResultText(code));
            excepInfo->scode = code;
        }
        return DISP_E_EXCEPTION;
    };
    try {
        if (!self)
            return E_POINTER;
        const DISPPARAMS none;
        // A null params block counts as no arguments at all.
        const DISPPARAMS& p = params ? *params : none;
        if (p.cArgs > 0 && !p.rgvarg)
            return E_INVALIDARG;
        const MemberInfo* member = Choose(info, dispId, flags);
        if (!member)
            return DISP_E_MEMBERNOTFOUND;

        // Getters and methods without a parameter take 0 arguments; setters and one-parameter
        // methods take 1.
        const std::uint32_t expected = member->kind == MemberKind::PropertyGet || member->type == VT_EMPTY ? 0 : 1;
        if (p.cNamedArgs > 0) {
            const bool namedPut = member->kind == MemberKind::PropertyPut && p.cNamedArgs == 1 && p.rgdispidNamedArgs &&
                                  p.rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
            if (!namedPut)
                return DISP_E_NONAMEDARGS;
        }
        if (p.cArgs != expected)
            return DISP_E_BADPARAMCOUNT;

        VARIANT value;
        // The result goes into a local first, so the caller's result is left untouched when the
        // member fails.
        const HRESULT hr = member->call(self, expected ? &p.rgvarg[0] : nullptr, &value);
        if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW) {
            // The argument could not be coerced: the member was not called.
            if (argErr)
                *argErr = 0;
            return hr;
        }
        // A member's own failure, such as SAFECALL_E_FAILURE from an accessor whose body raised,
        // is reported through EXCEPINFO.
        if (FAILED(hr))
            return fail(hr);
        if (result)
            *result = std::move(value);
        return S_OK;
    } catch (...) {
        // Any exception raised while choosing or calling the member is reported as
        // SAFECALL_E_FAILURE.
        return fail(SAFECALL_E_FAILURE);
    }
}
