/*
 * Runs the browser's editing commands on the shown HtmlDocument and reads and applies the
 * selection's formats. Each format getter reads a value through GetProprty, which answers empty
 * unless the page is loaded, on screen and in design mode. Each setter goes through SetProprty,
 * which first compares with the current value, then runs the command and calls OnUpdateDisplay.
 * Every public method catches any exception, logs a name for it and returns a neutral value:
 * empty, false, 0, AlignLeft or E_FAIL.
 */
#include "capture/note/NoteEditor.h"

#include "core/DebugM.h"
#include "core/ReportUtilsText.h"
#include "platform/htmldoc/HtmlDocument.h"

#include <cstdlib>

namespace {
// A colour number in the form the browser reports a selection's colour, so an unchanged colour
// compares equal and is not applied twice.
std::string CssColor(std::int32_t color)
{
    const std::string hex = ReportUtils::ColorToRGB(color);
    // Anything but six hex digits gives an empty colour.
    if (hex.size() != 6)
        return {};
    // Each pair of hex digits is read in base 16; "FF8000" gives "rgb(255, 128, 0)".
    auto part = [&](std::size_t at) { return std::to_string(std::strtol(hex.substr(at, 2).c_str(), nullptr, 16)); };
    return "rgb(" + part(0) + ", " + part(2) + ", " + part(4) + ")";
}
} // namespace

HRESULT NoteEditor::HrExecCommand(int commandId, const std::string& input, int /*option*/, std::string* output)
{
    try {
        // The option is ignored and output is only cleared; no command result is ever written to
        // it.
        if (output)
            output->clear();
        if (!m_document)
            return E_FAIL;
        return m_document->Exec(commandId, input) ? S_OK : E_FAIL;
    } catch (...) {
        DebugM::Log("TfrmAddNote.HrExecCommand");
        return E_FAIL;
    }
}

HRESULT NoteEditor::SpecialCommand(int commandId)
{
    return HrExecCommand(commandId, {}, 0, nullptr);
}

void NoteEditor::Cut()
{
    SpecialCommand(HtmlDocument::CmdCut);
}

void NoteEditor::Copy()
{
    SpecialCommand(HtmlDocument::CmdCopy);
}

void NoteEditor::Paste()
{
    SpecialCommand(HtmlDocument::CmdPaste);
}

std::string NoteEditor::GetProprty(const std::string& command)
{
    try {
        // In browse mode or while hidden the answer is empty, so a setter's comparison then never
        // matches a non-empty value.
        if (!DocumentReady || !Visible || BrowseMode || !m_document)
            return {};
        return m_document->QueryCommandValue(command);
    } catch (...) {
        DebugM::Log("TfrmAddNote.GetProprty");
        return {};
    }
}

void NoteEditor::SetProprty(const std::string& command, const std::string& value)
{
    try {
        if (!DocumentReady || !m_document)
            return;
        // An unchanged value skips both the command and the toolbar refresh.
        if (GetProprty(command) == value)
            return;
        m_document->ExecCommand(command, value);
        if (OnUpdateDisplay)
            OnUpdateDisplay();
    } catch (...) {
        DebugM::Log("TfrmAddNote.SetProprty");
    }
}

bool NoteEditor::GetFlag(const char* command, const char* logName)
{
    try {
        // Any answer other than "true", including the empty one, reads as off.
        return GetProprty(command) == "true";
    } catch (...) {
        DebugM::Log(logName);
        return false;
    }
}

void NoteEditor::SetFlag(const char* command, bool on, const char* logName)
{
    try {
        SetProprty(command, on ? "true" : "false");
    } catch (...) {
        DebugM::Log(logName);
    }
}

bool NoteEditor::GetBold()
{
    return GetFlag("Bold", "TfrmAddNote.GetBold");
}

void NoteEditor::SetBold(bool on)
{
    SetFlag("Bold", on, "TfrmAddNote.SetBold");
}

bool NoteEditor::GetItalic()
{
    return GetFlag("Italic", "TfrmAddNote.GetItalic");
}

void NoteEditor::SetItalic(bool on)
{
    SetFlag("Italic", on, "TfrmAddNote.SetItalic");
}

bool NoteEditor::GetUnderline()
{
    return GetFlag("Underline", "TfrmAddNote.GetUnderline");
}

void NoteEditor::SetUnderline(bool on)
{
    SetFlag("Underline", on, "TfrmAddNote.SetUnderline");
}

int NoteEditor::GetTExtAlignment()
{
    try {
        // Right is checked before center; when neither is reported, or the value is unknown, the
        // answer is left.
        if (GetProprty("JustifyRight") == "true")
            return AlignRight;
        if (GetProprty("JustifyCenter") == "true")
            return AlignCenter;
        return AlignLeft;
    } catch (...) {
        DebugM::Log("TfrmAddNote.GetTExtAlignment");
        return AlignLeft;
    }
}

void NoteEditor::SetTextAlignment(int alignment)
{
    try {
        // Any alignment other than right or center applies JustifyLeft.
        const char* command = alignment == AlignRight    ? "JustifyRight"
                              : alignment == AlignCenter ? "JustifyCenter"
                                                         : "JustifyLeft";
        SetProprty(command, "true");
    } catch (...) {
        DebugM::Log("TfrmAddNote.SetTextAlignment");
    }
}

std::string NoteEditor::GetFontName()
{
    try {
        // The browser may answer with a whole family list ("'DejaVu Sans', sans-serif").
        std::string name = GetProprty("FontName");
        // "'DejaVu Sans', sans-serif" is cut to "'DejaVu Sans'", and the trim below gives "DejaVu
        // Sans".
        name = name.substr(0, name.find(','));
        const auto first = name.find_first_not_of(" '\"");
        const auto last = name.find_last_not_of(" '\"");
        return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    } catch (...) {
        DebugM::Log("TfrmAddNote.GetFontName");
        return {};
    }
}

void NoteEditor::SetFontName(const std::string& name)
{
    try {
        // Compared with the trimmed first family, since the raw answer may be a list that never
        // equals a plain name.
        if (GetFontName() != name)
            SetProprty("FontName", name);
    } catch (...) {
        DebugM::Log("TfrmAddNote.SetFontName");
    }
}

int NoteEditor::GetFontSize()
{
    try {
        // An empty or non-numeric answer gives 0.
        return std::atoi(GetProprty("FontSize").c_str());
    } catch (...) {
        DebugM::Log("TfrmAddNote.GetFontSize");
        return 0;
    }
}

void NoteEditor::SetFontSize(int size)
{
    try {
        SetProprty("FontSize", std::to_string(size));
    } catch (...) {
        DebugM::Log("TfrmAddNote.SetFontSize");
    }
}

bool NoteEditor::SetBrowseMode(bool browse)
{
    try {
        // The flag is set even when there is no document, so GetProprty answers empty from then
        // on.
        BrowseMode = browse;
        // Design mode is the opposite of browse mode.
        return m_document && m_document->SetDesignMode(!browse);
    } catch (...) {
        DebugM::Log("TfrmAddNote.SetBrowseMode");
        return false;
    }
}

void NoteEditor::MarkSelection(std::int32_t markColor, std::int32_t markBgColor)
{
    try {
        // Text colour first, then background; each is skipped when the selection already reports
        // that colour.
        SetProprty("ForeColor", CssColor(markColor));
        SetProprty("BackColor", CssColor(markBgColor));
    } catch (...) {
        DebugM::Log("TfrmAddNote.actMarkExecute");
    }
}
