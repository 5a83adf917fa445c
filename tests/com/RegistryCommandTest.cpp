// vellumry registry: the registry as a user inspects and repairs it.
#include "ComTestSupport.h"

#include <gtest/gtest.h>

namespace {
ComTest::RunResult Vellumry(const std::vector<std::string>& args)
{
    std::vector<std::string> all{"registry"};
    all.insert(all.end(), args.begin(), args.end());
    return ComTest::Run(COM_TEST_VELLUMRY, all);
}
} // namespace

// Each row of sets is one "--set KEY NAME TYPE DATA" call, and the type may be given in short
// lower-case form, as "dword" is here.
TEST(ComRegistryCommand, PrintsSetsAndDeletesEntries)
{
    ComTest::UseFreshRegistry();
    const std::string key = "HKCU\\Software\\Repair";
    const std::vector<std::vector<std::string>> sets = {
        {key, "(Default)", "REG_SZ", "line one\nline two"},    {key, "Flag", "dword", "0xFFFFFFFF"},
        {key, "Context", "REG_BINARY", "01,00,00,00"},         {key, "List", "REG_MULTI_SZ", "a\\0b"},
        {key + "\\Child", "Path", "REG_EXPAND_SZ", "$HOME/x"},
    };
    // args is taken by copy so that "--set" can be put in front without changing the table.
    for (auto args : sets) {
        args.insert(args.begin(), "--set");
        const auto run = Vellumry(args);
        EXPECT_EQ(run.status, 0) << run.output;
    }
    // The key is asked for with its long root name and in other letter case, yet it prints with
    // the case it was created with. Values are listed in name order with "(Default)" first,
    // control characters shown escaped, and each child key after its parent.
    const auto printed = Vellumry({"HKEY_CURRENT_USER\\software\\repair"});
    EXPECT_EQ(printed.status, 0);
    EXPECT_EQ(printed.output, "HKEY_CURRENT_USER\\Software\\Repair\n"
                              "  (Default) (REG_SZ) = line one\\nline two\n"
                              "  Context (REG_BINARY) = 01 00 00 00\n"
                              "  Flag (REG_DWORD) = 0xFFFFFFFF (4294967295)\n"
                              "  List (REG_MULTI_SZ) = a\\0b\n"
                              "HKEY_CURRENT_USER\\Software\\Repair\\Child\n"
                              "  Path (REG_EXPAND_SZ) = $HOME/x\n");

    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 0 means done, 1 means the key or value is not there (a second delete of List, reading
    // a deleted key), and 2 means arguments the command refuses: a bare root, a number that does
    // not parse, an unknown type or root, a byte that is not hex.
    const Case cases[] = {
        {{"--delete", key, "List"}, 0},
        {{"--delete", key, "List"}, 1},
        {{"--delete", "HKCU"}, 2},
        {{"--set", key, "Flag", "REG_DWORD", "many"}, 2},
        {{"--set", key, "Flag", "REG_QWORD", "1"}, 2},
        {{"--set", key, "Context", "REG_BINARY", "0G"}, 2},
        {{"--set", "HKEY_NOWHERE\\x", "v", "REG_SZ", "1"}, 2},
        {{"--delete", key}, 0},
        {{key}, 1},
        {{"--delete", key}, 1},
    };
    for (const Case& c : cases) {
        const auto run = Vellumry(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args.back() << ": " << run.output;
    }
}
