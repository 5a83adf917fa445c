/*
 * Drives an editable combo box whose list ends with a clearing entry. Fill and SetItems rebuild
 * the list while keeping the typed text; choosing the last row makes Changed call Clear, which
 * rebuilds the list from the keep callback and emits signal_cleared. The m_filling flag keeps the
 * combo's own rebuilding from being taken for the user's choice.
 */
#include "platform/ui/HistoryCombo.h"

#include <gtkmm/entry.h>

namespace Ui {

HistoryCombo::HistoryCombo() : Gtk::ComboBoxText(true)
{
    signal_changed().connect(sigc::mem_fun(*this, &HistoryCombo::Changed));
}

void HistoryCombo::Fill(const std::vector<std::string>& earlier, const std::string& clearingEntry)
{
    // A clearing entry set earlier through SetClearing wins over the one passed here; the given
    // one is still appended as the last item.
    if (m_clearingEntry.empty())
        m_clearingEntry = clearingEntry;
    std::vector<std::string> items = earlier;
    items.push_back(clearingEntry);
    SetItems(items);
}

void HistoryCombo::SetClearing(std::string clearingEntry, std::function<std::vector<std::string>()> keep)
{
    m_clearingEntry = std::move(clearingEntry);
    m_keep = std::move(keep);
}

void HistoryCombo::SetItems(const std::vector<std::string>& items)
{
    m_filling = true;
    // remove_all would clear the entry's text, so it is saved and put back afterwards.
    const std::string text = Text();
    remove_all();
    for (const std::string& item : items)
        append(item);
    SetText(text);
    m_filling = false;
}

std::vector<std::string> HistoryCombo::Items() const
{
    std::vector<std::string> items;
    auto model = get_model();
    for (const auto& row : model->children()) {
        Glib::ustring text;
        row.get_value(0, text);
        items.push_back(text);
    }
    return items;
}

std::vector<std::string> HistoryCombo::Earlier() const
{
    std::vector<std::string> items = Items();
    if (!items.empty())
        items.pop_back();
    return items;
}

std::string HistoryCombo::Text() const
{
    const Gtk::Entry* entry = const_cast<HistoryCombo*>(this)->get_entry();
    // A combo without an entry has no typed text, so the active row's text stands in.
    return entry ? std::string(entry->get_text()) : std::string(get_active_text());
}

void HistoryCombo::SetText(const std::string& text)
{
    if (Gtk::Entry* entry = get_entry())
        entry->set_text(text);
}

void HistoryCombo::Changed()
{
    if (m_filling)
        return;
    const int count = static_cast<int>(get_model()->children().size());
    // Only choosing the last row, the clearing entry, clears; an empty list does nothing.
    if (count > 0 && get_active_row_number() == count - 1)
        Clear();
}

void HistoryCombo::Clear()
{
    std::vector<std::string> items = m_keep ? m_keep() : std::vector<std::string>{};
    const bool keptSome = !items.empty();
    items.push_back(m_clearingEntry);
    m_filling = true;
    remove_all();
    for (const std::string& item : items)
        append(item);
    if (keptSome)
        set_active(0);
    else
        SetText("");
    m_filling = false;
    m_cleared.emit();
}

} // namespace Ui
