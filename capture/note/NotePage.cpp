#include "capture/note/NotePage.h"

#include "platform/Utf.h"
#include "platform/htmldoc/HtmlCharset.h"
#include "platform/htmldoc/HtmlScripts.h"
#include "platform/htmldoc/HtmlText.h"

#include <cerrno>
#include <glib.h>
#include <strings.h>

namespace NotePage {
namespace {
// Charsets written as UTF-8: the Unicode ones, and those in which markup is no ASCII (a page in
// UTF-7, UTF-16 or EBCDIC would not be readable as a page).
bool IsUnicode(const std::string& charset)
{
    return charset.empty() || strcasecmp(charset.c_str(), "unicode") == 0 || HtmlCharset::IsUtf8(charset) ||
           !HtmlCharset::IsAsciiCompatible(charset);
}

// Length of the UTF-8 sequence starting with lead (1 for a stray byte).
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// Encode for text held in *owned (when given), which is taken over rather than copied.
std::string EncodeImpl(std::string_view utf8, const std::string& charset, std::string* used, std::string* owned)
{
    // Repair malformed input first, so that every failure iconv reports is a character the charset lacks.
    std::string text = owned && Utf::IsValidUtf8(utf8) ? std::move(*owned) : Utf::ToValidUtf8(utf8);
    GIConv cd = IsUnicode(charset) ? reinterpret_cast<GIConv>(-1) : g_iconv_open(charset.c_str(), "UTF-8");
    if (cd == reinterpret_cast<GIConv>(-1)) {
        if (used)
            *used = "UTF-8";
        return text;
    }
    std::string out;
    out.reserve(text.size());
    char buffer[4096];
    gchar* in = const_cast<gchar*>(text.data());
    gsize inLeft = text.size();
    while (inLeft > 0) {
        gchar* outPtr = buffer;
        gsize outLeft = sizeof buffer;
        const gsize rc = g_iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (rc != static_cast<gsize>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // A character this charset cannot hold: write it as a reference and go on after it.
        const std::size_t length = std::min<std::size_t>(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        const std::u16string wide = Utf::ToUtf16(std::string_view(in, length));
        char32_t cp = wide.empty() ? 0xFFFD : wide[0];
        if (wide.size() == 2)
            cp = 0x10000 + ((wide[0] - 0xD800) << 10) + (wide[1] - 0xDC00);
        out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        in += length;
        inLeft -= length;
    }
    g_iconv_close(cd);
    if (used)
        *used = charset;
    return out;
}
} // namespace

std::string Encode(std::string_view utf8, const std::string& charset, std::string* used)
{
    return EncodeImpl(utf8, charset, used, nullptr);
}

std::string Build(const std::string& baseUrl, const std::string& title, const std::string& charset,
                  std::string bodyUtf8, const std::string& headStyles, bool scriptFree)
{
    // An address holding "-->" would end the comment early and put the rest into the page.
    std::string savedFrom = baseUrl;
    for (std::size_t p = savedFrom.find("-->"); p != std::string::npos; p = savedFrom.find("-->", p))
        savedFrom.replace(p, 3, "--%3E");

    std::string written;
    const bool unicode = IsUnicode(charset);
    // Probe the charset once so that the META names the charset the bytes are really in.
    Encode("", unicode ? std::string() : charset, &written);

    std::string page = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\n";
    page += "<!-- saved from " + savedFrom + "-->\n<HTML>\n<HEAD>\n<TITLE>" + HtmlText::Escape(title) + "</TITLE>";
    page += "<META HTTP-EQUIV=CONTENT-TYPE CONTENT=\"TEXT/HTML; CHARSET=" + HtmlText::Escape(written) + "\">\n";
    if (!headStyles.empty())
        page += HtmlScripts::WithoutScripts(headStyles) + "\n";
    page += "<BASE TARGET=\"_TOP\">\n</HEAD>\n<BODY>\n";
    {
        const std::string body = scriptFree ? std::move(bodyUtf8) : HtmlScripts::WithoutScripts(std::move(bodyUtf8));
        page.reserve(page.size() + body.size() + 16);
        page += body;
    }
    page += "\n</BODY>\n</HTML>";
    const std::string_view view = page;
    return EncodeImpl(view, written, nullptr, &page);
}

} // namespace NotePage
