/*
 * Parses an RFC 822 message held in memory with GMime and pulls out the subject, the sender, the
 * To and Cc mailboxes, the date and the first text/html part as UTF-8. Parse initializes GMime
 * once per process, builds a message from a memory stream, collects mailboxes from the address
 * lists (entering groups), and searches the MIME tree depth first for the HTML body. DecodedText
 * undoes the transfer encoding and converts from the part's charset, falling back to UTF-8 or
 * Windows-1252. A failure at any step leaves the affected fields empty instead of raising an
 * error.
 */
#include "capture/dropdata/MailMessage.h"

#include "platform/GObjectPtr.h"
#include "platform/Utf.h"

#include <gmime/gmime.h>

#include <memory>
#include <mutex>
#include <utility>

namespace MailMessage {
namespace {

void InitializeOnce()
{
    // std::call_once makes g_mime_init run exactly once, even when Parse is entered from several
    // threads at the same time.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

std::string OrEmpty(const char* text)
{
    return text ? std::string(text) : std::string();
}

void CollectMailboxes(InternetAddressList* list, std::vector<TAddress>& out, int depth = 0)
{
    // Groups may contain groups. The depth limit stops the recursion, so mailboxes nested deeper
    // than four group levels are dropped. Entries that are neither a mailbox nor a group are
    // skipped.
    if (!list || depth > 4)
        return;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            out.push_back({OrEmpty(internet_address_get_name(address)),
                           OrEmpty(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))});
        } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
            CollectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), out, depth + 1);
        }
    }
}

// The decoded bytes of a leaf part in UTF-8. Without a usable charset the text is taken as UTF-8
// when it is valid UTF-8, else as Windows-1252.
std::string DecodedText(GMimePart* part)
{
    GMimeDataWrapper* content = g_mime_part_get_content(part);
    if (!content)
        return {};
    // Writing the content wrapper into a memory stream yields the part's bytes with the transfer
    // encoding undone; the header promises that for Html, and the charset conversion below works
    // on them.
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0)
        return {};
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    std::string bytes(reinterpret_cast<const char*>(array->data), array->len);

    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    // The charset name is first mapped to its iconv name. Characters it cannot map are replaced by
    // the fallback text. Only a failed conversion as a whole, such as an unknown charset, falls
    // through to the guesses below.
    if (charset && *charset) {
        const char* name = g_mime_charset_iconv_name(charset);
        gsize written = 0;
        GError* error = nullptr;
        if (const GCharPtr converted{g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                                             name, "\xEF\xBF\xBD", nullptr, &written, &error)})
            return std::string(converted.get(), written);
        g_clear_error(&error);
    }
    if (Utf::IsValidUtf8(bytes))
        return bytes;
    gsize written = 0;
    if (const GCharPtr converted{g_convert_with_fallback(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8",
                                                         "CP1252", "\xEF\xBF\xBD", nullptr, &written, nullptr)})
        return std::string(converted.get(), written);
    // Reached only when iconv cannot convert from CP1252 either; the bytes then go through
    // Utf::ToUtf16 and back.
    return Utf::ToUtf8(Utf::ToUtf16(bytes));
}

// Depth first, in the order the parts stand in the message; attached messages are not entered.
std::string FirstHtmlPart(GMimeObject* root)
{
    // An explicit stack with depths replaces recursion. Children are pushed last to first, so the
    // first child is popped next and document order is kept. Parts deeper than MaxPartDepth are
    // skipped, not searched.
    std::vector<std::pair<GMimeObject*, int>> stack{{root, 0}};
    while (!stack.empty()) {
        auto [object, depth] = stack.back();
        stack.pop_back();
        if (!object || depth > MaxPartDepth)
            continue;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart* multipart = GMIME_MULTIPART(object);
            for (int i = g_mime_multipart_get_count(multipart) - 1; i >= 0; --i)
                stack.emplace_back(g_mime_multipart_get_part(multipart, i), depth + 1);
        } else if (GMIME_IS_PART(object)) {
            GMimeContentType* type = g_mime_object_get_content_type(object);
            if (type && g_mime_content_type_is_type(type, "text", "html"))
                return DecodedText(GMIME_PART(object));
        }
    }
    return {};
}

} // namespace

TContent Parse(std::string_view message)
{
    InitializeOnce();
    TContent content;
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(message.data(), message.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    // Null when the stream holds no message GMime can construct; the caller then gets a default
    // TContent.
    GObjectPtr<GMimeMessage> parsed(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!parsed)
        return content;
    GMimeMessage* msg = parsed.get();

    content.Subject = OrEmpty(g_mime_message_get_subject(msg));
    std::vector<TAddress> from;
    CollectMailboxes(g_mime_message_get_from(msg), from);
    // Only the first mailbox is kept. A From that holds a group contributes the group's first
    // member.
    if (!from.empty())
        content.From = from.front();
    CollectMailboxes(g_mime_message_get_to(msg), content.To);
    CollectMailboxes(g_mime_message_get_cc(msg), content.Cc);
    // Left unset when the message has no usable Date header, so callers can tell a missing date
    // from the epoch.
    if (GDateTime* date = g_mime_message_get_date(msg))
        content.Date = static_cast<std::time_t>(g_date_time_to_unix(date));
    content.Html = FirstHtmlPart(g_mime_message_get_mime_part(msg));
    return content;
}

} // namespace MailMessage
