/*
 * Builds a dual interface's MemberInfo entries at compile time from member-function pointers.
 * MemberFunction splits a pointer into its interface and its single argument type, VarTypeOf maps
 * that type to a VARTYPE, and one of the Call templates becomes the entry's call pointer. During
 * Invoke, that pointer casts the IDispatch back to the interface. It then either coerces the
 * incoming VARIANT through ArgHolder before calling, or turns a getter's out value into a VARIANT
 * through ToVariant.
 */
#pragma once

#include "platform/com/TypeInfo.h"

#include <type_traits>

// Builds the MemberInfo entries of a dual interface from its member functions, so each entry of a
// type library's member table names the slot it calls:
//   DispGet<&IFoo::get_Title>(5, "Title"), DispPut<&IFoo::put_Title>(5, "Title")
namespace DispatchMembers {

// Only members returning HRESULT with zero or one parameter match a specialization; any other
// signature hits the undefined primary template and fails to compile.
template <class T> struct MemberFunction;
template <class I> struct MemberFunction<HRESULT (I::*)()> {
    using Interface = I;
    using Arg = void;
};
template <class I, class A> struct MemberFunction<HRESULT (I::*)(A)> {
    using Interface = I;
    using Arg = A;
};

template <class T> constexpr VARTYPE VarTypeOf()
{
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return VT_BOOL;
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return VT_I4;
    else if constexpr (std::is_same_v<T, std::u16string>)
        return VT_BSTR;
    else {
        // Any argument type other than these four stops compilation here, because every Disp
        // builder calls VarTypeOf for its type.
        static_assert(std::is_same_v<T, IDispatch*>, "automation members take booleans, integers, texts or IDispatch");
        return VT_DISPATCH;
    }
}

// What a member receives for an argument of type T: the coerced value, held for the call.
template <class T> struct ArgHolder {
    T value{};
    HRESULT From(const VARIANT& v)
    {
        if constexpr (std::is_same_v<T, VARIANT_BOOL>)
            return v.AsBool(&value);
        else if constexpr (std::is_same_v<T, std::int32_t>)
            return v.AsInt32(&value);
        else
            return v.AsString(&value);
    }
    const T& Get() const { return value; }
};
// An IDispatch argument is held in a ComPtr filled by AsDispatch, and the member receives the raw
// pointer from it.
template <> struct ArgHolder<IDispatch*> {
    ComPtr<IDispatch> value;
    HRESULT From(const VARIANT& v) { return v.AsDispatch(&value); }
    IDispatch* Get() const { return value.Get(); }
};

template <class T> VARIANT ToVariant(const T& value)
{
    if constexpr (std::is_same_v<T, VARIANT_BOOL>)
        return VARIANT::Bool(value != VARIANT_FALSE);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return VARIANT::Int(value);
    else
        return VARIANT::String(value);
}

// A getter's parameter is T*, so remove_pointer gives the stored type. The VARIANT is written only
// when the member succeeds and the caller asked for a result.
template <auto Fn> HRESULT CallGet(IDispatch* self, const VARIANT*, VARIANT* result)
{
    using F = MemberFunction<decltype(Fn)>;
    using T = std::remove_pointer_t<typename F::Arg>;
    T value{};
    const HRESULT hr = (static_cast<typename F::Interface*>(self)->*Fn)(&value);
    if (SUCCEEDED(hr) && result)
        *result = ToVariant(value);
    return hr;
}

template <auto Fn> HRESULT CallWithArg(IDispatch* self, const VARIANT* arg, VARIANT*)
{
    using F = MemberFunction<decltype(Fn)>;
    ArgHolder<std::remove_cvref_t<typename F::Arg>> holder;
    // A coercion failure such as DISP_E_TYPEMISMATCH returns before the member runs. arg must not
    // be null; DispatchInvoke passes the first rgvarg entry whenever one argument is expected.
    const HRESULT hr = holder.From(*arg);
    if (FAILED(hr))
        return hr;
    return (static_cast<typename F::Interface*>(self)->*Fn)(holder.Get());
}

template <auto Fn> HRESULT CallWithoutArg(IDispatch* self, const VARIANT*, VARIANT*)
{
    using F = MemberFunction<decltype(Fn)>;
    return (static_cast<typename F::Interface*>(self)->*Fn)();
}

} // namespace DispatchMembers

template <auto Fn> constexpr MemberInfo DispGet(DISPID dispId, std::string_view name)
{
    using namespace DispatchMembers;
    using T = std::remove_pointer_t<typename MemberFunction<decltype(Fn)>::Arg>;
    // For example, a get_Title taking std::u16string* yields a PropertyGet entry of type VT_BSTR,
    // with its parameter named "Value".
    return {dispId, MemberKind::PropertyGet, name, VarTypeOf<T>(), "Value", &CallGet<Fn>};
}

template <auto Fn> constexpr MemberInfo DispPut(DISPID dispId, std::string_view name)
{
    using namespace DispatchMembers;
    using T = std::remove_cvref_t<typename MemberFunction<decltype(Fn)>::Arg>;
    // remove_cvref lets a setter that takes const std::u16string& still map to VT_BSTR.
    return {dispId, MemberKind::PropertyPut, name, VarTypeOf<T>(), "Value", &CallWithArg<Fn>};
}

template <auto Fn>
constexpr MemberInfo DispMethod(DISPID dispId, std::string_view name, std::string_view paramName = {})
{
    using namespace DispatchMembers;
    using A = typename MemberFunction<decltype(Fn)>::Arg;
    // A method without a parameter gets type VT_EMPTY, which DispatchInvoke reads as zero expected
    // arguments. With one parameter, paramName lets DispatchGetIDsOfNames resolve it as a named
    // parameter.
    if constexpr (std::is_void_v<A>)
        return {dispId, MemberKind::Method, name, VT_EMPTY, {}, &CallWithoutArg<Fn>};
    else
        return {dispId, MemberKind::Method, name, VarTypeOf<std::remove_cvref_t<A>>(), paramName, &CallWithArg<Fn>};
}
