#pragma once

#include "platform/com/ComServer.h"

// Property accessors of automation objects: a getter returns the stored value, a setter stores the
// value and does nothing else. Booleans are stored as bool and travel as VARIANT_BOOL.
namespace PropertyAccess {

template <class T> HRESULT Get(const T& field, T* value) noexcept
{
    if (!value)
        return E_POINTER;
    return SafeCall([&] { *value = field; });
}

inline HRESULT Get(bool field, VARIANT_BOOL* value) noexcept
{
    if (!value)
        return E_POINTER;
    *value = field ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

template <class T> HRESULT Put(T& field, const T& value) noexcept
{
    return SafeCall([&] { field = value; });
}

inline HRESULT Put(bool& field, VARIANT_BOOL value) noexcept
{
    field = value != VARIANT_FALSE;
    return S_OK;
}

} // namespace PropertyAccess
