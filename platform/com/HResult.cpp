/*
 * Turns HRESULTs into readable text and exceptions. KnownText names each code declared in
 * HResult.h, HResultText adds the hex number, and ComError carries that text together with the
 * code. OleCheck uses ComError to raise a failed call in its caller, while success codes pass
 * through.
 */
#include "platform/com/HResult.h"

#include <cstdio>

namespace {
// Returns nullptr for any code not listed. SAFECALL_E_FAILURE has the same value as E_UNEXPECTED,
// so it reads "Catastrophic failure".
const char* KnownText(HRESULT hr)
{
    switch (hr) {
    case S_OK:
        return "Success";
    case S_FALSE:
        return "False";
    case E_NOTIMPL:
        return "Not implemented";
    case E_NOINTERFACE:
        return "Interface not supported";
    case E_POINTER:
        return "Invalid pointer";
    case E_FAIL:
        return "Unspecified error";
    case E_UNEXPECTED:
        return "Catastrophic failure";
    case E_OUTOFMEMORY:
        return "Out of memory";
    case E_INVALIDARG:
        return "The parameter is incorrect";
    case CLASS_E_NOAGGREGATION:
        return "Class does not support aggregation";
    case CLASS_E_CLASSNOTAVAILABLE:
        return "Class not available";
    case REGDB_E_CLASSNOTREG:
        return "Class not registered";
    case CO_E_CLASSSTRING:
        return "Invalid class string";
    case CO_E_DLLNOTFOUND:
        return "Library of the class not found";
    case CO_E_ERRORINDLL:
        return "Library of the class cannot be loaded";
    case SELFREG_E_TYPELIB:
        return "Type library registration failed";
    case SELFREG_E_CLASS:
        return "Class registration failed";
    case DISP_E_UNKNOWNINTERFACE:
        return "Unknown interface";
    case DISP_E_MEMBERNOTFOUND:
        return "Member not found";
    case DISP_E_TYPEMISMATCH:
        return "Type mismatch";
    case DISP_E_UNKNOWNNAME:
        return "Unknown name";
    case DISP_E_NONAMEDARGS:
        return "No named arguments";
    case DISP_E_EXCEPTION:
        return "Exception occurred";
    case DISP_E_OVERFLOW:
        return "Out of present range";
    case DISP_E_BADINDEX:
        return "Invalid index";
    case DISP_E_BADPARAMCOUNT:
        return "Invalid number of parameters";
    default:
        return nullptr;
    }
}
} // namespace

std::string HResultText(HRESULT hr)
{
    char code[16];
    // The cast to unsigned prints negative codes as eight hex digits, for example E_POINTER as
    // "0x80004003". The 11 characters fit in the 16-byte buffer.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    const char* text = KnownText(hr);
    // For example, E_POINTER gives "Invalid pointer (0x80004003)", and an unlisted code 2 gives
    // "0x00000002" alone.
    return text ? std::string(text) + " (" + code + ")" : std::string(code);
}

ComError::ComError(HRESULT hr) : std::runtime_error(HResultText(hr)), m_code(hr) {}

// The context goes first, so ComError(E_FAIL, "Open") reads "Open: Unspecified error
// (0x80004005)".
ComError::ComError(HRESULT hr, const std::string& context)
    : std::runtime_error(context + ": " + HResultText(hr)), m_code(hr)
{
}

HRESULT OleCheck(HRESULT hr)
{
    // Only negative codes raise; S_FALSE is returned, so callers can still test for it.
    if (FAILED(hr))
        throw ComError(hr);
    return hr;
}
