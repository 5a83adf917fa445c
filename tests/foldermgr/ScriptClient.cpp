// Plays a script in another process: creates an automation object by its ProgID through the
// registry and uses it late-bound, by member names. Arguments after the ProgID, in order:
// Name=text and Name:bool=true|false write a property, Name() calls a method, ?Name prints
// "Name=value". Exits 1 when a step fails.
#include "platform/Utf.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/DispatchCall.h"

#include <iostream>
#include <string>

// Fontconfig's caches and what the GLib libraries allocate while they are loaded stay until exit;
// LeakSanitizer would report them from every dialog this caller opens.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:_dl_init\n";
}

// Whole stacks, so the loading of a library is seen under GLib's allocator.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

namespace {

int Fail(const std::string& step, HRESULT hr)
{
    std::cout << step << ": " << HResultText(hr) << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: script_client PROGID [Name=text|Name:bool=true|Name()|?Name]...\n";
        return 2;
    }
    CLSID clsid{};
    if (const HRESULT hr = CLSIDFromProgID(argv[1], &clsid); FAILED(hr))
        return Fail("ProgID", hr);
    void* raw = nullptr;
    if (const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &raw); FAILED(hr))
        return Fail("create", hr);
    ComPtr<IDispatch> object = ComPtr<IDispatch>::Attach(static_cast<IDispatch*>(raw));

    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        std::string name = step;
        if (step.front() == '?')
            name = step.substr(1);
        else if (step.size() > 2 && step.ends_with("()"))
            name = step.substr(0, step.size() - 2);
        else if (const auto eq = step.find('='); eq != std::string::npos)
            name = step.substr(0, std::min(eq, step.find(':')));
        DISPID id = 0;
        if (const HRESULT hr = DispatchCall::GetDispID(object.Get(), Utf::ToUtf16(name), &id); FAILED(hr))
            return Fail(step, hr);
        HRESULT hr = S_OK;
        if (step.front() == '?') {
            VARIANT value;
            hr = DispatchCall::Get(object.Get(), id, &value);
            std::u16string text;
            if (SUCCEEDED(hr))
                hr = value.AsString(&text);
            if (SUCCEEDED(hr))
                std::cout << name << "=" << Utf::ToUtf8(text) << std::endl;
        } else if (step.ends_with("()")) {
            EXCEPINFO exception;
            hr = DispatchCall::Call(object.Get(), id, {}, nullptr, &exception);
            if (hr == DISP_E_EXCEPTION) // what a script sees: the member's own error code
                hr = exception.scode;
        } else {
            const std::string text = step.substr(step.find('=') + 1);
            const bool isBool = step.find(":bool=") != std::string::npos;
            hr = DispatchCall::Put(object.Get(), id,
                                   isBool ? VARIANT::Bool(text == "true") : VARIANT::String(Utf::ToUtf16(text)));
        }
        if (FAILED(hr))
            return Fail(step, hr);
    }
    return 0;
}
