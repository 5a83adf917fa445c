/*
 * Resolves and loads in-process COM servers. CoCreateInstance asks CoGetClassObject for a class
 * factory. CoGetClassObject reads the library path with InprocServerPath, loads the library
 * through LoadInprocServer, and calls its DllGetClassObject. Loaded modules are cached in
 * g_modules under their canonical path, guarded by g_modulesMutex. Entries are never removed, so a
 * returned module pointer stays valid for the life of the process. Registry errors are turned into
 * HRESULTs instead of escaping.
 */
#include "platform/com/ComRuntime.h"

#include "platform/Registry.h"

#include <dlfcn.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace fs = std::filesystem;

namespace {
std::mutex g_modulesMutex;
// Owns each loaded module record; the map key is the canonical path, so a library reached by
// different spellings loads once.
std::map<std::string, std::unique_ptr<InprocServerModule>> g_modules;

template <class F> F Symbol(void* handle, const char* name)
{
    // dlsym yields null for a name the library does not export, which leaves that entry point
    // null.
    return reinterpret_cast<F>(::dlsym(handle, name));
}
} // namespace

HRESULT LoadInprocServer(const std::string& path, const InprocServerModule** module, std::string* error)
{
    *module = nullptr;
    std::error_code ec;
    // Relative paths are refused before the file is checked. The error_code overload of
    // is_regular_file reports failure as false rather than throwing.
    if (!fs::path(path).is_absolute() || !fs::is_regular_file(path, ec)) {
        if (error)
            *error = path + ": no such library";
        return CO_E_DLLNOTFOUND;
    }
    const std::string key = fs::canonical(path, ec).string();
    // The lock spans the lookup, dlopen and insertion, so two threads asking for the same library
    // load it only once.
    std::lock_guard lock(g_modulesMutex);
    if (auto it = g_modules.find(key); it != g_modules.end()) {
        *module = it->second.get();
        return S_OK;
    }
    // Local symbols: the library carries its own copies of everything and must not bind to ours.
    void* handle = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* reason = ::dlerror();
            *error = reason ? reason : path + ": cannot be loaded";
        }
        return CO_E_ERRORINDLL;
    }
    // Each entry point is looked up separately, so the module is cached even when some exports are
    // missing. CoGetClassObject checks getClassObject before calling it.
    auto loaded = std::make_unique<InprocServerModule>();
    loaded->path = key;
    loaded->getClassObject = Symbol<DllGetClassObjectFunc>(handle, "DllGetClassObject");
    loaded->canUnloadNow = Symbol<DllCanUnloadNowFunc>(handle, "DllCanUnloadNow");
    loaded->registerServer = Symbol<DllRegisterServerFunc>(handle, "DllRegisterServer");
    loaded->unregisterServer = Symbol<DllUnregisterServerFunc>(handle, "DllUnregisterServer");
    *module = loaded.get();
    g_modules.emplace(key, std::move(loaded));
    return S_OK;
}

std::string InprocServerPath(const CLSID& clsid)
{
    TRegistry reg(Hive::ClassesRoot);
    if (!reg.OpenKeyReadOnly("CLSID\\" + GuidToString(clsid) + "\\InprocServer32"))
        return {};
    try {
        // An unreadable default value yields "", the same as a missing key.
        return reg.ReadString("");
    } catch (const RegistryError&) {
        return {};
    }
}

HRESULT CoGetClassObject(const CLSID& clsid, std::uint32_t clsctx, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Only the in-process bit is consulted. CLSCTX_SERVER (0x15) includes 0x1 and passes, while
    // CLSCTX_LOCAL_SERVER alone gets REGDB_E_CLASSNOTREG.
    if (!(clsctx & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    try {
        const std::string path = InprocServerPath(clsid);
        // A registered relative path counts as no registration rather than as a missing library.
        if (path.empty() || !fs::path(path).is_absolute())
            return REGDB_E_CLASSNOTREG;
        const InprocServerModule* module = nullptr;
        const HRESULT hr = LoadInprocServer(path, &module);
        if (FAILED(hr))
            return hr;
        if (!module->getClassObject)
            return CO_E_ERRORINDLL;
        return module->getClassObject(clsid, iid, object);
    } catch (const RegistryError&) {
        return REGDB_E_CLASSNOTREG;
    }
}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t clsctx, const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    void* raw = nullptr;
    // The class factory is always requested here; the caller's iid goes only to CreateInstance.
    HRESULT hr = CoGetClassObject(clsid, clsctx, IID_IClassFactory, &raw);
    if (FAILED(hr))
        return hr;
    // Attach adopts the reference returned by CoGetClassObject, so the factory is released when
    // this function returns.
    auto factory = ComPtr<IClassFactory>::Attach(static_cast<IClassFactory*>(raw));
    return factory->CreateInstance(outer, iid, object);
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = GUID_NULL;
    try {
        TRegistry reg(Hive::ClassesRoot);
        // A ProgID is one key name; a path would reach other keys.
        if (progId.empty() || progId.find('\\') != std::string_view::npos ||
            !reg.OpenKeyReadOnly(std::string(progId) + "\\CLSID"))
            return CO_E_CLASSSTRING;
        const auto guid = GuidFromString(reg.ReadString(""));
        // Text that does not parse as a GUID is reported like an unknown ProgID.
        if (!guid)
            return CO_E_CLASSSTRING;
        *clsid = *guid;
        return S_OK;
    } catch (const RegistryError&) {
        return CO_E_CLASSSTRING;
    }
}
