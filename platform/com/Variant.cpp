/*
 * Builds VARIANT values from a bool, a 32-bit integer, a UTF-16 string or a dispatch pointer,
 * reports their type, and converts each to the type a caller asks for. The value lives in m_value.
 * vt() reads only the alternative's index (1 bool, 2 integer, 3 string, 4 dispatch, any other
 * empty), so the order of the alternatives must not change. Text is converted through Trimmed and
 * ParseNumber. An empty value converts to false, 0, an empty string or a null pointer, and a value
 * that does not fit gives DISP_E_TYPEMISMATCH.
 */
#include "platform/com/Dispatch.h"

#include "platform/Utf.h"

#include <charconv>
#include <limits>

namespace {
// Folds only A to Z in text, so ascii must already be lower case: "TRUE" matches "true", but
// "true" never matches "TRUE".
bool EqualsIgnoringCase(std::u16string_view text, std::u16string_view ascii)
{
    if (text.size() != ascii.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != ascii[i])
            return false;
    }
    return true;
}

// Drops only spaces and tabs, so a line break at either end stays and makes the text fail to
// parse.
std::u16string_view Trimmed(std::u16string_view text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// A decimal number as text: S_OK, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW.
HRESULT ParseNumber(std::u16string_view text, std::int64_t* out)
{
    // Turned into UTF-8 for std::from_chars. Text that is empty after trimming, such as "  ", is a
    // mismatch.
    const std::string ascii = Utf::ToUtf8(Trimmed(text));
    if (ascii.empty())
        return DISP_E_TYPEMISMATCH;
    const char* first = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    const char* last = ascii.data() + ascii.size();
    std::int64_t value = 0;
    // The whole remainder must be a number: "12x" and "1 2" stop early and give a mismatch, while
    // "99999999999999999999" is out of range and gives DISP_E_OVERFLOW.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range)
        return DISP_E_OVERFLOW;
    if (error != std::errc() || end != last)
        return DISP_E_TYPEMISMATCH;
    *out = value;
    return S_OK;
}
} // namespace

VARIANT VARIANT::Bool(bool value)
{
    VARIANT v;
    v.m_value = BoolValue{value ? VARIANT_TRUE : VARIANT_FALSE};
    return v;
}

VARIANT VARIANT::Int(std::int32_t value)
{
    VARIANT v;
    v.m_value = value;
    return v;
}

VARIANT VARIANT::String(std::u16string value)
{
    VARIANT v;
    v.m_value = std::move(value);
    return v;
}

VARIANT VARIANT::Dispatch(IDispatch* value)
{
    VARIANT v;
    // The explicit ComPtr constructor takes a reference of its own, so the caller keeps its
    // reference to value.
    v.m_value = DispatchValue{ComPtr<IDispatch>(value)};
    return v;
}

VARTYPE VARIANT::vt() const
{
    switch (m_value.index()) {
    case 1:
        return VT_BOOL;
    case 2:
        return VT_I4;
    case 3:
        return VT_BSTR;
    case 4:
        return VT_DISPATCH;
    default:
        return VT_EMPTY;
    }
}

HRESULT VARIANT::AsBool(VARIANT_BOOL* out) const
{
    if (const auto* b = std::get_if<BoolValue>(&m_value))
        return (*out = b->value ? VARIANT_TRUE : VARIANT_FALSE, S_OK);
    if (const auto* i = std::get_if<std::int32_t>(&m_value))
        return (*out = *i != 0 ? VARIANT_TRUE : VARIANT_FALSE, S_OK);
    if (const auto* s = std::get_if<std::u16string>(&m_value)) {
        const std::u16string_view text = Trimmed(*s);
        // Matched after trimming and without regard to case, so " True " and "FALSE" are read, as
        // is the "True" and "False" that AsString writes.
        if (EqualsIgnoringCase(text, u"true"))
            return (*out = VARIANT_TRUE, S_OK);
        if (EqualsIgnoringCase(text, u"false"))
            return (*out = VARIANT_FALSE, S_OK);
        std::int64_t number = 0;
        const HRESULT hr = ParseNumber(text, &number);
        // Any failure, overflow included, is reported as a mismatch here. "0" gives false and "-3"
        // gives true.
        if (FAILED(hr))
            return DISP_E_TYPEMISMATCH;
        return (*out = number != 0 ? VARIANT_TRUE : VARIANT_FALSE, S_OK);
    }
    if (std::holds_alternative<std::monostate>(m_value))
        return (*out = VARIANT_FALSE, S_OK);
    return DISP_E_TYPEMISMATCH;
}

HRESULT VARIANT::AsInt32(std::int32_t* out) const
{
    if (const auto* i = std::get_if<std::int32_t>(&m_value))
        return (*out = *i, S_OK);
    // True becomes -1, the integer behind VARIANT_TRUE.
    if (const auto* b = std::get_if<BoolValue>(&m_value))
        return (*out = b->value ? -1 : 0, S_OK);
    if (const auto* s = std::get_if<std::u16string>(&m_value)) {
        std::int64_t number = 0;
        const HRESULT hr = ParseNumber(*s, &number);
        if (FAILED(hr))
            return hr;
        // A number that fits 64 bits but not 32, such as "3000000000", still overflows.
        if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
            return DISP_E_OVERFLOW;
        return (*out = static_cast<std::int32_t>(number), S_OK);
    }
    if (std::holds_alternative<std::monostate>(m_value))
        return (*out = 0, S_OK);
    // Only a dispatch value is left here, and it has no number.
    return DISP_E_TYPEMISMATCH;
}

HRESULT VARIANT::AsString(std::u16string* out) const
{
    if (const auto* s = std::get_if<std::u16string>(&m_value))
        return (*out = *s, S_OK);
    if (const auto* i = std::get_if<std::int32_t>(&m_value))
        return (*out = Utf::ToUtf16(std::to_string(*i)), S_OK);
    if (const auto* b = std::get_if<BoolValue>(&m_value))
        return (*out = b->value ? u"True" : u"False", S_OK);
    if (std::holds_alternative<std::monostate>(m_value))
        return (out->clear(), S_OK);
    return DISP_E_TYPEMISMATCH;
}

HRESULT VARIANT::AsDispatch(ComPtr<IDispatch>* out) const
{
    // Copying the ComPtr adds a reference, so the variant and out each hold one.
    if (const auto* d = std::get_if<DispatchValue>(&m_value))
        return (*out = d->value, S_OK);
    if (std::holds_alternative<std::monostate>(m_value))
        return (*out = nullptr, S_OK);
    return DISP_E_TYPEMISMATCH;
}
