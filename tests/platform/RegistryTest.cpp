/*
 * Exercises TRegistry, a store of named, typed values under backslash-separated key paths in
 * separate hives, through its public calls only. Each test opens a key with OpenKey, whose second
 * argument creates it when true, then writes, reads, lists or deletes values and keys through that
 * handle. Reading a value of another type, or a missing one, throws RegistryError; ReadString on a
 * missing name gives an empty string instead. The last test runs two registry_writer processes at
 * once and checks that every value both of them wrote is there.
 */
#include "platform/Registry.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr const char* Key = "Software\\Quorvik\\Vellumry";
}

// WriteBool is kept as a DWord, per GetDataType. Integers keep their sign through the store:
// 0x0000FFFF reads back as 65535 and -5 as -5.
TEST(Registry, TypedValuesRoundTripAndWrongTypeFails)
{
    TRegistry reg;
    // Without the create flag, opening a key that doesn't exist returns false and doesn't make it,
    // so this test expects the key to be absent when it starts.
    ASSERT_FALSE(reg.OpenKey(Key, false));
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteString("FolderToStore", "/home/u/My Notes/");
    reg.WriteInteger("MarkBgColor", 0x0000FFFF);
    reg.WriteInteger("Negative", -5);
    reg.WriteBool("SaveImages", true);
    reg.WriteBinaryData("BarSize", {0x2A, 0x01, 0x00, 0x00});
    reg.WriteMultiString("List", {"a", "b"});

    EXPECT_EQ(reg.ReadString("FolderToStore"), "/home/u/My Notes/");
    EXPECT_EQ(reg.ReadInteger("MarkBgColor"), 65535);
    EXPECT_EQ(reg.ReadInteger("Negative"), -5);
    EXPECT_TRUE(reg.ReadBool("SaveImages"));
    EXPECT_EQ(reg.ReadBinaryData("BarSize"), (std::vector<std::uint8_t>{0x2A, 0x01, 0x00, 0x00}));
    EXPECT_EQ(reg.ReadMultiString("List"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(reg.GetDataType("SaveImages"), RegDataType::DWord);

    // Every typed read checks the stored type first, so a string read as an integer or a bool
    // throws, and so does an integer read as a string.
    EXPECT_THROW(reg.ReadInteger("FolderToStore"), RegistryError);
    EXPECT_THROW(reg.ReadBool("FolderToStore"), RegistryError);
    EXPECT_THROW(reg.ReadString("MarkBgColor"), RegistryError);
    EXPECT_THROW(reg.ReadInteger("Missing"), RegistryError);
    // Only ReadString tolerates a missing name; the same name throws through ReadInteger on the
    // line before.
    EXPECT_EQ(reg.ReadString("Missing"), "");

    reg.WriteString("MarkBgColor", "yellow"); // a value changes its type when rewritten
    EXPECT_EQ(reg.GetDataType("MarkBgColor"), RegDataType::String);
}

// A write under a name that differs only in case updates the existing value, which keeps the
// spelling it was first written with. Key paths also match without case, and a leading or trailing
// backslash is ignored.
TEST(Registry, NamesIgnoreCaseAndKeepTheirCase)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Quorvik\\Vellumry\\Recent", true));
    reg.WriteString("Folders", "A");
    reg.WriteString("FOLDERS", "B");
    EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Folders"});
    EXPECT_EQ(reg.ReadString("folders"), "B");
    EXPECT_TRUE(reg.KeyExists("\\SOFTWARE\\quorvik\\VELLUMRY\\recent\\"));
    ASSERT_TRUE(reg.OpenKey("software\\quorvik\\vellumry", false));
    EXPECT_EQ(reg.GetKeyNames(), std::vector<std::string>{"Recent"});
}

// The empty name addresses the key's default value. Keys made under ClassesRoot are not visible
// from CurrentUser or LocalMachine.
TEST(Registry, DefaultValueAndHivesAreSeparate)
{
    TRegistry cr(Hive::ClassesRoot);
    ASSERT_TRUE(cr.OpenKey("CLSID\\{00000000-0000-0000-0000-000000000001}", true));
    cr.WriteString("", "Description");
    EXPECT_EQ(cr.ReadString(""), "Description");
    EXPECT_TRUE(cr.ValueExists(""));

    TRegistry cu(Hive::CurrentUser);
    EXPECT_FALSE(cu.KeyExists("CLSID"));
    TRegistry lm(Hive::LocalMachine);
    EXPECT_FALSE(lm.KeyExists("CLSID"));
}

// DeleteKey matches its path without case and removes the key with its subkeys and their values.
// The sibling A\Bee survives even though its name starts with B, so keys match by whole path part,
// not by string prefix.
TEST(Registry, DeleteKeyRemovesSubkeysAndValuesOnlyThere)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
    reg.WriteInteger("x", 1);
    ASSERT_TRUE(reg.OpenKey("A\\Bee", true));
    reg.WriteInteger("y", 2);
    ASSERT_TRUE(reg.OpenKey("A", false));
    reg.WriteInteger("z", 3);

    EXPECT_TRUE(reg.DeleteKey("a\\b"));
    EXPECT_FALSE(reg.KeyExists("A\\B"));
    EXPECT_FALSE(reg.KeyExists("A\\B\\C"));
    EXPECT_TRUE(reg.KeyExists("A\\Bee"));
    ASSERT_TRUE(reg.OpenKey("A", false));
    EXPECT_EQ(reg.ReadInteger("z"), 3);
    // Deleting a key that is already gone, or the empty path, returns false rather than throwing.
    EXPECT_FALSE(reg.DeleteKey("A\\B"));
    EXPECT_FALSE(reg.DeleteKey(""));

    // Re-created keys start empty: no value of the deleted key comes back.
    ASSERT_TRUE(reg.OpenKey("A\\B\\C", true));
    EXPECT_TRUE(reg.GetValueNames().empty());
}

// Writing before any OpenKey throws. DeleteValue matches names without case, and it returns false
// once the value is gone.
TEST(Registry, DeleteValueAndClosedKey)
{
    TRegistry reg;
    EXPECT_THROW(reg.WriteString("x", "y"), RegistryError);
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("x", "y");
    EXPECT_TRUE(reg.DeleteValue("X"));
    EXPECT_FALSE(reg.DeleteValue("x"));
    EXPECT_FALSE(reg.ValueExists("x"));
}

// Each child execs the writer with its own prefix, and the writer does 150 separate
// open-write-close rounds on the same key. All 300 values must survive, so no interleaving of the
// two processes may drop a write.
TEST(Registry, ConcurrentProcessesLoseNoWrite)
{
    const auto writer = TestEnvironment::BinaryDir() / "tests/platform/registry_writer";
    constexpr int Count = 150;
    pid_t children[2];
    const char* prefixes[2] = {"first", "second"};
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            ::execl(writer.c_str(), "registry_writer", Key, prefixes[i], std::to_string(Count).c_str(), nullptr);
            ::_exit(127);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A status of 127 would mean execl failed in the child, because the child calls _exit(127)
        // right after it.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, false));
    for (const char* prefix : prefixes)
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(reg.ReadInteger(prefix + std::to_string(i)), i);
    // Exactly 2 × 150 = 300 names, so neither process left any extra values.
    EXPECT_EQ(reg.GetValueNames().size(), 2u * Count);
}
