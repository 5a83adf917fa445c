/*
 * Checks that TRepWizardSettings fills an empty settings key with its defaults on Load, reads
 * stored values back while keeping defaults for values it cannot use, and writes its fields with
 * Save. The tests compare the loaded fields with the raw registry values read through TRegistry.
 */
#include "reports/wizard/RepWizardSettings.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

// Sorted names of all values under the settings key, so the comparison does not depend on the
// registry's enumeration order; a key that cannot be opened fails the test.
Strings ValueNames()
{
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKey(TRepWizardSettings::RegistryKey, false));
    Strings names = reg.GetValueNames();
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RepWizardSettingsTest, FirstUseWritesEveryValueWithItsDefault)
{
    TRepWizardSettings settings;
    // On first use, Load itself writes all 22 values, before any Save.
    settings.Load();
    const Strings expected{
        "DefAuthor",         "DefAuthorURL",      "DefComments",        "DefKeywords",     "DefOrganization",
        "MRUComments",       "MRUKeywords",       "MRUTitles",          "RepAddImages",    "RepCommentWordLimit",
        "RepCreateShortCut", "RepDefTemplate",    "RepGenerateRefList", "RepGenerateToc",  "RepLimitComments",
        "RepLimitNote",      "RepNoteWordsLimit", "RepOpenReport",      "RepPostOpenMode", "RepRefListPos",
        "RepRemoveHTML",     "RepTocPos"};
    EXPECT_EQ(ValueNames(), expected);
    TRegistry reg;
    reg.OpenKey(TRepWizardSettings::RegistryKey, false);
    EXPECT_TRUE(reg.ReadBool("RepOpenReport"));
    EXPECT_FALSE(reg.ReadBool("RepCreateShortCut"));
    // Word limits are stored as positions in a list of choices, not as word counts, as the notes
    // beside them show.
    EXPECT_EQ(reg.ReadInteger("RepNoteWordsLimit"), 1); // "25"
    EXPECT_EQ(reg.ReadInteger("RepCommentWordLimit"), 1);
    EXPECT_EQ(reg.ReadInteger("RepTocPos"), 0);
    EXPECT_EQ(reg.ReadInteger("RepRefListPos"), 1);
    EXPECT_EQ(reg.ReadString("DefAuthorURL"), "mailto:");
    EXPECT_EQ(reg.ReadString("RepDefTemplate"), "Simple");
    EXPECT_EQ(reg.ReadString("MRUTitles"), "");
    // The product values come along, ending in "/".
    EXPECT_FALSE(settings.AppPath.empty());
    EXPECT_EQ(settings.AppPath.back(), '/');
    EXPECT_EQ(settings.FolderToStore.back(), '/');
}

TEST(RepWizardSettingsTest, StoredValuesAreReadAndBadOnesKeepTheirDefaults)
{
    {
        TRegistry reg;
        reg.OpenKey(TRepWizardSettings::RegistryKey, true);
        reg.WriteString("MRUTitles", "Trips\r\nBooks\r\n\r\n");
        reg.WriteBool("RepAddImages", true);
        reg.WriteInteger("RepNoteWordsLimit", 17);   // "1000"
        reg.WriteInteger("RepCommentWordLimit", 18); // beyond the list
        reg.WriteString("RepTocPos", "1");           // of another type
    }
    TRepWizardSettings settings;
    settings.Load();
    // MRUTitles is split at each CRLF, and the empty line is dropped.
    EXPECT_EQ(settings.MRUTitles, (Strings{"Trips", "Books"}));
    EXPECT_TRUE(settings.AddImages);
    EXPECT_EQ(settings.NoteWordsLimit, 17);
    // 17 is accepted, but 18 lies past the list, so CommentWordLimit keeps its default 1; the
    // string in RepTocPos leaves TocPos at its default 0.
    EXPECT_EQ(settings.CommentWordLimit, 1);
    EXPECT_EQ(settings.TocPos, 0);

    settings.MRUKeywords = {"jazz", "fjords"};
    // Save writes every field back, so the string in RepTocPos is replaced with an integer.
    settings.Save();
    TRepWizardSettings again;
    again.Load();
    EXPECT_EQ(again.MRUKeywords, (Strings{"jazz", "fjords"}));
    EXPECT_EQ(again.CommentWordLimit, 1);
    TRegistry reg;
    reg.OpenKey(TRepWizardSettings::RegistryKey, false);
    EXPECT_EQ(reg.ReadInteger("RepTocPos"), 0); // written over with a number
}

} // namespace
