#pragma once

// The add command runs in the companion program (it needs the capture, download and mail
// libraries); vellumry lists it and hands it over. Both take its description from here.
namespace AddCommand {

inline constexpr const char* Name = "add";
inline constexpr const char* Usage = "add [--folder F] [--title T] [--url U] [--ref-title R] [--comments C] "
                                     "[--charset C] [--no-images] [--mode 0..3] FILE|URL|- | --from FILE | --clipboard";
inline constexpr const char* Summary =
    "Save a page as a note: an HTML or text file, a web address or standard input (-), into the default folder "
    "or --folder; appended to the previous note when the auto-append mode (--mode) says so. --from takes a file as "
    "if dropped (.eml, .rtf, .html, .txt); --clipboard what the clipboard holds. Prints the note's path.";

} // namespace AddCommand
