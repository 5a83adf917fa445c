/*
 * Implements the report command. It parses options into a TRepGenerator and resolves the inputs
 * against the store folder. It then builds the note list either from one folder (its .html files,
 * sorted as the options say) or from the files given. Next it picks a template and calls
 * Initialize with title, author, date and time, then AddNote for each note with its info-block
 * fields. Finlize comes last and writes to -o or to a temporary path, which is printed.
 */
#include "apps/vellumry/Command.h"
#include "apps/vellumry/StorePaths.h"
#include "apps/vellumry/ToolCommands.h"
#include "core/NoteStore.h"
#include "core/RepMakerOptions.h"
#include "core/ReportUtilsStore.h"
#include "platform/RegionalFormats.h"
#include "reports/RepGenerator.h"
#include "reports/TempReport.h"

#include <charconv>
#include <filesystem>
#include <iostream>

namespace {
using namespace ReportUtils;

// The usage text comes from the ToolCommands entry that the registration at the end of the file
// also uses.
const char* const Usage = ToolCommands::Find("report").usage;

bool ParsePosition(const std::string& text, bool& on, int& position)
{
    on = text != "none";
    position = text == "begin" ? 0 : 1;
    return text == "begin" || text == "end" || text == "none";
}

// Accepts only a whole non-negative decimal integer, so "12x", "-3" and values out of int range
// all fail.
bool ParseCount(const std::string& text, int& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

std::string Utf8(const std::u16string& text)
{
    return WideStringToURF8(text);
}

int Report(const std::vector<std::string>& args)
{
    TRepGenerator generator;
    generator.UseFolderReportSettings();
    std::string templateArg, title, author, output;
    bool titleGiven = false, plain = false, images = false;
    std::vector<std::string> inputs;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // value consumes the following argument. At the end of the list it returns false, and the
        // option falls through to the bad-argument error.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--template" && value(templateArg)) {
        } else if (arg == "--title" && value(title)) {
            titleGiven = true;
        } else if (arg == "--author" && value(author)) {
        } else if (arg == "-o" && value(output)) {
        } else if (arg == "--toc" && value(text) && ParsePosition(text, generator.GenerateToc, generator.TocPos)) {
        } else if (arg == "--refs" && value(text) &&
                   ParsePosition(text, generator.GenerateRefList, generator.RefListPos)) {
        } else if (arg == "--limit" && value(text) && ParseCount(text, generator.WordsLimit)) {
            generator.LimitTextSize = true;
        } else if (arg == "--comments-limit" && value(text) && ParseCount(text, generator.CommentsWordLimit)) {
            generator.LimitComments = true;
        } else if (arg == "--plain") {
            plain = true;
        } else if (arg == "--images") {
            images = true;
        } else if (arg == "--note-only") {
            generator.NoteOnly = true;
        } else if (!arg.starts_with("-") || arg == "-") {
            inputs.push_back(arg);
        } else {
            return Command::Fail("report: bad argument \"" + arg + "\" (usage: vellumry " + Usage + ")");
        }
    }
    if (inputs.empty())
        return Command::Fail(std::string("report: a folder or notes are needed (usage: vellumry ") + Usage + ")");
    // Plain text leaves the pictures out unless they are asked for.
    if (plain) {
        generator.RemoveHTMLFormatting = true;
        generator.IncludeImages = images;
    }

    TOptions& options = Options();
    // The options are loaded here, before the inputs are resolved against their store folder.
    options.Load();
    for (std::string& input : inputs)
        input = StorePaths::Resolve(input, options.FolderToStore);
    std::vector<std::string> notes;
    // Date and time default to now; a folder report replaces them with the folder's own.
    std::string date = RegionalFormats::FormatDate(RegionalFormats::Now());
    std::string time = RegionalFormats::FormatTime(RegionalFormats::Now());
    std::error_code error;
    const std::string& first = inputs.front();
    std::string folder = first;
    // A single directory makes a folder report. Its info block must mark it as a folder, its name
    // becomes the title unless --title was given, and its .html files are listed and then sorted
    // by the options' mode and direction.
    if (inputs.size() == 1 && std::filesystem::is_directory(folder, error)) {
        folder = NoteStore::WithTrailingSlash(folder);
        NodeInfo info;
        if (!LoadNodeFromFile(folder, info, false) || !info.IsFolder)
            return Command::Fail("report: cannot read the folder \"" + first + "\"");
        if (!titleGiven)
            title = Utf8(info.Name);
        date = RegionalFormats::FormatDate(info.DateTime);
        time = RegionalFormats::FormatTime(info.DateTime);
        MyAdvBuildFileList(folder + "*.html", faAnyFile, notes, true, false, false);
        SortFileList(notes, options.NoteSortingMode, options.InversedSorting);
    } else {
        // Several inputs are taken as notes without a check here, while a single input must be a
        // regular file.
        if (inputs.size() == 1 && !std::filesystem::is_regular_file(first, error))
            return Command::Fail("report: \"" + first + "\" is neither a folder of the store nor a note");
        notes = inputs;
        // With --note-only and no --title, the title comes from the first note's original title,
        // when that note has an info block.
        if (!titleGiven && generator.NoteOnly) {
            NodeInfo info;
            if (LoadNodeFromFile(notes.front(), info, false))
                title = Utf8(info.OriginalTitle);
        }
    }

    const auto kind = generator.NoteOnly ? TemplateKind::Notes : TemplateKind::Reports;
    std::string templatePath = templateArg;
    // Without --template, the default template for the kind comes from the options. A bare name
    // (no slash, no .html) is looked up under the kind's template folder and must exist. Anything
    // else is used as a path as given.
    if (templateArg.empty()) {
        templatePath = TRepGenerator::TemplatePath(options.AppPath, kind,
                                                   generator.NoteOnly ? options.SimpleNoteDefTemplate
                                                                      : options.SimpleReportDefTemplate);
    } else if (templateArg.find('/') == std::string::npos && !templateArg.ends_with(".html")) {
        // A name asked for by the user is never replaced by the default template.
        templatePath =
            options.AppPath + (generator.NoteOnly ? "Templates/notes/" : "Templates/reports/") + templateArg + ".html";
        if (!std::filesystem::is_regular_file(templatePath, error))
            return Command::Fail("report: there is no template \"" + templateArg + "\" (looked for \"" + templatePath +
                                 "\")");
    }
    if (!generator.Initialize(templatePath, title, author, {}, {}, {}, {}, date, time))
        return Command::Fail("report: cannot use the template \"" + templatePath + "\"");

    int result = Command::Ok;
    for (const auto& path : notes) {
        NodeInfo info;
        const bool hasBlock = LoadNodeFromFile(path, info, false);
        if (!hasBlock) {
            // A page without an info block is reported all the same, under its file name.
            info = NodeInfo{};
            // For example, "Ferry.html" is reported as "Ferry", dated now.
            info.Name = UTF8ToWideString(std::filesystem::path(path).stem().string());
            info.DateTime = RegionalFormats::Now();
        }
        if (!generator.AddNote(path, Utf8(info.Name), Utf8(info.OriginalTitle), Utf8(info.OriginalURL),
                               Utf8(info.Comments), RegionalFormats::FormatDate(info.DateTime),
                               RegionalFormats::FormatTime(info.DateTime))) {
            // The first note that cannot be added stops the loop, but the partial report is still
            // written and the exit code becomes NotFound.
            std::cerr << "vellumry: report: stopped at \"" << path << "\", which cannot be read\n";
            result = Command::NotFound;
            break;
        }
    }

    // Without -o, TempReport chooses the output path, and that path is printed below like any
    // other.
    if (output.empty())
        output = TempReport::ChoosePath();
    if (!generator.Finlize(output))
        return Command::Fail("report: cannot write \"" + output + "\"");
    std::cout << output << '\n';
    return result;
}

const CommandRegistration registration(ToolCommands::MakeEntry("report", Report));
} // namespace
