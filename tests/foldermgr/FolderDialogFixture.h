#pragma once

#include "GuiTestKit.h"
#include "TestEnvironment.h"
#include "capture/foldermgr/FolderDialog.h"
#include "capture/foldermgr/TfrmNewReport.h"
#include "platform/ui/ModalLoop.h"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

// A private store per test, the dialog run the way the automation object runs it, and the steps a
// user takes in it.
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Makes the folders (store-relative, "a/b") in the store.
    void Mkdirs(std::initializer_list<std::string> folders);
    // Every folder of the store, store-relative, at any depth.
    std::set<std::string> Dirs() const;
    std::string StoreFolder() const { return m_store.string() + "/"; }

    static FolderRequest Values(const std::string& defFolder, const std::string& title, bool newFolder,
                                bool addFromCurrent = false);
    // Runs the dialog with the values while script drives it; fails the test when the script did not
    // get through its steps.
    void Run(FolderRequest& values, GuiTestKit::Script& script);

    // The dialog that is open, and helpers for what the user does in it.
    static TfrmNewReport* Form();
    static bool Shown();
    static bool Editing();
    // "Rename" pressed until the name is being edited: without a window manager the focus may move
    // once more after the window first has it, and that ends an edit just begun.
    static bool Renaming();
    // Types the text into the name being edited and presses Enter.
    static void Type(const std::string& text);
    static void Press(const std::string& label); // a toolbar or dialog button
    static std::string FocusedPath();
    static void Select(const std::string& path);

    std::filesystem::path m_store;
};
