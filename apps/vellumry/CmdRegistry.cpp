/*
 * Implements the registry command over the platform's TRegistry. Run dispatches on a leading --set
 * or --delete and otherwise prints. Keys are written as a hive name plus a backslash path and
 * parsed by ParseKey. Printing first maps each path component to its stored spelling, matching
 * case-insensitively, then walks the key recursively, listing each value with its type and a text
 * form. --set parses TYPE and VALUE into a typed write, creating the key if needed; --delete
 * removes a value or a whole key.
 */
#include "apps/vellumry/Command.h"
#include "apps/vellumry/PrintableText.h"
#include "platform/Registry.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <strings.h>

// vellumry registry [KEY]                       print keys and values below KEY (all hives when none)
// vellumry registry --set KEY NAME TYPE VALUE   write one value
// vellumry registry --delete KEY [NAME]         delete a value, or the key with everything below it
namespace {
// The listing shows the unnamed value under this label, and ValueName maps the label back,
// ignoring case, so "(default)" addresses that value in --set and --delete.
constexpr const char* DefaultName = "(Default)";

struct KeyPath {
    Hive hive;
    std::string path; // below the hive, backslashes; "" for the hive itself
};

// "HKEY_CURRENT_USER\Software\Quorvik" or "HKCU\Software\Quorvik".
std::optional<KeyPath> ParseKey(const std::string& text)
{
    // The text before the first backslash names the hive. With no backslash, substr(0, npos) takes
    // the whole text and the path is left empty.
    const auto slash = text.find('\\');
    const auto hive = HiveFromName(text.substr(0, slash));
    if (!hive)
        return std::nullopt;
    return KeyPath{*hive, slash == std::string::npos ? "" : text.substr(slash + 1)};
}

std::string FullName(const KeyPath& key)
{
    return key.path.empty() ? HiveName(key.hive) : std::string(HiveName(key.hive)) + "\\" + key.path;
}

// A DWord prints in hex and decimal, so 255 shows as "0x000000FF (255)". Multi-string items are
// joined with a literal backslash-zero, the form SplitMulti parses back. Binary data prints as
// space-separated hex bytes.
std::string ValueText(TRegistry& reg, const std::string& name, RegDataType type)
{
    switch (type) {
    case RegDataType::String:
    case RegDataType::ExpandString:
        return PrintableText(reg.ReadString(name));
    case RegDataType::DWord: {
        // The cast to uint32 makes a negative ReadInteger result print as its unsigned bit
        // pattern, so -1 shows as 0xFFFFFFFF (4294967295).
        const auto value = static_cast<std::uint32_t>(reg.ReadInteger(name));
        char text[32];
        std::snprintf(text, sizeof text, "0x%08X (%u)", value, value);
        return text;
    }
    case RegDataType::MultiString: {
        std::string out;
        for (const auto& item : reg.ReadMultiString(name))
            out += (out.empty() ? "" : "\\0") + PrintableText(item);
        return out;
    }
    case RegDataType::Binary:
        break;
    }
    std::string out;
    for (std::uint8_t byte : reg.ReadBinaryData(name)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        out += (out.empty() ? "" : " ") + std::string(hex);
    }
    return out;
}

void PrintKey(const KeyPath& key)
{
    TRegistry reg(key.hive);
    // A key that cannot be opened is skipped silently, and this includes subkeys met during
    // recursion.
    if (!reg.OpenKeyReadOnly(key.path))
        return;
    std::cout << FullName(key) << "\n";
    for (const auto& name : reg.GetValueNames()) {
        const auto type = reg.GetDataType(name);
        // Values whose type GetDataType cannot report are left out of the listing.
        if (!type)
            continue;
        std::cout << "  " << (name.empty() ? DefaultName : PrintableText(name)) << " (" << RegDataTypeName(*type)
                  << ") = " << ValueText(reg, name, *type) << "\n";
    }
    // After the key's own values, each subkey is printed depth-first with its path extended by one
    // component.
    for (const auto& child : reg.GetKeyNames())
        PrintKey({key.hive, key.path.empty() ? child : key.path + "\\" + child});
}

// The text is upper-cased and given a REG_ prefix when it lacks one, so "dword", "Dword" and
// "REG_DWORD" all match the DWord type's name.
std::optional<RegDataType> ParseType(std::string text)
{
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (text.rfind("REG_", 0) != 0)
        text = "REG_" + text;
    for (RegDataType type : {RegDataType::String, RegDataType::ExpandString, RegDataType::Binary, RegDataType::DWord,
                             RegDataType::MultiString})
        if (text == RegDataTypeName(type))
            return type;
    return std::nullopt;
}

// Base 0 accepts decimal, 0x hex and leading-0 octal, and the whole text must be consumed. Values
// from INT32_MIN up to UINT32_MAX are kept as their 32-bit pattern, so "-1" gives 0xFFFFFFFF.
// Exceptions from stoll, as for "abc", become nullopt.
std::optional<std::uint32_t> ParseDWord(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used, 0);
        if (used != text.size() || value < INT32_MIN || value > static_cast<long long>(UINT32_MAX))
            return std::nullopt;
        return static_cast<std::uint32_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// "01 00 00 00", "01,00,00,00" or "01000000".
std::optional<std::vector<std::uint8_t>> ParseBinary(const std::string& text)
{
    // Spaces and commas are dropped; any other non-hex character rejects the text, as does an odd
    // digit count. Empty text gives an empty byte list.
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == ',')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
        digits += c;
    }
    if (digits.size() % 2)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Splits on the two-character sequence backslash-zero, not on a NUL byte: "a\0b" gives "a" and
// "b". Text without the sequence gives one item, and empty text gives one empty item.
std::vector<std::string> SplitMulti(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("\\0", start)) != std::string::npos; start = at + 2)
        items.push_back(text.substr(start, at - start));
    items.push_back(text.substr(start));
    return items;
}

std::string ValueName(const std::string& name)
{
    return strcasecmp(name.c_str(), DefaultName) == 0 ? "" : name;
}

// args[0] is "--set", so five arguments means --set KEY NAME TYPE VALUE.
int Set(const std::vector<std::string>& args)
{
    if (args.size() != 5)
        return Command::Fail("usage: registry --set KEY NAME TYPE VALUE");
    const auto key = ParseKey(args[1]);
    if (!key)
        return Command::Fail("not a registry key: " + args[1]);
    const auto type = ParseType(args[3]);
    if (!type)
        return Command::Fail("unknown value type: " + args[3]);
    const std::string name = ValueName(args[2]);
    const std::string& text = args[4];
    std::optional<std::uint32_t> dword;
    std::optional<std::vector<std::uint8_t>> binary;
    // DWord and binary values are parsed before the key is opened, so a bad value fails without
    // creating the key.
    if (*type == RegDataType::DWord && !(dword = ParseDWord(text)))
        return Command::Fail("not a REG_DWORD value: " + text);
    if (*type == RegDataType::Binary && !(binary = ParseBinary(text)))
        return Command::Fail("not a REG_BINARY value (hex bytes): " + text);
    TRegistry reg(key->hive);
    if (!reg.OpenKey(key->path, true))
        return Command::Fail("cannot create " + FullName(*key));
    switch (*type) {
    case RegDataType::String:
        reg.WriteString(name, text);
        break;
    case RegDataType::ExpandString:
        reg.WriteExpandString(name, text);
        break;
    case RegDataType::DWord:
        // The uint32 is passed as int32 to WriteInteger; the bit pattern is unchanged.
        reg.WriteInteger(name, static_cast<std::int32_t>(*dword));
        break;
    case RegDataType::Binary:
        reg.WriteBinaryData(name, *binary);
        break;
    case RegDataType::MultiString:
        reg.WriteMultiString(name, SplitMulti(text));
        break;
    }
    return Command::Ok;
}

int Delete(const std::vector<std::string>& args)
{
    // args[0] is "--delete"; two arguments delete the key, three delete one value in it.
    if (args.size() != 2 && args.size() != 3)
        return Command::Fail("usage: registry --delete KEY [NAME]");
    const auto key = ParseKey(args[1]);
    if (!key)
        return Command::Fail("not a registry key: " + args[1]);
    TRegistry reg(key->hive);
    if (args.size() == 2) {
        if (key->path.empty())
            return Command::Fail("a hive cannot be deleted");
        return reg.DeleteKey(key->path) ? Command::Ok : Command::NotFound;
    }
    // The key is opened without creating it. A missing key or value gives NotFound rather than a
    // failure.
    if (!reg.OpenKey(key->path, false))
        return Command::NotFound;
    return reg.DeleteValue(ValueName(args[2])) ? Command::Ok : Command::NotFound;
}

// The key's path as stored: key names compare without regard to case, the listing shows their own.
std::optional<KeyPath> StoredKey(const KeyPath& key)
{
    KeyPath stored{key.hive, ""};
    std::size_t start = 0;
    // The <= lets the component after the final backslash be processed; start moves past the end
    // only after that component.
    while (start <= key.path.size()) {
        std::size_t end = key.path.find('\\', start);
        if (end == std::string::npos)
            end = key.path.size();
        const std::string part = key.path.substr(start, end - start);
        start = end + 1;
        if (part.empty())
            continue;
        TRegistry reg(key.hive);
        if (!reg.OpenKeyReadOnly(stored.path))
            return std::nullopt;
        std::optional<std::string> found;
        for (const auto& child : reg.GetKeyNames())
            if (strcasecmp(child.c_str(), part.c_str()) == 0)
                found = child;
        if (!found)
            return std::nullopt;
        stored.path += (stored.path.empty() ? "" : "\\") + *found;
    }
    return stored;
}

// With no key, each of the three hives is printed in full. A given key is first resolved to its
// stored spelling, and a key that does not exist gives NotFound.
int Print(const std::vector<std::string>& args)
{
    if (args.size() > 1)
        return Command::Fail("usage: registry [KEY]");
    if (args.empty()) {
        for (Hive hive : {Hive::ClassesRoot, Hive::CurrentUser, Hive::LocalMachine})
            PrintKey({hive, ""});
        return Command::Ok;
    }
    const auto key = ParseKey(args[0]);
    if (!key)
        return Command::Fail("not a registry key: " + args[0]);
    const auto stored = StoredKey(*key);
    if (!stored)
        return Command::NotFound;
    PrintKey(*stored);
    return Command::Ok;
}

// Only the first argument selects the mode; --set or --delete anywhere else falls through to
// Print, where it fails the count check or the key parse.
int Run(const std::vector<std::string>& args)
{
    if (!args.empty() && args[0] == "--set")
        return Set(args);
    if (!args.empty() && args[0] == "--delete")
        return Delete(args);
    return Print(args);
}

CommandRegistration registration({"registry", "registry [KEY] | --set KEY NAME TYPE VALUE | --delete KEY [NAME]",
                                  "print the registry below KEY (every hive when none), or repair one entry", Run});
} // namespace
