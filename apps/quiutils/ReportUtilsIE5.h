#pragma once

#include <string>

// The browser-integration entries the install utility writes: toolbar buttons under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Internet Explorer\Extensions\{guid} (each recorded under
// HKEY_LOCAL_MACHINE\Software\Quorvik\Vellumry\ToolBar Buttons by its text) and page context-menu
// entries under HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\MenuExt\<text>.
// Each operation catches its own failures, logs "ReportUtils.<name>" and returns false.
namespace ReportUtils {

inline constexpr const char* IE5ExtensionsKey = "Software\\Microsoft\\Internet Explorer\\Extensions\\";
inline constexpr const char* IE5ToolBarButtonsKey = "Software\\Quorvik\\Vellumry\\ToolBar Buttons";
inline constexpr const char* IE5MenuExtKey = "Software\\Microsoft\\Internet Explorer\\MenuExt\\";

// What a toolbar button runs: a COM object, an explorer bar, a script or a program.
enum IE5ButtonKind { ie5COMObject = 0, ie5ExplorerBar = 1, ie5Script = 2, ie5Program = 3 };

// Makes a new button key named by a new GUID (returned in keyGuid, braced form) with its values, and
// records the GUID under the button's text. target is a class identifier (kinds 0 and 1) or a path.
bool IE5_ToolbarBTN(bool visible, int kind, const std::string& buttonText, const std::string& hotIconPath,
                    const std::string& iconPath, const std::string& target, std::string* keyGuid);
// Deletes the record for buttonText and the button key it names. True also when nothing usable was
// recorded: a record that is not a braced GUID names no key.
bool IE5_RemoveToolbarBTN(const std::string& buttonText);
// Writes the MenuExt key for menuText: default value = target, "Context" = contexts as 4 bytes,
// little-endian.
bool IE5_AddExtMenuItem(const std::string& menuText, const std::string& target, int contexts);
// Deletes the MenuExt key for menuText; true when there was one to delete.
bool IE5_removeExtMenuItem(const std::string& menuText);

} // namespace ReportUtils
