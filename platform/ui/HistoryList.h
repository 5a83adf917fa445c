#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Ui {

// How an editable list with earlier entries is written back when its window closes.
struct HistoryRules {
    bool ignoreCase = true;     // whether the current text counts as present when it differs in case
    std::size_t maxEntries = 0; // 0: no limit
};

// The entries to store: the earlier entries (without the clearing entry), with text inserted at the
// top when it is not among them yet, blank entries dropped and the list cut to maxEntries.
std::vector<std::string> HistoryToStore(const std::vector<std::string>& earlier, const std::string& text,
                                        const HistoryRules& rules);

} // namespace Ui
