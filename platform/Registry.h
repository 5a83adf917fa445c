#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The registry: hives of keys with typed values, kept in one SQLite database per user
// ($VELLUMRY_REGISTRY, else $XDG_CONFIG_HOME/vellumry/registry.sqlite) that several processes share.
// Key paths use backslashes ("Software\Quorvik\Vellumry"); key and value names compare without
// regard to case and keep the case they were created with. The value named "" is the key's default.

enum class Hive { CurrentUser, LocalMachine, ClassesRoot };

enum class RegDataType { String = 1, ExpandString = 2, Binary = 3, DWord = 4, MultiString = 7 };

const char* HiveName(Hive hive); // "HKEY_CURRENT_USER", ...
std::optional<Hive> HiveFromName(const std::string& name);
const char* RegDataTypeName(RegDataType type); // "REG_SZ", "REG_DWORD", ...

// Raised by a read of a missing value (except ReadString) or of a value of another type, and by
// writes without an open key: the callers rely on a wrong-type read failing.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Groups the registry reads and writes of this thread until Commit into one transaction: the writes
// land together or not at all, and other processes' writes wait until it ends. Without Commit the
// writes are undone. Raises RegistryError when the registry cannot be locked.
class TRegistryTransaction {
public:
    TRegistryTransaction();
    ~TRegistryTransaction();
    TRegistryTransaction(const TRegistryTransaction&) = delete;
    TRegistryTransaction& operator=(const TRegistryTransaction&) = delete;
    void Commit();

private:
    bool m_open = false;
};

// Reads this thread's registry values from one snapshot until it ends: a run of reads then locks the
// database once instead of once each. Writes do not belong in it (once another process has written,
// a snapshot cannot become a write). Inside a transaction it does nothing.
class TRegistryReading {
public:
    TRegistryReading();
    ~TRegistryReading();
    TRegistryReading(const TRegistryReading&) = delete;
    TRegistryReading& operator=(const TRegistryReading&) = delete;

private:
    bool m_open = false;
};

// In the shape of the TRegistry the settings code was written against: choose a hive, open a key,
// read and write its values, close it.
class TRegistry {
public:
    explicit TRegistry(Hive root = Hive::CurrentUser);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    Hive RootKey() const { return m_root; }
    void SetRootKey(Hive root);

    // A leading backslash or none both mean a path from the hive's root. False when the key is
    // missing and canCreate is false.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key);
    void CloseKey();
    bool HasCurrentKey() const { return m_keyId.has_value(); }
    const std::string& CurrentPath() const { return m_path; }

    bool KeyExists(const std::string& key);
    bool CreateKey(const std::string& key);
    // Deletes the key with all its subkeys and values; false when it did not exist.
    bool DeleteKey(const std::string& key);

    // Values of the open key.
    bool ValueExists(const std::string& name);
    std::optional<RegDataType> GetDataType(const std::string& name);
    bool DeleteValue(const std::string& name);
    std::vector<std::string> GetValueNames();
    std::vector<std::string> GetKeyNames();

    // A missing value reads as "" (as the original class did); another type raises RegistryError.
    std::string ReadString(const std::string& name);
    std::int32_t ReadInteger(const std::string& name);
    bool ReadBool(const std::string& name);
    std::vector<std::uint8_t> ReadBinaryData(const std::string& name);
    std::vector<std::string> ReadMultiString(const std::string& name);

    void WriteString(const std::string& name, const std::string& value);
    void WriteExpandString(const std::string& name, const std::string& value);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteBool(const std::string& name, bool value);
    void WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& value);
    void WriteMultiString(const std::string& name, const std::vector<std::string>& value);

    // The raw bytes and type of a value, for tools that list everything.
    struct RawValue {
        RegDataType type;
        std::vector<std::uint8_t> data;
    };
    std::optional<RawValue> ReadRaw(const std::string& name);

    // The database file in use.
    static std::string DatabasePath();

private:
    std::optional<std::int64_t> FindKey(const std::string& key, bool create);
    std::int64_t RequireKey() const;
    void WriteRaw(const std::string& name, RegDataType type, const void* data, std::size_t size);

    Hive m_root;
    std::optional<std::int64_t> m_keyId;
    std::string m_path;
};
