#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Unicode simple case folding of UTF-8 text, so that "Müller" and "MÜLLER" compare equal.
// Bytes that are not well-formed UTF-8 are kept as they are.
namespace CaseFold {

char32_t FoldCodePoint(char32_t c);

// Folds the sequence starting at in[0] (a byte >= 0x80) into out and returns the bytes consumed from
// in; a malformed sequence is copied one byte at a time. out needs room for 4 bytes.
std::size_t FoldSequence(const unsigned char* in, const unsigned char* end, unsigned char*& out);

// Folds any UTF-8 text; out grows by at most one and a half times the input.
void AppendFolded(std::string_view text, std::string& out);
std::string Fold(std::string_view text);

bool EqualIgnoreCase(std::string_view a, std::string_view b);

// Number of code points; each malformed byte counts as one.
std::size_t CharCount(std::string_view text);

} // namespace CaseFold
