#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Changes attribute values of start tags in an HTML text and leaves every other byte as it was: a
// note's markup is the page's markup, only the addresses in it change. Comments, declarations and
// the raw text of script, textarea, title and xmp elements are passed over; the text of style
// elements is handed to a callback of its own.
namespace HtmlTagRewriter {

struct Attribute {
    std::string name;  // lower case
    std::string value; // character references decoded
    bool changed = false;
    bool removed = false;
    std::size_t source = 0; // index of its text in the tag; npos for an added one
};

class Tag {
public:
    std::string name; // lower case

    // The attribute of that name (lower case); null when the tag has none.
    const Attribute* Find(std::string_view attributeName) const;
    std::string Value(std::string_view attributeName) const;
    void Set(std::string_view attributeName, std::string value);
    void Remove(std::string_view attributeName);

    std::vector<Attribute> attributes;
    std::vector<std::string> sourceTexts; // each attribute as written, with its value
};

// visitTag may change the tag's attributes; a changed tag is written again with its unchanged
// attributes as they were and the changed ones as name="value". visitStyle gets the text of each
// style element and may change it.
std::string Rewrite(std::string_view html, const std::function<void(Tag&)>& visitTag,
                    const std::function<void(std::string&)>& visitStyle = {});

// The value with its character references decoded (the named ones that addresses hold, and numeric
// ones).
std::string DecodeReferences(std::string_view value);

} // namespace HtmlTagRewriter
