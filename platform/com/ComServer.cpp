/*
 * Provides the server side of COM. ComModule counts live objects and server locks, and
 * TComServer::CanUnloadNow reads those counts. TComObjectFactory makes objects through its Creator
 * and writes its class's registry entries. TComServer holds the factories, finds one by CLSID in
 * GetClassObject, and registers the type library before the factories, unregistering in the
 * opposite order. FileName finds the file containing this code, so registration records its own
 * path.
 */
#include "platform/com/ComServer.h"

#include "platform/com/ComRegistration.h"

#include <dlfcn.h>
#include <filesystem>
#include <new>

namespace ComModule {
namespace {
// Atomic, since objects and locks can come and go on any thread.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
} // namespace

void ObjectCreated()
{
    ++g_objects;
}

void ObjectDestroyed()
{
    --g_objects;
}

void Lock()
{
    ++g_locks;
}

void Unlock()
{
    --g_locks;
}

// Only a snapshot; the count may change as soon as it is read.
long ObjectCount()
{
    return g_objects;
}

long LockCount()
{
    return g_locks;
}

std::string FileName()
{
    Dl_info info{};
    // dladdr on a function of this module names the file this code is linked into. "" comes back
    // when that is unknown, and a failed canonical falls back to the raw name.
    if (!::dladdr(reinterpret_cast<void*>(&FileName), &info) || !info.dli_fname)
        return {};
    std::error_code ec;
    const auto path = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::string(info.dli_fname) : path.string();
}
} // namespace ComModule

TComObjectFactory::TComObjectFactory(const CLSID& clsid, std::string className, std::string description,
                                     Creator creator)
    : m_clsid(clsid), m_className(std::move(className)), m_description(std::move(description)), m_creator(creator)
{
}

HRESULT TComObjectFactory::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    try {
        IUnknown* created = m_creator();
        // A temporary reference keeps the object alive through QueryInterface. For an object
        // starting at zero, the count goes to 1, to 2 on success, then back to 1, which the caller
        // holds.
        created->AddRef();
        const HRESULT hr = created->QueryInterface(iid, object);
        created->Release(); // destroys the object when the interface was refused
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT TComObjectFactory::LockServer(bool lock)
{
    // Only the lock count changes, and CanUnloadNow reads it.
    if (lock)
        ComModule::Lock();
    else
        ComModule::Unlock();
    return S_OK;
}

void TComObjectFactory::UpdateRegistry(bool reg, const std::string& serverPath)
{
    // An empty ProgID() writes and removes no ProgID keys.
    if (reg)
        ComRegistration::RegisterInprocServer(m_clsid, m_description, serverPath, ThreadingModel, ProgID());
    else
        ComRegistration::UnregisterInprocServer(m_clsid, ProgID());
}

TAutoObjectFactory::TAutoObjectFactory(const TypeLibInfo& lib, const CoClassInfo& coClass, Creator creator)
    : TComObjectFactory(coClass.clsid, std::string(coClass.name), std::string(coClass.helpString), creator),
      m_progId(ProgIDOf(lib, coClass))
{
}

void TComServer::AddFactory(std::unique_ptr<TComObjectFactory> factory)
{
    m_factories.push_back(std::move(factory));
}

HRESULT TComServer::GetClassObject(const CLSID& clsid, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // The first factory with a matching CLSID answers; a later one with the same CLSID is never
    // reached.
    for (const auto& factory : m_factories)
        if (factory->ClassID() == clsid)
            return factory->QueryInterface(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT TComServer::CanUnloadNow()
{
    // S_FALSE while any object is alive or any lock is held.
    return ComModule::ObjectCount() == 0 && ComModule::LockCount() == 0 ? S_OK : S_FALSE;
}

void TComServer::RegisterServer()
{
    const std::string path = ComModule::FileName();
    // The type library is registered before the factories, and UnregisterServer removes it after
    // them.
    if (m_typeLib)
        ComRegistration::RegisterTypeLib(*m_typeLib, path);
    for (const auto& factory : m_factories)
        factory->UpdateRegistry(true, path);
}

void TComServer::UnregisterServer()
{
    const std::string path = ComModule::FileName();
    for (auto it = m_factories.rbegin(); it != m_factories.rend(); ++it)
        (*it)->UpdateRegistry(false, path);
    if (m_typeLib)
        ComRegistration::UnregisterTypeLib(*m_typeLib);
}
