/*
 * Builds, parses and writes the JSON of the bridge's messages. JsonValue holds one kind at a time,
 * and arrays and objects live behind shared pointers. Copies are therefore cheap, and Set and Push
 * clone a container first when another value still shares it. Serialize writes compactly and
 * recursively, with object members in std::map order, sorted by name. Parse runs a
 * recursive-descent Parser that keeps the first failure reason and the offset reached. Quote and
 * the string parser share one UTF-8 check, so parsed strings are valid UTF-8 and written strings
 * are made so.
 */
#include "apps/quinotes/host/Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

bool JsonValue::IsInt32() const
{
    // The trunc test rejects fractions and NaN. Examples: 3.5 fails, -2147483648.0 passes,
    // 2147483648.0 fails.
    return m_kind == Kind::Number && std::trunc(m_number) == m_number && m_number >= -2147483648.0 &&
           m_number <= 2147483647.0;
}

const JsonValue::Array& JsonValue::AsArray() const
{
    // A static empty array lets callers iterate any value; every non-array yields nothing.
    static const Array empty;
    return m_array ? *m_array : empty;
}

const JsonValue::Object& JsonValue::AsObject() const
{
    static const Object empty;
    return m_object ? *m_object : empty;
}

const JsonValue* JsonValue::Find(const std::string& name) const
{
    // Returns nullptr for every non-object, so lookups on any value are allowed.
    if (m_kind != Kind::Object || !m_object)
        return nullptr;
    auto it = m_object->find(name);
    return it == m_object->end() ? nullptr : &it->second;
}

JsonValue& JsonValue::Set(const std::string& name, JsonValue value)
{
    // Any value that is not an object, not only null, is replaced by an empty object, and its old
    // content is dropped.
    if (m_kind != Kind::Object || !m_object) {
        *this = JsonValue(Object{});
    } else if (m_object.use_count() > 1) {
        // Another JsonValue shares this map, so it is cloned first. After b = a, b.Set("x", 1)
        // leaves a unchanged.
        m_object = std::make_shared<Object>(*m_object);
    }
    (*m_object)[name] = std::move(value);
    return *this;
}

JsonValue& JsonValue::Push(JsonValue value)
{
    if (m_kind != Kind::Array || !m_array) {
        *this = JsonValue(Array{});
    } else if (m_array.use_count() > 1) {
        // The same copy-on-write rule as Set, applied to arrays.
        m_array = std::make_shared<Array>(*m_array);
    }
    m_array->push_back(std::move(value));
    return *this;
}

std::string JsonValue::Serialize() const
{
    std::string out;
    SerializeTo(out);
    return out;
}

void JsonValue::SerializeTo(std::string& out) const
{
    switch (m_kind) {
    case Kind::Null:
        out += "null";
        break;
    case Kind::Bool:
        out += m_bool ? "true" : "false";
        break;
    case Kind::Number: {
        // JSON has no NaN or infinity, so both are written as null.
        if (!std::isfinite(m_number)) {
            out += "null";
        } else if (std::trunc(m_number) == m_number && std::fabs(m_number) < 9007199254740992.0) {
            out += std::to_string(static_cast<long long>(m_number));
        } else {
            char buffer[32];
            // Seventeen significant digits read back as the same double. For example, 0.1 prints
            // as 0.10000000000000001 and 0.5 as 0.5.
            std::snprintf(buffer, sizeof buffer, "%.17g", m_number);
            out += buffer;
        }
        break;
    }
    case Kind::String:
        out += Json::Quote(m_string);
        break;
    case Kind::Array: {
        out += '[';
        bool first = true;
        for (const JsonValue& item : AsArray()) {
            if (!first)
                out += ',';
            first = false;
            item.SerializeTo(out);
        }
        out += ']';
        break;
    }
    case Kind::Object: {
        out += '{';
        bool first = true;
        for (const auto& [name, item] : AsObject()) {
            if (!first)
                out += ',';
            first = false;
            out += Json::Quote(name);
            out += ':';
            item.SerializeTo(out);
        }
        out += '}';
        break;
    }
    }
}

namespace Json {
namespace {

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // ASCII is one byte.
    if (c < 0x80)
        return 1;
    std::size_t length;
    std::uint32_t code;
    // C0 and C1 could only start overlong two-byte forms, and leads from F5 up would exceed
    // U+10FFFF, so all are rejected.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        // Each continuation byte must be 10xxxxxx. Its low six bits are appended to the code
        // point.
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong three- and four-byte forms and the surrogate range. Example: E2 82 AC
    // decodes to 0x20AC and answers 3, while E0 80 80 decodes to 0 and answers 0.
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

// Encodes a code point in the shortest form. For example, 0xE9 becomes C3 A9 and 0x1F600 becomes
// F0 9F 98 80.
void AppendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A single forward pass over m_text. The view must outlive the parser, which Parse ensures by
// using it within the call.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<JsonValue> Run(std::string* error)
    {
        JsonValue value;
        SkipBlanks();
        if (ParseValue(value, 0)) {
            SkipBlanks();
            // The whole text must be one value. For example, "1 2" fails with "text after the
            // value at offset 2".
            if (m_pos == m_text.size())
                return value;
            Fail("text after the value");
        }
        if (error)
            *error = m_error + " at offset " + std::to_string(m_pos);
        return std::nullopt;
    }

private:
    bool Fail(const char* why)
    {
        // Only the first reason is kept, so the innermost failure names the cause while the
        // callers above just return false.
        if (m_error.empty())
            m_error = why;
        return false;
    }

    void SkipBlanks()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    bool Literal(std::string_view word)
    {
        // substr clamps at the end, so a truncated word such as "tru" fails cleanly.
        if (m_text.substr(m_pos, word.size()) != word)
            return Fail("invalid literal");
        m_pos += word.size();
        return true;
    }

    bool ParseValue(JsonValue& out, int depth)
    {
        if (m_pos >= m_text.size())
            return Fail("unexpected end");
        // The first character picks the kind. Anything unmatched is tried as a number, which
        // yields "invalid value".
        switch (m_text[m_pos]) {
        case '{':
            return ParseObject(out, depth + 1);
        case '[':
            return ParseArray(out, depth + 1);
        case '"': {
            std::string s;
            if (!ParseString(s))
                return false;
            out = JsonValue(std::move(s));
            return true;
        }
        case 't':
            // The value is set before the word is checked; on a mismatch the false return discards
            // it.
            out = JsonValue(true);
            return Literal("true");
        case 'f':
            out = JsonValue(false);
            return Literal("false");
        case 'n':
            out = JsonValue();
            return Literal("null");
        default:
            return ParseNumber(out);
        }
    }

    bool ParseNumber(JsonValue& out)
    {
        const std::size_t start = m_pos;
        auto digits = [&]() {
            const std::size_t from = m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
            return m_pos > from;
        };
        if (m_pos < m_text.size() && m_text[m_pos] == '-')
            ++m_pos;
        // A leading 0 takes no further digits, so "01" reads 0 and leaves "1" as trailing text.
        // "+1", ".5" and a lone "-" fail here.
        if (m_pos < m_text.size() && m_text[m_pos] == '0') {
            ++m_pos;
        } else if (!digits()) {
            return Fail("invalid value");
        }
        if (m_pos < m_text.size() && m_text[m_pos] == '.') {
            ++m_pos;
            if (!digits())
                return Fail("invalid number");
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == 'e' || m_text[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            if (!digits())
                return Fail("invalid number");
        }
        // strtod needs a NUL-terminated copy, because the view runs on past the number.
        const std::string number(m_text.substr(start, m_pos - start));
        const double value = std::strtod(number.c_str(), nullptr);
        // Overflow such as 1e400 becomes infinity and is rejected; tiny values underflow to zero
        // and are accepted.
        if (!std::isfinite(value))
            return Fail("number out of range");
        out = JsonValue(value);
        return true;
    }

    bool Hex4(std::uint32_t& code)
    {
        if (m_pos + 4 > m_text.size())
            return Fail("short \\u escape");
        code = 0;
        // Case-insensitive. For example, "00e9" and "00E9" both give 0xE9.
        for (int k = 0; k < 4; ++k) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= c - '0';
            else if (c >= 'a' && c <= 'f')
                code |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                code |= c - 'A' + 10;
            else
                return Fail("invalid \\u escape");
        }
        return true;
    }

    bool ParseString(std::string& out)
    {
        ++m_pos; // the opening quote
        while (true) {
            if (m_pos >= m_text.size())
                return Fail("unterminated string");
            const unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            // Raw control characters must be escaped inside strings.
            if (c < 0x20)
                return Fail("control character in string");
            if (c == '\\') {
                if (++m_pos >= m_text.size())
                    return Fail("unterminated string");
                const char e = m_text[m_pos++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t code;
                    if (!Hex4(code))
                        return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        std::uint32_t low;
                        if (m_text.substr(m_pos, 2) != "\\u")
                            return Fail("lone surrogate");
                        m_pos += 2;
                        if (!Hex4(low))
                            return false;
                        if (low < 0xDC00 || low > 0xDFFF)
                            return Fail("lone surrogate");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return Fail("lone surrogate");
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default:
                    return Fail("invalid escape");
                }
                continue;
            }
            // Unescaped bytes are copied only as whole valid UTF-8 sequences.
            const std::size_t length = Utf8Length(m_text, m_pos);
            if (length == 0)
                return Fail("invalid UTF-8");
            out.append(m_text.substr(m_pos, length));
            m_pos += length;
        }
    }

    bool ParseArray(JsonValue& out, int depth)
    {
        // The top value has depth 0 and each container adds one, so 64 nested containers parse and
        // the 65th fails at its bracket.
        if (depth > MaxDepth)
            return Fail("nested too deep");
        ++m_pos;
        JsonValue::Array items;
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == ']') {
            ++m_pos;
            out = JsonValue(std::move(items));
            return true;
        }
        while (true) {
            SkipBlanks();
            JsonValue item;
            // After a comma a value must follow. "[1,]" fails as "invalid value" at the ']'.
            if (!ParseValue(item, depth))
                return false;
            items.push_back(std::move(item));
            SkipBlanks();
            if (m_pos >= m_text.size())
                return Fail("unterminated array");
            if (m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_text[m_pos] != ']')
                return Fail("expected , or ]");
            ++m_pos;
            out = JsonValue(std::move(items));
            return true;
        }
    }

    bool ParseObject(JsonValue& out, int depth)
    {
        if (depth > MaxDepth)
            return Fail("nested too deep");
        ++m_pos;
        JsonValue::Object members;
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == '}') {
            ++m_pos;
            out = JsonValue(std::move(members));
            return true;
        }
        while (true) {
            SkipBlanks();
            // Member names must be strings; "{a:1}" fails here.
            if (m_pos >= m_text.size() || m_text[m_pos] != '"')
                return Fail("expected a member name");
            std::string name;
            if (!ParseString(name))
                return false;
            SkipBlanks();
            if (m_pos >= m_text.size() || m_text[m_pos] != ':')
                return Fail("expected :");
            ++m_pos;
            SkipBlanks();
            JsonValue item;
            if (!ParseValue(item, depth))
                return false;
            if (!members.emplace(std::move(name), std::move(item)).second)
                return Fail("duplicate member");
            SkipBlanks();
            if (m_pos >= m_text.size())
                return Fail("unterminated object");
            if (m_text[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_text[m_pos] != '}')
                return Fail("expected , or }");
            ++m_pos;
            out = JsonValue(std::move(members));
            return true;
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_error;
};

} // namespace

std::optional<JsonValue> Parse(std::string_view text, std::string* error)
{
    // A fresh parser per call. *error is written only on failure.
    return Parser(text).Run(error);
}

std::string Quote(std::string_view text)
{
    std::string out;
    // Room for the quotes; escapes grow the string beyond this.
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = Utf8Length(text, i)) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Each invalid byte is replaced on its own and the scan advances one byte. For
            // example, C3 followed by "A" gives U+FFFD then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
    return out;
}

} // namespace Json
