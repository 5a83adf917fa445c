#include "TestEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace fs = std::filesystem;
using TestEnvironment::RunCommand;
using TestEnvironment::ShellQuoted;

namespace {

// The shared libraries the dynamic loader maps for a program, as ldd lists them.
std::string LoadedLibraries(const std::string& program)
{
    return RunCommand("LD_TRACE_LOADED_OBJECTS=1 " + ShellQuoted(program) + " 2>&1").output;
}

} // namespace

TEST(VellumryProgram, LoadsTheWindowNetworkAndMailLibrariesOnlyInTheCompanions)
{
    const std::string lean = LoadedLibraries(VELLUMRY_PROGRAM);
    const std::string pages = LoadedLibraries(VELLUMRY_COMPANION_PROGRAM);
    // Dropped content (mail, rich text, the clipboard) has a companion of its own, so saving a page
    // loads neither GTK nor the mail and picture readers.
    const std::string dropped = LoadedLibraries(
        (std::filesystem::path(VELLUMRY_COMPANION_PROGRAM).parent_path() / "vellumry-add-dropped").string());
    ASSERT_NE(lean.find("libc.so"), std::string::npos) << lean;
    EXPECT_EQ(lean.find("libcurl.so"), std::string::npos);
    // libcurl is opened only when an item needs it: plain http pages are fetched without it.
    EXPECT_EQ(pages.find("libcurl.so"), std::string::npos);
    for (const char* library : {"libgtk-3.so", "libgtkmm-3.0.so", "libgmime-3.0.so", "libwmf-0.2.so"}) {
        EXPECT_EQ(lean.find(library), std::string::npos) << library;
        EXPECT_EQ(pages.find(library), std::string::npos) << library;
        EXPECT_NE(dropped.find(library), std::string::npos) << library;
    }
    EXPECT_EQ(lean.find("libwebkit2gtk"), std::string::npos);
    EXPECT_EQ(pages.find("libwebkit2gtk"), std::string::npos);
}

TEST(VellumryProgram, LeavesTheSearchReportAndDesktopLibrariesToItsTools)
{
    const std::string lean = LoadedLibraries(VELLUMRY_PROGRAM);
    const std::string tools = LoadedLibraries(VELLUMRY_TOOLS_PROGRAM);
    for (const char* library : {"libicuuc.so", "libgio-2.0.so", "libjson-glib-1.0.so", "libgumbo.so"}) {
        EXPECT_EQ(lean.find(library), std::string::npos) << library;
        EXPECT_NE(tools.find(library), std::string::npos) << library;
    }
    // Run through vellumry, a tool's command answers as its own.
    const auto search = RunCommand(ShellQuoted(VELLUMRY_PROGRAM) + " search --max x word 2>&1");
    EXPECT_EQ(search.status, 2);
    EXPECT_NE(search.output.find("vellumry: search: "), std::string::npos) << search.output;
}

TEST(VellumryProgram, ListsAddAndSaysSoWhenItsCompanionIsMissing)
{
    const auto help = RunCommand(ShellQuoted(VELLUMRY_PROGRAM) + " --help 2>&1");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("\n  add [--folder F]"), std::string::npos) << help.output;

    const fs::path alone = TestEnvironment::Root() / "alone" / "vellumry";
    fs::create_directories(alone.parent_path());
    fs::copy_file(VELLUMRY_PROGRAM, alone);
    const auto add = RunCommand(ShellQuoted(alone.string()) + " add page.html 2>&1");
    EXPECT_EQ(add.status, 2);
    EXPECT_EQ(add.output, "vellumry: add: cannot run " +
                              (alone.parent_path() / fs::path(VELLUMRY_COMPANION_PROGRAM).filename()).string() +
                              ": No such file or directory\n");
}
