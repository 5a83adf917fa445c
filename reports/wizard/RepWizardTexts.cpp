/*
 * Fixed texts and tables for the wizard's controls, each built once as a function-local static and
 * returned by reference. The settings store indexes into these tables rather than their values.
 */
#include "reports/wizard/RepWizardTexts.h"

namespace RepWizardTexts {

const Step& StepHeader(int step)
{
    static const Step steps[StepCount] = {
        {"Files", "Select files to be included into report"},
        {"General", "Enter report title, keywords and other info"},
        {"Format", "Set report formatting options"},
        {"Table Of Contents", "Wizard can automatically generate table of contents and list of the references"},
        {"Template", "Select template for the report"},
        {"Quick overview", "Please, re-view report info and return back, if needed"},
        {"Generating report", "Please, wait. Vellumry generate new report for you."},
        {"Congratulations!", "Report was successfully created. Choose action for generated report"},
    };
    // An out-of-range step shows the first step's header.
    return steps[step >= 0 && step < StepCount ? step : 0];
}

const std::vector<int>& WordLimits()
{
    // Settings keep indexes into this table: index 1 is 25, the default.
    static const std::vector<int> limits{10,  25,  50,  100, 125, 150, 175, 200, 225,
                                         250, 275, 300, 325, 350, 400, 500, 700, 1000};
    return limits;
}

int WordLimit(int index)
{
    const auto& limits = WordLimits();
    // An out-of-range index gives the first limit, 10.
    return index >= 0 && static_cast<std::size_t>(index) < limits.size() ? limits[index] : limits.front();
}

const std::vector<std::string>& Positions()
{
    // Indexes 0 and 1 are the values TocPos and RefListPos hold.
    static const std::vector<std::string> positions{"begining", "ending"};
    return positions;
}

// The index is the style Resort takes: 0 leaves the order, and 5 to 8 are 1 to 4 reversed.
const std::vector<std::string>& SortStyles()
{
    // "By Size " keeps its trailing blank: it is the list's text as users know it.
    static const std::vector<std::string> styles{"<none>",
                                                 "By Title",
                                                 "By Size ",
                                                 "By Date",
                                                 "By Date and Time",
                                                 "By Title (reversed)",
                                                 "By Size (reversed)",
                                                 "By Date (reversed)",
                                                 "By Date and Time (reversed)"};
    return styles;
}

} // namespace RepWizardTexts
