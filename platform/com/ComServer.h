#pragma once

#include "platform/com/TypeInfo.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The server side of COM: reference-counted objects, automation objects answering IDispatch from
// their type library, class factories with their registration, and the server that hands the
// factories out and registers them. A module (the library, or a program) has one set of counts.

namespace ComModule {
void ObjectCreated();
void ObjectDestroyed();
void Lock();
void Unlock();
long ObjectCount();
long LockCount();
// The file of the module that holds this code: the library when it is linked into one.
std::string FileName();
} // namespace ComModule

// The body of a safecall member: a failure inside becomes the safecall failure code.
template <class F> HRESULT SafeCall(F&& body) noexcept
{
    try {
        body();
        return S_OK;
    } catch (...) {
        return SAFECALL_E_FAILURE;
    }
}

// A COM object implementing interface I (and IUnknown). It starts with no reference; its last
// Release destroys it. Every live object keeps its module from unloading.
template <class I> class TComObject : public I {
public:
    TComObject() { ComModule::ObjectCreated(); }
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;
    virtual ~TComObject() { ComModule::ObjectDestroyed(); }

    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = FindInterface(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++m_refCount; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    // The pointer handed out for iid, or nullptr; objects with more interfaces extend it.
    virtual void* FindInterface(const IID& iid)
    {
        if (iid == IID_IUnknown)
            return static_cast<IUnknown*>(static_cast<I*>(this));
        if (iid == I::Uuid)
            return static_cast<I*>(this);
        return nullptr;
    }

private:
    std::atomic<std::uint32_t> m_refCount{0};
};

// An automation object: dual interface I, whose IDispatch side calls the slots of I through the
// interface's type-library description.
template <class I> class TAutoObject : public TComObject<I> {
public:
    explicit TAutoObject(const InterfaceInfo& info) : m_info(info) {}

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT GetTypeInfo(std::uint32_t index, LCID, const InterfaceInfo** info) override
    {
        if (!info)
            return E_POINTER;
        *info = index == 0 ? &m_info : nullptr;
        return index == 0 ? S_OK : DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(const IID& iid, const std::u16string* names, std::uint32_t count, LCID,
                          DISPID* dispIds) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return DispatchGetIDsOfNames(m_info, names, count, dispIds);
    }
    HRESULT Invoke(DISPID dispId, const IID& iid, LCID, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* excepInfo, std::uint32_t* argErr) override
    {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        return DispatchInvoke(m_info, static_cast<I*>(this), dispId, flags, params, result, excepInfo, argErr);
    }

protected:
    void* FindInterface(const IID& iid) override
    {
        if (iid == IID_IDispatch)
            return static_cast<IDispatch*>(static_cast<I*>(this));
        return TComObject<I>::FindInterface(iid);
    }

private:
    const InterfaceInfo& m_info;
};

// Makes one class's objects (a new object for every request) and writes the class's registry
// entries. Factories live as long as their server; references to them do not own them.
class TComObjectFactory : public IClassFactory {
public:
    // Returns a new object without references.
    using Creator = IUnknown* (*)();

    TComObjectFactory(const CLSID& clsid, std::string className, std::string description, Creator creator);
    virtual ~TComObjectFactory() = default;
    TComObjectFactory(const TComObjectFactory&) = delete;
    TComObjectFactory& operator=(const TComObjectFactory&) = delete;

    HRESULT QueryInterface(const IID& iid, void** object) override;
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override;
    HRESULT LockServer(bool lock) override;

    const CLSID& ClassID() const { return m_clsid; }
    const std::string& ClassName() const { return m_className; }
    const std::string& Description() const { return m_description; }
    static constexpr const char* ThreadingModel = "Apartment";
    // Empty when the class has no programmatic identifier.
    virtual std::string ProgID() const { return {}; }

    // Writes (register true) or removes the class's entries; serverPath is the library file.
    // Failures raise RegistryError.
    virtual void UpdateRegistry(bool reg, const std::string& serverPath);

private:
    CLSID m_clsid;
    std::string m_className;
    std::string m_description;
    Creator m_creator;
};

// The factory of an automation coclass of a type library: ProgID "Library.CoClass", the coclass
// help string as description.
class TAutoObjectFactory : public TComObjectFactory {
public:
    TAutoObjectFactory(const TypeLibInfo& lib, const CoClassInfo& coClass, Creator creator);
    std::string ProgID() const override { return m_progId; }

private:
    std::string m_progId;
};

// The module's COM server object: its type library and its factories in the order they were made.
class TComServer {
public:
    explicit TComServer(const TypeLibInfo* typeLib) : m_typeLib(typeLib) {}

    void AddFactory(std::unique_ptr<TComObjectFactory> factory);
    const std::vector<std::unique_ptr<TComObjectFactory>>& Factories() const { return m_factories; }

    HRESULT GetClassObject(const CLSID& clsid, const IID& iid, void** object);
    // S_OK when no object and no lock is alive, else S_FALSE.
    static HRESULT CanUnloadNow();
    // Registers the type library, then every factory in order; unregistering goes the other way.
    // Failures raise.
    void RegisterServer();
    void UnregisterServer();

private:
    const TypeLibInfo* m_typeLib;
    std::vector<std::unique_ptr<TComObjectFactory>> m_factories;
};
