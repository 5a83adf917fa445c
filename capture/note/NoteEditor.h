#pragma once

#include "platform/com/HResult.h"

#include <cstdint>
#include <functional>
#include <string>

class HtmlDocument;

// The editing side of the note dialog without its widgets: the browser's own editing commands and
// the formats of the current selection, read and applied through the shown document. The dialog
// keeps no model of the document; every answer comes from the page.
class NoteEditor {
public:
    // Alignment as the dialog's alignment buttons know it.
    enum Alignment : int { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };

    // The shown document, or null while none is loaded.
    void SetDocument(HtmlDocument* document) { m_document = document; }
    HtmlDocument* Document() const { return m_document; }

    // The page finished loading; false while one loads.
    bool DocumentReady = false;
    // Read-only view; off means design mode.
    bool BrowseMode = true;
    // The dialog is on screen; formats are read only then.
    bool Visible = false;

    // Runs after every applied format, so the toolbars follow the selection.
    std::function<void()> OnUpdateDisplay;

    // One command of the editing command set (HtmlDocument::CommandId), default behaviour.
    // S_OK when it ran, E_FAIL when it did not or no document is loaded.
    HRESULT HrExecCommand(int commandId, const std::string& input, int option, std::string* output);
    HRESULT SpecialCommand(int commandId);
    void Cut();
    void Copy();
    void Paste();

    // The value of a command for the current selection ("true"/"false" for a state); empty unless the
    // document is ready, shown and in design mode.
    std::string GetProprty(const std::string& command);
    // Applies a command with a value to the selection unless the selection already has that value.
    void SetProprty(const std::string& command, const std::string& value);

    bool GetBold();
    void SetBold(bool on);
    bool GetItalic();
    void SetItalic(bool on);
    bool GetUnderline();
    void SetUnderline(bool on);
    int GetTExtAlignment();
    void SetTextAlignment(int alignment);
    // The first family of the selection's font, without quotes; empty when unknown.
    std::string GetFontName();
    void SetFontName(const std::string& name);
    // The HTML font size 1 to 7 of the selection; 0 when unknown.
    int GetFontSize();
    void SetFontSize(int size);

    // Switches the document between design mode (false) and read-only (true). False when there is no
    // document to switch.
    bool SetBrowseMode(bool browse);

    // Colours the selection in the note: text, then background (colour values with blue in the high
    // byte, system colours negative).
    void MarkSelection(std::int32_t markColor, std::int32_t markBgColor);

private:
    bool GetFlag(const char* command, const char* logName);
    void SetFlag(const char* command, bool on, const char* logName);

    HtmlDocument* m_document = nullptr;
};
