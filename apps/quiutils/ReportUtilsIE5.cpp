/*
 * Writes and removes the registry entries for browser toolbar buttons and page context-menu items.
 * A button is a key below IE5ExtensionsKey named by a fresh GUID, holding its text, icons, handler
 * class and target; a second record under IE5ToolBarButtonsKey maps the button's text to that
 * GUID, which is how IE5_RemoveToolbarBTN later finds the key. Menu items are keys in the current
 * user's hive named directly by their text. Every public function catches all exceptions, logs its
 * own name and returns false, so callers only ever see a bool.
 */
#include "apps/quiutils/ReportUtilsIE5.h"

#include "core/DebugM.h"
#include "platform/Registry.h"
#include "platform/com/Guid.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace ReportUtils {
namespace {
// A menu text names one key below MenuExt; an empty text or a path would name another key.
void CheckMenuText(const std::string& menuText)
{
    // Throwing here lands in the caller's catch-all, so a bad text ends the call with false before
    // any key is opened.
    if (menuText.empty() || menuText.find('\\') != std::string::npos)
        throw std::invalid_argument("not a context-menu text: \"" + menuText + "\"");
}
} // namespace

// A second call with the same buttonText makes another key under another GUID and overwrites the
// record so that it names the newer key.
bool IE5_ToolbarBTN(bool visible, int kind, const std::string& buttonText, const std::string& hotIconPath,
                    const std::string& iconPath, const std::string& target, std::string* keyGuid)
{
    try {
        // The handler class the browser runs for each kind, and the value naming what it runs.
        const char* handler = nullptr;
        const char* targetValue = nullptr;
        // The kind picks the handler class and the value name under which target is stored; an
        // unknown kind throws before any key is written, so the call returns false and leaves the
        // registry untouched.
        switch (kind) {
        case ie5COMObject:
            handler = "{1FBA04EE-3024-11d2-8F1F-0000F87ABD16}";
            targetValue = "ClsidExtension";
            break;
        case ie5ExplorerBar:
            handler = "{E0DD6CAB-2D10-11D2-8F1A-0000F87ABD16}";
            targetValue = "BandCLSID";
            break;
        case ie5Script:
            handler = "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}";
            targetValue = "Script";
            break;
        case ie5Program:
            handler = "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}";
            targetValue = "Exec";
            break;
        default:
            throw std::invalid_argument("unknown toolbar button kind " + std::to_string(kind));
        }
        // A new GUID on every call, so the button key is always a fresh one rather than one shared
        // with another button.
        const std::string guid = GuidToString(NewGuid());
        TRegistry reg(Hive::LocalMachine);
        if (!reg.OpenKey(IE5ExtensionsKey + guid, true))
            throw RegistryError("cannot create the toolbar button key");
        reg.WriteString("Default Visible", visible ? "Yes" : "No");
        reg.WriteString("ButtonText", buttonText);
        reg.WriteString("HotIcon", hotIconPath);
        reg.WriteString("Icon", iconPath);
        reg.WriteString("CLSID", handler);
        reg.WriteString(targetValue, target);
        // The record key is opened only after every value of the button key has been written.
        reg.CloseKey();
        if (!reg.OpenKey(IE5ToolBarButtonsKey, true))
            throw RegistryError("cannot create the toolbar button record");
        // Value name is the button text, data the braced GUID; keyGuid may be null when the caller
        // does not need the GUID.
        reg.WriteString(buttonText, guid);
        if (keyGuid)
            *keyGuid = guid;
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.IE5_ToolbarBTN");
        return false;
    }
}

bool IE5_RemoveToolbarBTN(const std::string& buttonText)
{
    try {
        TRegistry reg(Hive::LocalMachine);
        if (!reg.OpenKey(IE5ToolBarButtonsKey, false))
            return true;
        // A missing or non-string record means there is nothing to remove, which counts as
        // success.
        if (reg.GetDataType(buttonText) != RegDataType::String)
            return true;
        const std::string guid = reg.ReadString(buttonText);
        // The record becomes part of a key path: only a GUID may name the key to delete.
        if (guid.size() != 38 || !GuidFromString(guid))
            return true;
        // The record is deleted first, then the key it named; DeleteKey's result does not change
        // the returned true.
        reg.DeleteValue(buttonText);
        reg.CloseKey();
        reg.DeleteKey(IE5ExtensionsKey + guid);
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.IE5_RemoveToolbarBTN");
        return false;
    }
}

// Example: contexts 0x12 is stored as the bytes 12 00 00 00, and -1 as FF FF FF FF, because the
// int is first reinterpreted as an unsigned 32-bit value.
bool IE5_AddExtMenuItem(const std::string& menuText, const std::string& target, int contexts)
{
    try {
        CheckMenuText(menuText);
        TRegistry reg(Hive::CurrentUser);
        if (!reg.OpenKey(IE5MenuExtKey + menuText, true))
            throw RegistryError("cannot create the context-menu key");
        // An empty value name writes the key's default value.
        reg.WriteString("", target);
        const auto bits = static_cast<std::uint32_t>(contexts);
        reg.WriteBinaryData("Context", {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                        static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)});
        return true;
    } catch (...) {
        DebugM::Log("ReportUtils.IE5_AddExtMenuItem");
        return false;
    }
}

bool IE5_removeExtMenuItem(const std::string& menuText)
{
    try {
        CheckMenuText(menuText);
        TRegistry reg(Hive::CurrentUser);
        // False here means DeleteKey reported nothing deleted; exceptions from CheckMenuText or
        // the registry also end in false.
        return reg.DeleteKey(IE5MenuExtKey + menuText);
    } catch (...) {
        DebugM::Log("ReportUtils.IE5_removeExtMenuItem");
        return false;
    }
}

} // namespace ReportUtils
