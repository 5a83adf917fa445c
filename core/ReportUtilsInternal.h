#pragma once

#include <string_view>

// Small path and name helpers shared by the store's files; not part of ReportUtils' interface.
namespace ReportUtils::Internal {

inline std::string_view FileNamePart(std::string_view path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name without its last extension ("a.b.html" gives "a.b", ".html" gives "").
inline std::string_view WithoutExtension(std::string_view name)
{
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

} // namespace ReportUtils::Internal
