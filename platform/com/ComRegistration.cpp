/*
 * Writes and removes the HKEY_CLASSES_ROOT entries for COM classes, categories and type libraries.
 * Each public function opens its own TRegistry on the classes root. The helpers WriteKey and
 * WriteValue open or create a key, write one value, close the key, and throw RegistryError when
 * the key cannot be created. The unregister functions delete the class's own keys, then prune a
 * shared parent (Implemented Categories, or TypeLib\{libid}) only when it has no subkeys left.
 */
#include "platform/com/ComRegistration.h"

#include "platform/Registry.h"

#include <cstdio>
#include <filesystem>

namespace ComRegistration {
namespace {
// Opens (creating) a key of HKEY_CLASSES_ROOT and sets its default value.
void WriteKey(TRegistry& reg, const std::string& key, const std::string& defaultValue)
{
    // The key is closed after each write, so the TRegistry holds no open key between calls.
    if (!reg.OpenKey(key, true))
        throw RegistryError("cannot create HKEY_CLASSES_ROOT\\" + key);
    reg.WriteString("", defaultValue);
    reg.CloseKey();
}

// Works like WriteKey but sets a named value, leaving the key's default value untouched.
void WriteValue(TRegistry& reg, const std::string& key, const std::string& name, const std::string& value)
{
    if (!reg.OpenKey(key, true))
        throw RegistryError("cannot create HKEY_CLASSES_ROOT\\" + key);
    reg.WriteString(name, value);
    reg.CloseKey();
}

// Returns false for a missing or unreadable key as well as for one with no subkeys. A key holding
// only values counts as empty.
bool HasSubkeys(TRegistry& reg, const std::string& key)
{
    if (!reg.OpenKeyReadOnly(key))
        return false;
    const bool any = !reg.GetKeyNames().empty();
    reg.CloseKey();
    return any;
}

// Major 1 and minor 0 give "1.0".
std::string VersionText(const TypeLibInfo& lib)
{
    return std::to_string(lib.majorVersion) + "." + std::to_string(lib.minorVersion);
}

// Lowercase hexadecimal without padding, so 255 gives "ff".
std::string LcidText(LCID lcid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", lcid);
    return text;
}
} // namespace

std::string ClassKey(const CLSID& clsid)
{
    return "CLSID\\" + GuidToString(clsid);
}

void RegisterInprocServer(const CLSID& clsid, const std::string& description, const std::string& serverPath,
                          const std::string& threadingModel, const std::string& progId)
{
    TRegistry reg(Hive::ClassesRoot);
    const std::string classKey = ClassKey(clsid);
    // The class key gets its description first. InprocServer32 then holds the library path as its
    // default value, with ThreadingModel beside it.
    WriteKey(reg, classKey, description);
    WriteKey(reg, classKey + "\\InprocServer32", serverPath);
    WriteValue(reg, classKey + "\\InprocServer32", "ThreadingModel", threadingModel);
    if (progId.empty())
        return;
    // The ProgID links both ways: the class key names the ProgID, and the ProgID's CLSID subkey
    // holds the class identifier string.
    WriteKey(reg, classKey + "\\ProgID", progId);
    WriteKey(reg, progId, description);
    WriteKey(reg, progId + "\\CLSID", GuidToString(clsid));
}

void UnregisterInprocServer(const CLSID& clsid, const std::string& progId)
{
    TRegistry reg(Hive::ClassesRoot);
    // The ProgID key is deleted before the class key.
    if (!progId.empty())
        reg.DeleteKey(progId);
    reg.DeleteKey(ClassKey(clsid));
}

void RegisterCategory(const CATID& catid, const std::string& description)
{
    TRegistry reg(Hive::ClassesRoot);
    WriteValue(reg, "Component Categories\\" + GuidToString(catid), "409", description);
}

void RegisterClassImplCategory(const CLSID& clsid, const CATID& catid)
{
    TRegistry reg(Hive::ClassesRoot);
    const std::string key = ClassKey(clsid) + "\\Implemented Categories\\" + GuidToString(catid);
    // The key carries no value; its existence alone records that the class implements the
    // category.
    if (!reg.CreateKey(key))
        throw RegistryError("cannot create HKEY_CLASSES_ROOT\\" + key);
}

void UnregisterClassImplCategory(const CLSID& clsid, const CATID& catid)
{
    TRegistry reg(Hive::ClassesRoot);
    const std::string categories = ClassKey(clsid) + "\\Implemented Categories";
    reg.DeleteKey(categories + "\\" + GuidToString(catid));
    // KeyExists is checked first, because HasSubkeys also returns false for a missing key.
    if (reg.KeyExists(categories) && !HasSubkeys(reg, categories))
        reg.DeleteKey(categories);
}

void RegisterTypeLib(const TypeLibInfo& lib, const std::string& serverPath)
{
    TRegistry reg(Hive::ClassesRoot);
    const std::string libid = GuidToString(lib.libid);
    const std::string versionKey = "TypeLib\\" + libid + "\\" + VersionText(lib);
    WriteKey(reg, versionKey, std::string(lib.helpString));
    // The library path sits two levels down, under the locale in hex and then "linux". An lcid of
    // 255 gives ...\1.0\ff\linux.
    WriteKey(reg, versionKey + "\\" + LcidText(lib.lcid) + "\\linux", serverPath);
    WriteKey(reg, versionKey + "\\FLAGS", "0");
    // The help directory is the folder of the server: "/usr/lib/x.so" gives "/usr/lib".
    WriteKey(reg, versionKey + "\\HELPDIR", std::filesystem::path(serverPath).parent_path().string());
    // Each interface key points back to the library identifier and records the version as a named
    // value.
    for (const InterfaceInfo* itf : lib.interfaces) {
        const std::string key = "Interface\\" + GuidToString(itf->iid);
        WriteKey(reg, key, std::string(itf->name));
        WriteKey(reg, key + "\\TypeLib", libid);
        WriteValue(reg, key + "\\TypeLib", "Version", VersionText(lib));
    }
}

void UnregisterTypeLib(const TypeLibInfo& lib)
{
    TRegistry reg(Hive::ClassesRoot);
    // Interface keys go first, then this version's key. The libid key goes only when no other
    // version remains below it.
    for (const InterfaceInfo* itf : lib.interfaces)
        reg.DeleteKey("Interface\\" + GuidToString(itf->iid));
    const std::string libKey = "TypeLib\\" + GuidToString(lib.libid);
    reg.DeleteKey(libKey + "\\" + VersionText(lib));
    if (reg.KeyExists(libKey) && !HasSubkeys(reg, libKey))
        reg.DeleteKey(libKey);
}

} // namespace ComRegistration
