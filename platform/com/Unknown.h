#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <cstdint>
#include <utility>

// The root of every COM interface. Interfaces are abstract classes whose virtual functions are the
// interface's slots in order; each names its identifier as Uuid. Objects are destroyed by their
// last Release, never through an interface pointer.
class IUnknown {
public:
    static constexpr IID Uuid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

inline constexpr IID IID_IUnknown = IUnknown::Uuid;

// Holds one reference to an interface and releases it when it goes.
template <class T> class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Shares p: takes a reference of its own.
    explicit ComPtr(T* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns (the result of an out-parameter).
    static ComPtr Attach(T* p) noexcept
    {
        ComPtr result;
        result.m_p = p;
        return result;
    }
    // Hands the reference to the caller.
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    void Reset() noexcept
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    void Swap(ComPtr& other) noexcept { std::swap(m_p, other.m_p); }

    T* Get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // The object's interface U (named by U::Uuid), or an empty pointer when it has none.
    template <class U> ComPtr<U> As() const
    {
        ComPtr<U> result;
        QueryInterface(&result);
        return result;
    }
    template <class U> HRESULT QueryInterface(ComPtr<U>* out) const
    {
        *out = nullptr;
        if (!m_p)
            return E_POINTER;
        void* raw = nullptr;
        const HRESULT hr = m_p->QueryInterface(U::Uuid, &raw);
        if (SUCCEEDED(hr))
            *out = ComPtr<U>::Attach(static_cast<U*>(raw));
        return hr;
    }

private:
    T* m_p = nullptr;
};

class IClassFactory : public IUnknown {
public:
    static constexpr IID Uuid = MakeGuid("{00000001-0000-0000-C000-000000000046}");

    virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;

protected:
    ~IClassFactory() = default;
};

inline constexpr IID IID_IClassFactory = IClassFactory::Uuid;
