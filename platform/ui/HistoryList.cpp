/*
 * Builds the list an editable history writes back: the current text is put on top unless it is
 * already present, blank entries are removed, and the length is capped. Case folding uses GLib's
 * UTF-8 casefold.
 */
#include "platform/ui/HistoryList.h"

#include <glib.h>

#include <algorithm>

namespace Ui {
namespace {

bool IsBlank(const std::string& text)
{
    // Every byte at or below space counts as blank, and so does the empty string.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' '; });
}

std::string Folded(const std::string& text)
{
    gchar* folded = g_utf8_casefold(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = folded ? folded : text;
    g_free(folded);
    return result;
}

} // namespace

std::vector<std::string> HistoryToStore(const std::vector<std::string>& earlier, const std::string& text,
                                        const HistoryRules& rules)
{
    std::vector<std::string> entries = earlier;
    const bool present = std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        // With ignoreCase, earlier {"a","B"} and text "b" find a match, so the list stays
        // {"a","B"}.
        return rules.ignoreCase ? Folded(entry) == Folded(text) : entry == text;
    });
    if (!present)
        entries.insert(entries.begin(), text);
    // Blank text is inserted first and removed here. With earlier {"x","y"}, text "z" and
    // maxEntries 2, the result is {"z","x"}.
    entries.erase(std::remove_if(entries.begin(), entries.end(), IsBlank), entries.end());
    if (rules.maxEntries > 0 && entries.size() > rules.maxEntries)
        entries.resize(rules.maxEntries);
    return entries;
}

} // namespace Ui
