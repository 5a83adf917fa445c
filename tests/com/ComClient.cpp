// Plays a caller in its own process: creates every object listed in a table (see
// tests/data/com/objects.txt) through the registry, by CLSID and by ProgID, finds each member by name
// and calls it by DISPID. Prints, per object and way of creation, the table's lines as observed, each
// with the outcome of writing a test value (get/put: read back; put: accepted) or of the call.
#include "platform/Utf.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/DispatchCall.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace {
// One member row of the table; access is compared only against "method" below.
struct Member {
    std::string name;
    DISPID dispId = 0;
    std::string access;
    std::string value; // "bool:false", "str:", "int" (write-only), a method's argument
};

struct Object {
    std::string progId;
    std::string clsid;
    std::vector<Member> members;
};

// Blank lines and lines starting with # are skipped, and "object PROGID CLSID" starts a new
// object. Any other line is a member of the latest object: name, DISPID, access, then the rest of
// the line as its value.
std::vector<Object> ReadTable(const char* path)
{
    std::ifstream in(path);
    std::vector<Object> objects;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "object") {
            objects.emplace_back();
            words >> objects.back().progId >> objects.back().clsid;
            continue;
        }
        Member m;
        m.name = first;
        words >> m.dispId >> m.access;
        std::getline(words >> std::ws, m.value);
        objects.back().members.push_back(m);
    }
    return objects;
}

// "bool:false" gives "bool"; a token without a colon, such as "int", is returned whole.
std::string TypeOf(const std::string& token)
{
    return token.substr(0, token.find(':'));
}

// Only bool, int32, string and dispatch values are told apart; any other type prints as "empty".
std::string Describe(const VARIANT& v)
{
    switch (v.vt()) {
    case VT_BOOL: {
        VARIANT_BOOL b = 0;
        v.AsBool(&b);
        return b ? "bool:true" : "bool:false";
    }
    case VT_I4: {
        std::int32_t i = 0;
        v.AsInt32(&i);
        return "int:" + std::to_string(i);
    }
    case VT_BSTR: {
        std::u16string s;
        v.AsString(&s);
        return "str:" + Utf::ToUtf8(s);
    }
    case VT_DISPATCH:
        return "dispatch";
    default:
        return "empty";
    }
}

// The string mixes accented letters, CJK, a character outside the BMP, quotes and markup, so a
// read-back shows whether the full string survived.
VARIANT TestValue(const std::string& type)
{
    if (type == "bool")
        return VARIANT::Bool(true);
    if (type == "int")
        return VARIANT::Int(0x00FF8040);
    return VARIANT::String(u"Grüße – 日本 𝄞 \"quoted\" <b>&amp;</b>");
}

// "int:N" becomes that integer; any other token passes a null dispatch pointer.
VARIANT Argument(const std::string& token)
{
    if (token.rfind("int:", 0) == 0)
        return VARIANT::Int(std::stoi(token.substr(4)));
    return VARIANT::Dispatch(nullptr);
}

void Exercise(IDispatch* object, const Object& table)
{
    for (const Member& m : table.members) {
        DISPID id = DISPID_UNKNOWN;
        // The member is looked up by name; the id printed and used for the call comes from this
        // lookup.
        const HRESULT named = DispatchCall::GetDispID(object, Utf::ToUtf16(m.name), &id);
        std::cout << m.name << " " << (SUCCEEDED(named) ? std::to_string(id) : HResultText(named)) << " ";
        if (m.access == "method") {
            std::vector<VARIANT> args;
            if (!m.value.empty())
                args.push_back(Argument(m.value));
            const HRESULT hr = DispatchCall::Call(object, id, args);
            std::cout << "method" << (m.value.empty() ? "" : " " + m.value) << " -> " << HResultText(hr) << "\n";
            continue;
        }
        VARIANT initial;
        const bool readable = SUCCEEDED(DispatchCall::Get(object, id, &initial));
        const VARIANT test = TestValue(TypeOf(m.value));
        // The put is tried even when the get failed, and it writes the test value into the live
        // object.
        const bool writable = SUCCEEDED(DispatchCall::Put(object, id, test));
        std::cout << (readable && writable ? "get/put"
                      : readable           ? "get"
                      : writable           ? "put"
                                           : "none")
                  << " " << (readable ? Describe(initial) : TypeOf(m.value));
        if (readable && writable) {
            VARIANT back;
            DispatchCall::Get(object, id, &back);
            // A value that reads back unequal is printed as it came back.
            std::cout << " -> " << (back == test ? "read back" : "read " + Describe(back));
        } else if (writable) {
            std::cout << " -> accepted";
        }
        std::cout << "\n";
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: com_client TABLE\n";
        return 2;
    }
    int status = 0;
    for (const Object& table : ReadTable(argv[1])) {
        for (const char* way : {"clsid", "progid"}) {
            std::cout << "object " << table.progId << " " << table.clsid << " by " << way << "\n";
            // A CLSID that does not parse becomes GUID_NULL.
            CLSID clsid = GuidFromString(table.clsid).value_or(GUID_NULL);
            if (std::string(way) == "progid") {
                // When the ProgID lookup fails, the failure is printed and creation is still
                // tried.
                const HRESULT hr = CLSIDFromProgID(table.progId, &clsid);
                if (FAILED(hr))
                    std::cout << "ProgID: " << HResultText(hr) << "\n";
            }
            void* raw = nullptr;
            const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &raw);
            if (FAILED(hr)) {
                std::cout << "create: " << HResultText(hr) << "\n";
                // Only a failed creation sets exit status 1; member outcomes are printed and never
                // change the status.
                status = 1;
                continue;
            }
            // Attach takes over the reference that CoCreateInstance returned.
            auto object = ComPtr<IDispatch>::Attach(static_cast<IDispatch*>(raw));
            Exercise(object.Get(), table);
        }
    }
    return status;
}
