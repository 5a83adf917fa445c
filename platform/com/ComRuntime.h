#pragma once

#include "platform/com/Unknown.h"

#include <cstdint>
#include <string>
#include <string_view>

// The client side of COM: finding a class through HKEY_CLASSES_ROOT and loading the library that
// serves it. Libraries stay loaded until the process ends.

// The four entry points of an in-process server library.
using DllGetClassObjectFunc = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFunc = HRESULT (*)();
using DllRegisterServerFunc = HRESULT (*)();
using DllUnregisterServerFunc = HRESULT (*)();

struct InprocServerModule {
    std::string path;
    // Each is null when the library does not export it.
    DllGetClassObjectFunc getClassObject = nullptr;
    DllCanUnloadNowFunc canUnloadNow = nullptr;
    DllRegisterServerFunc registerServer = nullptr;
    DllUnregisterServerFunc unregisterServer = nullptr;
};

// Loads a library by absolute path (once per process). CO_E_DLLNOTFOUND when the file is missing,
// CO_E_ERRORINDLL when it cannot be loaded (error gets the loader's reason).
HRESULT LoadInprocServer(const std::string& path, const InprocServerModule** module, std::string* error = nullptr);

inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr std::uint32_t CLSCTX_SERVER = 0x15;

// The library file registered for the class (CLSID\{clsid}\InprocServer32), or "" when none.
std::string InprocServerPath(const CLSID& clsid);

// The class factory of a registered class: InprocServer32 -> load -> DllGetClassObject.
// Only in-process servers exist here: a context without CLSCTX_INPROC_SERVER finds no class.
HRESULT CoGetClassObject(const CLSID& clsid, std::uint32_t clsctx, const IID& iid, void** object);
// A new object of a registered class through its factory, asked for iid.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t clsctx, const IID& iid, void** object);
// ProgID -> class identifier through HKEY_CLASSES_ROOT\<progid>\CLSID; CO_E_CLASSSTRING when unknown.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);

// CoCreateInstance for interface I; a failure raises ComError.
template <class I>
ComPtr<I> CreateComObject(const CLSID& clsid, std::uint32_t clsctx = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)
{
    void* raw = nullptr;
    const HRESULT hr = CoCreateInstance(clsid, nullptr, clsctx, I::Uuid, &raw);
    if (FAILED(hr))
        throw ComError(hr, "cannot create " + GuidToString(clsid));
    return ComPtr<I>::Attach(static_cast<I*>(raw));
}
