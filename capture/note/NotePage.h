#pragma once

#include <string>
#include <string_view>

// The HTML page of a saved note, before the info block is put in front of it.
namespace NotePage {

// The text in the named charset; characters the charset lacks become numeric character references.
// An empty, "unicode" or unknown charset gives UTF-8. *used receives the charset actually written.
std::string Encode(std::string_view utf8, const std::string& charset, std::string* used = nullptr);

// The whole page in the charset it declares: document type line, "saved from" comment with the base
// address, head with title, content-type META, the page's style elements (headStyles) and BASE
// TARGET, then the body (UTF-8 in; handed over with std::move it is not copied). Lines end in LF; the info-block writer
// turns them into CR LF.
// scriptFree: the body holds nothing that runs already, so it is not read again to find out.
std::string Build(const std::string& baseUrl, const std::string& title, const std::string& charset,
                  std::string bodyUtf8, const std::string& headStyles = {}, bool scriptFree = false);

} // namespace NotePage
