/*
 * Loads and saves the wizard's remembered choices under RegistryKey. Load reads each value through
 * the Values helper, which writes any missing value back with the member's current default, and
 * then takes the program and store folders from the product options. Save writes the same names,
 * storing each most-recently-used list as one joined string, the form Load's Lines splits again.
 */
#include "reports/wizard/RepWizardSettings.h"

#include "core/DebugM.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsNoteInfo.h"
#include "platform/Registry.h"
#include "reports/wizard/RepWizardTexts.h"

namespace {

class Values {
public:
    // Holds a reference to the open key, so it must not outlive reg.
    explicit Values(TRegistry& reg) : m_reg(reg) {}

    void Bool(const char* name, bool& value)
    {
        // Each value has its own try, so one failing value is logged and the rest are still read.
        try {
            // A missing value is written with the default the member holds; a present value of
            // another type is left unread, keeping the default.
            if (!m_reg.ValueExists(name))
                m_reg.WriteBool(name, value);
            else if (m_reg.GetDataType(name) == RegDataType::DWord)
                value = m_reg.ReadBool(name);
        } catch (...) {
            DebugM::Log("TfrmRepWizard.Load");
        }
    }
    void Int(const char* name, int& value, std::size_t count = 0)
    {
        // The default before reading, restored when the stored index is out of range.
        const int fallback = value;
        try {
            if (!m_reg.ValueExists(name))
                m_reg.WriteInteger(name, value);
            else if (m_reg.GetDataType(name) == RegDataType::DWord)
                value = m_reg.ReadInteger(name);
            // count 0 means no range check, as for RepPostOpenMode. WordLimits has 18 items, so a
            // stored 18 or -1 falls back to the default index 1.
            if (count && (value < 0 || static_cast<std::size_t>(value) >= count))
                value = fallback;
        } catch (...) {
            DebugM::Log("TfrmRepWizard.Load");
        }
    }
    void String(const char* name, std::string& value)
    {
        try {
            if (!m_reg.ValueExists(name))
                m_reg.WriteString(name, value);
            else if (m_reg.GetDataType(name) == RegDataType::String)
                value = m_reg.ReadString(name);
        } catch (...) {
            DebugM::Log("TfrmRepWizard.Load");
        }
    }
    void Lines(const char* name, std::vector<std::string>& value)
    {
        // The list is joined first, so a missing value is written in the same form Save uses.
        std::string text = ReportUtils::JoinLines(value);
        String(name, text);
        value.clear();
        // Empty lines are dropped, so blank entries in the stored text never reach the lists.
        for (auto& line : ReportUtils::SplitLines(text))
            if (!line.empty())
                value.push_back(std::move(line));
    }

private:
    TRegistry& m_reg;
};

std::string WithSlash(std::string path)
{
    // Adds '/' only when missing; an empty path stays empty.
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

} // namespace

void TRepWizardSettings::Load()
{
    try {
        TRegistry reg;
        // When the key cannot be opened, the wizard values keep their defaults, but the product
        // folders below are still read.
        if (reg.OpenKey(RegistryKey, true)) {
            Values v(reg);
            v.Bool("RepOpenReport", OpenReport);
            v.Bool("RepCreateShortCut", CreateShortCut);
            v.Bool("RepRemoveHTML", RemoveHTML);
            v.Bool("RepAddImages", AddImages);
            v.Bool("RepLimitNote", LimitNote);
            v.Bool("RepLimitComments", LimitComments);
            v.Bool("RepGenerateToc", GenerateToc);
            v.Bool("RepGenerateRefList", GenerateRefList);
            // Index ranges come from the same tables the controls are filled from.
            v.Int("RepNoteWordsLimit", NoteWordsLimit, RepWizardTexts::WordLimits().size());
            v.Int("RepCommentWordLimit", CommentWordLimit, RepWizardTexts::WordLimits().size());
            v.Int("RepTocPos", TocPos, RepWizardTexts::Positions().size());
            v.Int("RepRefListPos", RefListPos, RepWizardTexts::Positions().size());
            v.Int("RepPostOpenMode", PostOpenMode);
            v.String("DefAuthor", DefAuthor);
            v.String("DefAuthorURL", DefAuthorURL);
            v.String("DefOrganization", DefOrganization);
            v.String("RepDefTemplate", DefTemplate);
            v.Lines("MRUTitles", MRUTitles);
            v.Lines("MRUKeywords", MRUKeywords);
            v.Lines("MRUComments", MRUComments);
            v.String("DefKeywords", DefKeywords);
            v.String("DefComments", DefComments);
        }
        // The product values come through the settings object, which writes its own defaults.
        TOptions& options = Options();
        options.Load();
        // Both folders end in '/', since callers join file names straight onto them.
        AppPath = WithSlash(options.AppPath);
        FolderToStore = WithSlash(options.FolderToStore);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.Load");
    }
}

void TRepWizardSettings::Save() const
{
    try {
        TRegistry reg;
        // Nothing is written when the key cannot be opened.
        if (!reg.OpenKey(RegistryKey, true))
            return;
        reg.WriteBool("RepOpenReport", OpenReport);
        reg.WriteBool("RepCreateShortCut", CreateShortCut);
        reg.WriteBool("RepRemoveHTML", RemoveHTML);
        reg.WriteBool("RepAddImages", AddImages);
        reg.WriteBool("RepLimitNote", LimitNote);
        reg.WriteBool("RepLimitComments", LimitComments);
        reg.WriteBool("RepGenerateToc", GenerateToc);
        reg.WriteBool("RepGenerateRefList", GenerateRefList);
        reg.WriteInteger("RepNoteWordsLimit", NoteWordsLimit);
        reg.WriteInteger("RepCommentWordLimit", CommentWordLimit);
        reg.WriteInteger("RepTocPos", TocPos);
        reg.WriteInteger("RepRefListPos", RefListPos);
        reg.WriteInteger("RepPostOpenMode", PostOpenMode);
        reg.WriteString("DefAuthor", DefAuthor);
        reg.WriteString("DefAuthorURL", DefAuthorURL);
        reg.WriteString("DefOrganization", DefOrganization);
        reg.WriteString("RepDefTemplate", DefTemplate);
        // Joined as one string, which Load's Lines splits back into entries.
        reg.WriteString("MRUTitles", ReportUtils::JoinLines(MRUTitles));
        reg.WriteString("MRUKeywords", ReportUtils::JoinLines(MRUKeywords));
        reg.WriteString("MRUComments", ReportUtils::JoinLines(MRUComments));
        reg.WriteString("DefKeywords", DefKeywords);
        reg.WriteString("DefComments", DefComments);
    } catch (...) {
        DebugM::Log("TfrmRepWizard.Save");
    }
}
