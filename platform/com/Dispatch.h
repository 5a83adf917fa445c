#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <variant>

// Automation: IDispatch, the VARIANT it passes values in, and the argument block of Invoke.

using DISPID = std::int32_t;
using LCID = std::uint32_t;
using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;

inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;

// The value kinds automation passes here.
enum : VARTYPE { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9, VT_BOOL = 11 };

class VARIANT;
struct DISPPARAMS;
struct EXCEPINFO;
struct InterfaceInfo;

class IDispatch : public IUnknown {
public:
    static constexpr IID Uuid = MakeGuid("{00020400-0000-0000-C000-000000000046}");

    // 1 when the object describes its interface, 0 otherwise.
    virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
    // The description of the object's interface from its type library; index 0 only.
    virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, const InterfaceInfo** info) = 0;
    // Names compare without regard to case; an unknown name gives DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    virtual HRESULT GetIDsOfNames(const IID& iid, const std::u16string* names, std::uint32_t count, LCID lcid,
                                  DISPID* dispIds) = 0;
    virtual HRESULT Invoke(DISPID dispId, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) = 0;

protected:
    ~IDispatch() = default;
};

inline constexpr IID IID_IDispatch = IDispatch::Uuid;

// A small VARIANT: empty, VARIANT_BOOL, 32-bit integer, BSTR (UTF-16 text) or IDispatch.
class VARIANT {
public:
    VARIANT() = default;

    static VARIANT Bool(bool value);
    static VARIANT Int(std::int32_t value);
    static VARIANT String(std::u16string value);
    static VARIANT Dispatch(IDispatch* value); // takes a reference of its own

    VARTYPE vt() const;
    bool IsEmpty() const { return vt() == VT_EMPTY; }

    // Coercion to the type a member expects, as VariantChangeType does it: S_OK, or
    // DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with the output unchanged.
    // Booleans become -1/0 and "True"/"False"; texts are read as "True"/"False" or decimal numbers;
    // empty becomes false, 0, "" or no object.
    HRESULT AsBool(VARIANT_BOOL* out) const;
    HRESULT AsInt32(std::int32_t* out) const;
    HRESULT AsString(std::u16string* out) const;
    HRESULT AsDispatch(ComPtr<IDispatch>* out) const;

    friend bool operator==(const VARIANT&, const VARIANT&) = default;

private:
    struct BoolValue {
        VARIANT_BOOL value;
        friend bool operator==(const BoolValue&, const BoolValue&) = default;
    };
    struct DispatchValue {
        ComPtr<IDispatch> value;
        friend bool operator==(const DispatchValue& a, const DispatchValue& b)
        {
            return a.value.Get() == b.value.Get();
        }
    };
    std::variant<std::monostate, BoolValue, std::int32_t, std::u16string, DispatchValue> m_value;
};

// Arguments of Invoke, last argument first, as automation passes them; a property put names its
// one argument DISPID_PROPERTYPUT.
struct DISPPARAMS {
    VARIANT* rgvarg = nullptr;
    DISPID* rgdispidNamedArgs = nullptr;
    std::uint32_t cArgs = 0;
    std::uint32_t cNamedArgs = 0;
};

// Filled by Invoke when it returns DISP_E_EXCEPTION.
struct EXCEPINFO {
    std::u16string bstrSource;
    std::u16string bstrDescription;
    HRESULT scode = S_OK;
};
