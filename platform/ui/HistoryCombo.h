#pragma once

#include "platform/ui/HistoryList.h"

#include <gtkmm/comboboxtext.h>

#include <functional>
#include <string>
#include <vector>

namespace Ui {

// An editable combo box whose list holds the earlier entries and, as its last item, an entry that
// clears the list ("--CLEAR LIST--", "-CLEAR ALL-", ...). The window fills it when it opens and
// writes HistoryToStore back when it closes.
class HistoryCombo : public Gtk::ComboBoxText {
public:
    HistoryCombo();

    void Fill(const std::vector<std::string>& earlier, const std::string& clearingEntry);

    // What choosing the last item does: the list becomes keep() followed by clearingEntry; with
    // nothing kept the text is cleared, otherwise the first kept item is selected. Without keep the
    // list keeps nothing; without a call the clearing entry stays the one Fill was given.
    void SetClearing(std::string clearingEntry, std::function<std::vector<std::string>()> keep = {});

    // Every item, the clearing entry included.
    std::vector<std::string> Items() const;
    // The items without the last one (the clearing entry).
    std::vector<std::string> Earlier() const;
    std::string Text() const;
    void SetText(const std::string& text);
    std::vector<std::string> ToStore(const HistoryRules& rules) const
    {
        return HistoryToStore(Earlier(), Text(), rules);
    }

    // After the list was cleared by its last item.
    sigc::signal<void>& signal_cleared() { return m_cleared; }

private:
    void Changed();
    void Clear();
    void SetItems(const std::vector<std::string>& items);

    std::string m_clearingEntry;
    std::function<std::vector<std::string>()> m_keep;
    bool m_filling = false;
    sigc::signal<void> m_cleared;
};

} // namespace Ui
