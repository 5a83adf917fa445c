#pragma once

// The shared unit of store, text, HTML, URL, path, shell and mail helpers; every function lives in
// namespace ReportUtils, catches its own failures, logs "ReportUtils.<name>" and returns a neutral result.
#include "core/ReportUtilsShell.h" // shell, mail, windows and the page marking
#include "core/ReportUtilsStore.h" // store layout, note files and the info block, listing, recent folders
#include "core/ReportUtilsText.h"  // text, HTML and URL helpers
