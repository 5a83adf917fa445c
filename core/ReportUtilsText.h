#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text, HTML, URL and path helpers of ReportUtils. "ANSI" text is UTF-8; positions are byte positions.
// Every function catches its own failures, logs "ReportUtils.<name>" and returns an empty result.
namespace ReportUtils {

// The text without the blanks and control characters (everything up to the space character) at
// its ends; a view into text.
std::string_view Trim(std::string_view text);
// True when the text holds nothing but blanks and control characters (or nothing).
bool IsBlank(std::string_view text);

// Every run of blanks reduced to one blank; nothing else changes.
std::string DelSpace1(const std::string& text);

// Two upper-case hexadecimal digits.
std::string ByteToHex(std::uint8_t value);

// A colour number ($00BBGGRR; negative numbers are system colours) as six upper-case hex digits in
// the order red, green, blue, without "#": yellow (0x0000FFFF) gives "FFFF00".
std::string ColorToRGB(std::int32_t color);

// Every CR LF pair becomes "<BR>"; nothing else is escaped.
std::string PlainTextToHTML(const std::u16string& text);

// The last folder name of a path: "a/b/c/" and "a/b/c" give "c"; a text without "/" comes back whole.
std::string GetLasDirNameInPath(const std::string& path);

// Cuts the text at its first NUL character.
void StrResetLength(std::string& text);

// The path without one trailing "/".
std::string PathRemoveSeparator(const std::string& path);

// Plain text of an HTML fragment: tags and line feeds dropped, CR and TAB made blanks, the entities
// &nbsp; &amp; &lt; &gt; &quot; each made one blank, trimmed.
std::string TagKiller(std::string html);

// 1-based position of the n-th occurrence of sub in text (overlapping), counted from the start for
// n > 0 (a value beyond the text's length when there are fewer) and from the end for n < 0 (0 when
// there are fewer); 0 for n = 0.
std::size_t PosN(const std::string& sub, const std::string& text, int n);

struct URLParts {
    std::string Protocol;
    std::string User;
    std::string Path; // keeps its leading "/" or "?"
    std::string Port;
    std::string Host;
    std::string Password;
};

URLParts ParseURL(const std::string& url);

// The server part used to tell pages of one server: lower case, without scheme, path and "www.".
std::string GetShortURL(const std::string& url);

// The written attribute text of a tag's first " HREF=" (" SRC="): "=" followed by the value with its
// delimiters as it stands in the HTML (="x.htm"), empty when the attribute is absent.
std::string GetLinkSrcFromHTMLCode(const std::string& html);
std::string GetImgSrcFromHTMLCode(const std::string& html);

// Removes every complete <!-- ... --> comment; an unclosed comment and what follows it stay.
std::u16string RemoveCommentsFromHTML(const std::u16string& html);

// URL-decoding: "+" becomes a blank, "%%" a "%", "%" and two hexadecimal digits the byte they give.
// A "%" followed by anything else, or at the end, stops the decoding: what was decoded before it is
// returned and the stop is logged.
std::string decodeHTTPstring(std::string_view text);
std::string HTTPDecode(std::string_view text);

} // namespace ReportUtils
