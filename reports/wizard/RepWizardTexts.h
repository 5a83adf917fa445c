#pragma once

#include <string>
#include <vector>

// The fixed texts and lists of the report wizard.
namespace RepWizardTexts {

inline constexpr int StepCount = 8;
struct Step {
    const char* title;
    const char* info;
};
// The header of each step: its title and information line.
const Step& StepHeader(int step);

// The word limits both limit lists offer.
const std::vector<int>& WordLimits();
// The number of the item, or the first limit for an index out of range.
int WordLimit(int index);
// "begining", "ending": the table of contents and the list of references.
const std::vector<std::string>& Positions();
// "<none>", "By Title", ..., the nine resort styles.
const std::vector<std::string>& SortStyles();

// The last entry of the title, keywords and description lists when the wizard opens, and the one
// that stands alone after a list was cleared with it.
inline constexpr const char* ClearAllEntry = "--CLEAR ALL--";
inline constexpr const char* ClearListEntry = "-- CLEAR LIST --";
inline constexpr const char* NoDescription = "<<no description available>>";

} // namespace RepWizardTexts
