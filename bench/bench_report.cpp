// A folder report (formatting and images kept, no limits: the text path) of 1,000 notes of about
// 20 KB, against `cat` of the same files into one file. Usage: bench_report [NOTES] [TEMPLATE]
#include "bench_report.h"

int main(int argc, char** argv)
{
    return BenchReport::Run(
        argc, argv, "folder report", [](TRepGenerator& g) { g.UseFolderReportSettings(); }, true);
}
