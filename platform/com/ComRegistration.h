#pragma once

#include "platform/com/TypeInfo.h"

#include <string>

// The entries COM classes, categories and type libraries keep under HKEY_CLASSES_ROOT. Writes raise
// RegistryError; removing what is not there is not a failure.
namespace ComRegistration {

// "CLSID\{...}"
std::string ClassKey(const CLSID& clsid);

// CLSID\{clsid} (default: description), its InprocServer32 (default: the library path, ThreadingModel)
// and, for a non-empty ProgID, CLSID\{clsid}\ProgID and the ProgID key with its CLSID subkey.
void RegisterInprocServer(const CLSID& clsid, const std::string& description, const std::string& serverPath,
                          const std::string& threadingModel, const std::string& progId);
// Removes the ProgID key (when given) and the class key with everything below it.
void UnregisterInprocServer(const CLSID& clsid, const std::string& progId);

// Component Categories\{catid} with the description under the locale "409".
void RegisterCategory(const CATID& catid, const std::string& description);
// CLSID\{clsid}\Implemented Categories\{catid}.
void RegisterClassImplCategory(const CLSID& clsid, const CATID& catid);
// Removes it, and "Implemented Categories" when no category is left there.
void UnregisterClassImplCategory(const CLSID& clsid, const CATID& catid);

// TypeLib\{libid}\<major>.<minor> (default: help string) with <lcid hex>\linux (the library path),
// FLAGS and HELPDIR; Interface\{iid} for every interface, naming the library and its version.
void RegisterTypeLib(const TypeLibInfo& lib, const std::string& serverPath);
// Removes those; TypeLib\{libid} goes too when no other version is left.
void UnregisterTypeLib(const TypeLibInfo& lib);

} // namespace ComRegistration
