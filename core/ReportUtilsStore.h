#pragma once

// The notes store: folders are directories under the store folder (setting FolderToStore, ending in
// "/"), notes are ".html" files whose head carries the note info block, a note's images lie in its
// companion folder "<note>.files". Paths are UTF-8 and use "/"; a directory argument documented as
// "ends in /" is joined to names without adding one. Every function catches its own failures, logs
// "ReportUtils.<name>" (DoDeleteFolder and GetFileCountInDir: the bare name) and returns its neutral
// result: false, an empty text or list, -1.
#include "core/ReportUtilsFileNames.h"      // titles to file names, free names
#include "core/ReportUtilsListing.h"        // listing, sorting and deleting folders and files
#include "core/ReportUtilsNoteInfo.h"       // the note info block
#include "core/ReportUtilsRecent.h"         // the recent-folders list
#include "core/ReportUtilsSpecialFolders.h" // documents, desktop and other special folders
#include "core/ReportUtilsText.h"           // URL decoding (decodeHTTPstring) with the other text helpers
