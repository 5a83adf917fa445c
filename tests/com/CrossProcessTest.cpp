// A caller in another process creates every object through the registry and uses every member.
#include "ComTestSupport.h"
#include "platform/com/ComRuntime.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {
// Splits on '\n' only; a final newline adds no empty last line, and a '\r' stays on its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What the client should print for the table: each line as listed, with the outcome of its use.
std::vector<std::string> Expected(const std::filesystem::path& table)
{
    std::vector<std::string> objectLines;
    std::vector<std::vector<std::string>> members;
    std::ifstream in(table);
    // The table has '#' comment lines, "object ..." lines that start a new object, and member
    // lines of the form "name id access value...".
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line.rfind("object ", 0) == 0) {
            objectLines.push_back(line);
            members.emplace_back();
            continue;
        }
        std::istringstream words(line);
        std::string name, id, access, value;
        words >> name >> id >> access;
        // The rest of the line after the access word, minus leading spaces, is the value; it is
        // not used for the outcome.
        std::getline(words >> std::ws, value);
        std::string outcome;
        // Only these three access words get an outcome suffix; any other access word is expected
        // back exactly as written.
        if (access == "method")
            outcome = " -> " + HResultText(S_OK);
        else if (access == "get/put")
            outcome = " -> read back";
        else if (access == "put")
            outcome = " -> accepted";
        members.back().push_back(line + outcome);
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < objectLines.size(); ++i) {
        // Each object appears twice, first created by CLSID and then by ProgID, each time followed
        // by all its member lines; two objects with three members each give 2 × 2 × (1 + 3) = 16
        // lines.
        for (const char* way : {" by clsid", " by progid"}) {
            expected.push_back(objectLines[i] + way);
            expected.insert(expected.end(), members[i].begin(), members[i].end());
        }
    }
    return expected;
}
} // namespace

TEST(ComCrossProcess, EveryObjectByCLSIDAndProgIDAnswersEveryMember)
{
    // Registering here writes into the fresh registry file that the child process inherits through
    // the environment, so the client finds the classes there.
    ComTest::UseFreshRegistry();
    const InprocServerModule* module = nullptr;
    ASSERT_EQ(LoadInprocServer(ComTest::LibraryFile().string(), &module), S_OK);
    ASSERT_EQ(module->registerServer(), S_OK);

    const auto table = ComTest::TestData("objects.txt");
    const auto run = ComTest::Run(ComTest::ClientFile(), {table.string()});
    EXPECT_EQ(run.status, 0) << run.output;
    const auto expected = Expected(table);
    const auto actual = Lines(run.output);
    // Sizes are asserted first so that the per-line loop never indexes past the end of actual.
    ASSERT_EQ(actual.size(), expected.size()) << run.output;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual[i], expected[i]);
}

TEST(ComCrossProcess, UnregisteredLibraryServesNoCaller)
{
    ComTest::UseFreshRegistry();
    // The library is never registered here, so the client has no class to create.
    const auto run = ComTest::Run(ComTest::ClientFile(), {ComTest::TestData("objects.txt").string()});
    EXPECT_EQ(run.status, 1);
    // Creating by CLSID and looking up by ProgID have to fail with their own codes, and the client
    // exits with status 1.
    EXPECT_NE(run.output.find("create: " + HResultText(REGDB_E_CLASSNOTREG)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("ProgID: " + HResultText(CO_E_CLASSSTRING)), std::string::npos) << run.output;
}
