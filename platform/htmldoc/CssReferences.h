#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The addresses a style sheet names: url(...) anywhere and the string of an @import. Comments are
// passed over.
namespace CssReferences {

enum class Kind { Url, Import };

// Calls change for each address (escapes of the written form undone); an answer replaces the
// address, written as url("...") (a quote or line break in it escaped). Everything else stays.
std::string Rewrite(std::string_view css,
                    const std::function<std::optional<std::string>(Kind kind, const std::string& address)>& change);

} // namespace CssReferences
