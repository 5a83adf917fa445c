#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The JSON of the bridge's messages. Parsing is strict (RFC 8259, valid UTF-8 only, no duplicate
// member, bounded nesting) because every message comes from outside the process.
class JsonValue {
public:
    enum class Kind { Null, Bool, Number, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : m_kind(Kind::Bool), m_bool(b) {}
    JsonValue(int n) : m_kind(Kind::Number), m_number(n) {}
    JsonValue(std::int64_t n) : m_kind(Kind::Number), m_number(static_cast<double>(n)) {}
    JsonValue(double n) : m_kind(Kind::Number), m_number(n) {}
    JsonValue(const char* s) : m_kind(Kind::String), m_string(s) {}
    JsonValue(std::string s) : m_kind(Kind::String), m_string(std::move(s)) {}
    JsonValue(Array a) : m_kind(Kind::Array), m_array(std::make_shared<Array>(std::move(a))) {}
    JsonValue(Object o) : m_kind(Kind::Object), m_object(std::make_shared<Object>(std::move(o))) {}

    Kind kind() const { return m_kind; }
    bool IsNull() const { return m_kind == Kind::Null; }
    bool IsBool() const { return m_kind == Kind::Bool; }
    bool IsNumber() const { return m_kind == Kind::Number; }
    bool IsString() const { return m_kind == Kind::String; }
    bool IsArray() const { return m_kind == Kind::Array; }
    bool IsObject() const { return m_kind == Kind::Object; }
    // An integral number within the 32-bit range.
    bool IsInt32() const;

    bool AsBool() const { return m_bool; }
    double AsNumber() const { return m_number; }
    std::int32_t AsInt32() const { return static_cast<std::int32_t>(m_number); }
    const std::string& AsString() const { return m_string; }
    const Array& AsArray() const;
    const Object& AsObject() const;

    // The member of an object, or nullptr (also when this is no object).
    const JsonValue* Find(const std::string& name) const;
    // Builds objects: sets a member (this becomes an object when it is null).
    JsonValue& Set(const std::string& name, JsonValue value);
    // Builds arrays: appends (this becomes an array when it is null).
    JsonValue& Push(JsonValue value);

    std::string Serialize() const;

private:
    void SerializeTo(std::string& out) const;

    Kind m_kind = Kind::Null;
    bool m_bool = false;
    double m_number = 0;
    std::string m_string;
    std::shared_ptr<Array> m_array;
    std::shared_ptr<Object> m_object;
};

namespace Json {

inline constexpr int MaxDepth = 64;

// The value of text, or nullopt with the reason in *error.
std::optional<JsonValue> Parse(std::string_view text, std::string* error = nullptr);

// A JSON string literal with its quotes; invalid UTF-8 bytes become U+FFFD.
std::string Quote(std::string_view text);

} // namespace Json
