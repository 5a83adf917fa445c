// A report with the wizard's defaults (plain text, each note and its comments limited to 25 words,
// no images: the HTML engine's path) of 1,000 notes of about 20 KB, against `cat` of the same files
// into one file. Usage: bench_report_plain [NOTES] [TEMPLATE]
#include "bench_report.h"

int main(int argc, char** argv)
{
    return BenchReport::Run(
        argc, argv, "plain report, limit 25",
        [](TRepGenerator& g) {
            g.RemoveHTMLFormatting = true;
            g.IncludeImages = false;
            g.LimitTextSize = true;
            g.WordsLimit = 25;
            g.LimitComments = true;
            g.CommentsWordLimit = 25;
        },
        false);
}
