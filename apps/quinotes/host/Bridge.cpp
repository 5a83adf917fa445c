/*
 * Answers the browser extension's JSON requests for the native host. Handle takes one framed
 * message; Answer parses it, checks its id and optional page, and Dispatch routes it by type to
 * ping, hello, an automation Call, the desk band or the side panel. Each request starts with an
 * empty open list and no page; during the request Navigate queues URLs and the page collects
 * commands, and both go out in the same answer. Every answer carries the request's id when that id
 * was valid.
 */
#include "apps/quinotes/host/Bridge.h"

#include "apps/quinotes/host/Automation.h"
#include "apps/quinotes/host/DeskBand.h"
#include "apps/quinotes/host/SidePanel.h"
#include "automation/HtmlDocumentObject.h"
#include "core/DebugM.h"
#include "core/ReportUtilsShell.h"
#include "platform/Utf.h"

#include <glib.h>

#include <algorithm>
#include <exception>

void RequireMembers(const JsonValue& request, std::initializer_list<const char*> known)
{
    // The request must be an object. id and type are allowed for every type, and any other member
    // outside known is rejected, so a misspelled member fails instead of being ignored.
    for (const auto& [name, value] : request.AsObject()) {
        if (name == "id" || name == "type")
            continue;
        if (std::none_of(known.begin(), known.end(), [&](const char* k) { return name == k; }))
            throw BadRequest{"unknown member " + name};
    }
}

const std::string& RequireString(const JsonValue& request, const char* name)
{
    const JsonValue* value = request.Find(name);
    if (!value || !value->IsString())
        throw BadRequest{std::string(name) + " must be a string"};
    return value->AsString();
}

std::string FileUrl(const std::string& path)
{
    // glib returns null when it cannot convert the path, for example a relative one, and the
    // caller then gets an empty string.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string url = uri ? uri : "";
    g_free(uri);
    return url;
}

namespace {
// id is the JSON null value when the request had no usable id.
JsonValue ErrorAnswer(const JsonValue& id, const std::string& why)
{
    JsonValue answer;
    answer.Set("id", id);
    answer.Set("ok", false);
    answer.Set("error", why);
    return answer;
}

VARIANT ToVariant(const JsonValue& value, HtmlDocument* page)
{
    // The tests run in this order; a JSON number that is not a 32-bit integer, such as 2.5 or
    // 3000000000, falls through to the error below.
    if (value.IsString())
        return VARIANT::String(Utf::ToUtf16(value.AsString()));
    if (value.IsBool())
        return VARIANT::Bool(value.AsBool());
    if (value.IsInt32())
        return VARIANT::Int(value.AsInt32());
    // {"document": true} stands for the page of the request, as a script passes window.document.
    const JsonValue* document = value.Find("document");
    if (value.IsObject() && value.AsObject().size() == 1 && document && document->IsBool() && document->AsBool()) {
        if (!page)
            throw BadRequest{"a document argument needs the page"};
        // The object lives only during the call; the request owns the document.
        auto object = CreateHtmlDocumentObject(std::shared_ptr<HtmlDocument>(page, [](HtmlDocument*) {}));
        return VARIANT::Dispatch(object.Get());
    }
    throw BadRequest{"an argument must be a string, a boolean, a 32-bit integer or {\"document\": true}"};
}

JsonValue ToJson(const VARIANT& value)
{
    switch (value.vt()) {
    case VT_BOOL: {
        VARIANT_BOOL b = VARIANT_FALSE;
        value.AsBool(&b);
        return JsonValue(b != VARIANT_FALSE);
    }
    case VT_I4: {
        std::int32_t n = 0;
        value.AsInt32(&n);
        return JsonValue(n);
    }
    case VT_BSTR: {
        std::u16string s;
        value.AsString(&s);
        return JsonValue(Utf::ToUtf8(s));
    }
    default:
        return JsonValue();
    }
}
} // namespace

Bridge::Bridge(Sender send) : m_send(std::move(send))
{
    // The band and the panel hold a reference to this Bridge, so they must not outlive it; both
    // are made after m_send is set.
    m_band = std::make_unique<TDeskBand>(*this);
    m_panel = std::make_unique<TSidePanel>(*this);
}

Bridge::~Bridge() = default;

void Bridge::Navigate(const std::string& url, bool newWindow)
{
    // A browser that keeps file: addresses from its extensions gets them from the desktop instead.
    if (!m_fileTabs && url.rfind("file:", 0) == 0) {
        ReportUtils::FireURL(url);
        return;
    }
    // Other URLs are queued in m_open and returned as the open member of the current answer, with
    // newWindow sent as newTab.
    JsonValue item;
    item.Set("url", url);
    item.Set("newTab", newWindow);
    m_open.Push(std::move(item));
}

void Bridge::Handle(const NativeMessaging::FrameReader::Message& message)
{
    // An oversized message is answered without being read, so there is no id to echo and the error
    // carries null.
    if (message.oversized) {
        m_send(ErrorAnswer(JsonValue(), "message of " + std::to_string(message.length) +
                                            " bytes is over the limit of " +
                                            std::to_string(NativeMessaging::MaxIncoming))
                   .Serialize());
        return;
    }
    m_send(Answer(message.text));
}

std::string Bridge::Answer(const std::string& text)
{
    std::string error;
    const std::optional<JsonValue> request = Json::Parse(text, &error);
    if (!request)
        return ErrorAnswer(JsonValue(), "malformed JSON: " + error).Serialize();
    JsonValue id;
    // Only a non-negative 32-bit integer counts as an id: 7 is kept, while -1, 7.5 or "7" leave id
    // null, and the request is then refused.
    if (const JsonValue* given = request->Find("id"); given && given->IsInt32() && given->AsInt32() >= 0)
        id = *given;
    if (!request->IsObject() || id.IsNull())
        return ErrorAnswer(JsonValue(), "a request is an object with an id (a count)").Serialize();

    JsonValue answer;
    try {
        // Reset at the start of each request, so URLs or a page from an earlier request never
        // reach this answer.
        m_open = JsonValue(JsonValue::Array{});
        m_page.reset();
        if (const JsonValue* page = request->Find("page"); page && !page->IsNull()) {
            // A page that fails to parse rejects the whole request with the parser's message.
            m_page = RemoteDocument::FromJson(*page, &error);
            if (!m_page)
                throw BadRequest{error};
        }
        JsonValue result = Dispatch(*request);
        answer.Set("id", id);
        answer.Set("ok", true);
        answer.Set("result", std::move(result));
        // exec and open are attached only on success; after a throw, the error answer drops the
        // queued commands and URLs.
        if (m_page && !m_page->Commands().empty())
            answer.Set("exec", m_page->CommandsJson());
        if (!m_open.AsArray().empty())
            answer.Set("open", m_open);
    } catch (const BadRequest& bad) {
        answer = ErrorAnswer(id, bad.why);
    } catch (const std::exception& e) {
        // Unexpected exceptions are logged and their text is returned; a BadRequest is the
        // client's mistake and is not logged.
        DebugM::Log("quinotes-host.Answer");
        answer = ErrorAnswer(id, e.what());
    } catch (...) {
        DebugM::Log("quinotes-host.Answer");
        answer = ErrorAnswer(id, "the request failed");
    }
    // The page lives for one request only, which is why document arguments borrow it without
    // owning it.
    m_page.reset();
    std::string json = answer.Serialize();
    // An answer over MaxOutgoing is replaced by a short error that keeps the id, so the browser
    // can still match it to its request.
    if (json.size() > NativeMessaging::MaxOutgoing)
        json = ErrorAnswer(id, "the answer is too long for the browser").Serialize();
    return json;
}

JsonValue Bridge::Dispatch(const JsonValue& request)
{
    const std::string& type = RequireString(request, "type");
    if (type == "ping") {
        // ping accepts no members besides id and type, so a ping that carries a page is rejected
        // here after the page was parsed.
        RequireMembers(request, {});
        JsonValue result;
        result.Set("version", VELLUMRY_VERSION);
        return result;
    }
    if (type == "hello") {
        RequireMembers(request, {"fileTabs"});
        if (const JsonValue* fileTabs = request.Find("fileTabs")) {
            if (!fileTabs->IsBool())
                throw BadRequest{"fileTabs must be a boolean"};
            m_fileTabs = fileTabs->AsBool();
        }
        return JsonValue(true);
    }
    if (type == "call")
        return Call(request);
    if (type == "band")
        return m_band->Handle(request);
    if (type == "tree")
        return m_panel->Handle(request);
    throw BadRequest{"unknown request type " + type};
}

JsonValue Bridge::Call(const JsonValue& request)
{
    RequireMembers(request, {"progid", "member", "args", "set", "get", "page"});
    const std::string& progId = RequireString(request, "progid");
    const std::string& member = RequireString(request, "member");
    // Checked before any argument is built or object created; Automation::Create checks the prefix
    // again.
    if (!Automation::IsOurProgID(progId))
        throw BadRequest{"only objects of ZelnotesLib can be created"};
    std::vector<VARIANT> args;
    if (const JsonValue* given = request.Find("args")) {
        if (!given->IsArray() || given->AsArray().size() > 8)
            throw BadRequest{"args must be an array of at most 8 values"};
        for (const JsonValue& arg : given->AsArray())
            args.push_back(ToVariant(arg, m_page.get()));
    }
    const JsonValue* set = request.Find("set");
    if (set && !set->IsObject())
        throw BadRequest{"set must be an object"};
    const JsonValue* get = request.Find("get");
    if (get && !get->IsArray())
        throw BadRequest{"get must be an array of names"};
    if (get)
        for (const JsonValue& name : get->AsArray())
            if (!name.IsString())
                throw BadRequest{"get must be an array of names"};

    // Created only after every check above passed, so a malformed request creates no object, and
    // each request gets a fresh object.
    ComPtr<IDispatch> object = Automation::Create(progId);
    // Properties are put before the call and read after it, so get sees what the call left; for
    // example, get ["Success"] after Show returns {"Success": true} when the dialog succeeded.
    if (set)
        for (const auto& [name, value] : set->AsObject())
            Automation::Put(object.Get(), name, ToVariant(value, m_page.get()));
    JsonValue result;
    result.Set("value", ToJson(Automation::Call(object.Get(), member, args)));
    if (get) {
        JsonValue values(JsonValue::Object{});
        for (const JsonValue& name : get->AsArray())
            values.Set(name.AsString(), ToJson(Automation::Get(object.Get(), name.AsString())));
        result.Set("get", std::move(values));
    }
    return result;
}
