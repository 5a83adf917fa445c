#pragma once

#include <string_view>

// Name masks of the search. Letters compare without regard to case.
namespace FileMasks {

// A listing mask: "*" any run of characters, "?" any one character; a mask ending in ".*" also
// matches names without an extension, so "*.*" matches every name.
bool MatchesListing(std::string_view name, std::string_view mask);

// An exclusion mask against a full path. The mask's directory part, when it has one, must equal the
// end of the path's directory; in the name part "?" is any one character but a dot and "*" any run
// of characters up to the next dot.
bool MatchesExclusion(std::string_view path, std::string_view mask);

} // namespace FileMasks
