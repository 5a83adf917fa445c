#pragma once

#include <string>

// The record every node of the notes tree keeps: the fields of ReportUtils::NodeInfo, in its order.
// Strings are UTF-8 here; the store reads them as UTF-16 and the tree converts them once.
struct TMyNode {
    std::string Name;          // folder: the directory's name; note: the file name without ".html"
    std::string OriginalURL;   // note: address of the source page
    std::string OriginalTitle; // note: title of the source page
    std::string Comments;      // note: the user's comments
    double DateTime = 0;       // local days since 1899-12-30
    bool IsFolder = false;
};
