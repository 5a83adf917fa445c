#pragma once

#include <string>
#include <string_view>

// The charset of an HTML page and its text in UTF-8. Pages come in many encodings: a note's page is
// written in the charset its META names, while the info block in front of it is always UTF-8.
namespace HtmlCharset {

// The charset a page declares in a META element (charset="..." or http-equiv Content-Type with
// "charset=..."), looked for before <body> and outside comments; lower case, empty when none.
std::string Declared(std::string_view page);

// The page as UTF-8. charset names the encoding (any label iconv knows, with the web's aliases:
// "iso-8859-1", "latin1" and "us-ascii" mean windows-1252; "unicode" and "utf-16" declared in a page
// mean UTF-8). An empty or unknown charset means UTF-8 when the bytes are valid UTF-8, else
// windows-1252. A byte order mark decides over everything. Malformed bytes become U+FFFD.
std::string ToUtf8(std::string_view bytes, std::string_view charset);

// The name the web's encoding standard gives a charset label: "iso-8859-1", "latin1" and "us-ascii"
// are "windows-1252", "unicode" and the UTF-16 labels "utf-8"; other labels in lower case.
std::string Canonical(std::string_view charset);

// True when charset (after the aliases above) is UTF-8, so ToUtf8 would only repair bytes.
bool IsUtf8(std::string_view charset);

// True when the charset writes every printable ASCII character as that one byte, so that markup in it
// reads as markup: not UTF-7, UTF-16, UTF-32 or EBCDIC. "unicode" (the system's own name for UTF-8)
// and labels iconv does not know count as compatible (nothing is ever written in the latter).
bool IsAsciiCompatible(std::string_view charset);

// The page as UTF-8, and in *used the charset it was read in. In this order: a byte order mark (UTF-8,
// UTF-16, UTF-32), the transport's charset as it stands ("utf-16" from a server is UTF-16), a page in
// UTF-16 or UTF-32 without a mark told by the zero bytes around its first characters, the charset
// its META declares; else as ToUtf8 decides.
std::string Decode(std::string_view bytes, std::string_view transport, std::string* used = nullptr);
// The same for bytes the caller gives up: a page already in UTF-8 comes back without being copied.
std::string TakeDecoded(std::string bytes, std::string_view transport, std::string* used = nullptr);

} // namespace HtmlCharset
