/*
 * Checks the copying between ZelnoteAddDlgValues, which holds UTF-16 text, and NoteRequest, which
 * holds UTF-8 text, through NoteCapture::RequestFrom and NoteCapture::ReportBack. It also checks
 * PageStylesFor. Three tables pair each dialog field with its request field by member pointer, so
 * the tests loop over pairs instead of naming fields. A field added to both types is only covered
 * once it gets a row here.
 */
#include "automation/PageStyles.h"
#include "capture/note/object/NoteCaptureObjects.h"
#include "platform/htmldoc/OfflineDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {
using Values = ZelnoteAddDlgValues;
using Request = NoteRequest;

// Twelve text pairs; their order fixes the suffix letter each one gets below.
const std::pair<std::u16string Values::*, std::string Request::*> Texts[] = {
    {&Values::BaseURL, &Request::BaseURL},         {&Values::Title, &Request::Title},
    {&Values::CharSet, &Request::CharSet},         {&Values::HTML, &Request::HTML},
    {&Values::Folder, &Request::Folder},           {&Values::RefTitle, &Request::RefTitle},
    {&Values::Comments, &Request::Comments},       {&Values::FolderToStore, &Request::FolderToStore},
    {&Values::PrevFolder, &Request::PrevFolder},   {&Values::PrevTitle, &Request::PrevTitle},
    {&Values::PrevBaseURL, &Request::PrevBaseURL}, {&Values::PageStyles, &Request::PageStyles},
};
const std::pair<bool Values::*, bool Request::*> Flags[] = {
    {&Values::Success, &Request::Success},
    {&Values::PasteFromClipboard, &Request::PasteFromClipboard},
    {&Values::FolderAdded, &Request::FolderAdded},
    {&Values::AutoEditOnAppend, &Request::AutoEditOnAppend},
    {&Values::SaveImages, &Request::SaveImages},
    {&Values::ConfirmAddNote, &Request::ConfirmAddNote},
    {&Values::NewNote, &Request::NewNote},
    {&Values::WasAdded, &Request::WasAdded},
    {&Values::ForceConfirmAddNote, &Request::ForceConfirmAddNote},
};
const std::pair<std::int32_t Values::*, std::int32_t Request::*> Numbers[] = {
    {&Values::ShowMode, &Request::ShowMode},
    {&Values::MarkColor, &Request::MarkColor},
    {&Values::MarkBgColor, &Request::MarkBgColor},
    {&Values::AutoAppendNoteMode, &Request::AutoAppendNoteMode},
};
} // namespace

// Only flags and numbers are compared; the text fields need conversion, so their defaults are not
// checked here.
TEST(NoteRequest, StartsWhereTheDialogObjectStarts)
{
    const Values values;
    const Request request;
    for (const auto& [wide, utf8] : Flags)
        EXPECT_EQ(values.*wide, request.*utf8);
    for (const auto& [wide, utf8] : Numbers)
        EXPECT_EQ(values.*wide, request.*utf8);
}

TEST(NoteRequest, EveryPropertyReachesItsOwnField)
{
    Values values;
    int n = 0;
    for (const auto& [wide, utf8] : Texts)
        values.*wide = u"Z\u00FCrich \U0001D11E " + std::u16string(1, char16_t(u'a' + n++));
    for (const auto& [wide, utf8] : Flags)
        values.*wide = !(values.*wide);
    for (const auto& [wide, utf8] : Numbers)
        values.*wide = 100 + n++;

    const Request request = NoteCapture::RequestFrom(values);
    // Resets n so the expected suffixes restart at 'a' in the same table order.
    n = 0;
    for (const auto& [wide, utf8] : Texts)
        EXPECT_EQ(request.*utf8, "Z\xC3\xBCrich \xF0\x9D\x84\x9E " + std::string(1, char('a' + n++)));
    for (const auto& [wide, utf8] : Flags)
        EXPECT_EQ(request.*utf8, values.*wide);
    for (const auto& [wide, utf8] : Numbers)
        EXPECT_EQ(request.*utf8, values.*wide);
}

TEST(NoteRequest, ResultsGoBackAndUntouchedTextsStayAsTheCallerPutThem)
{
    Values values;
    // Title is not changed in the request, so ReportBack must leave it alone, lone surrogate and
    // all. A round trip through UTF-8 would lose that surrogate.
    values.Title = u"Draft \xD800";   // a lone surrogate does not survive UTF-8
    values.Comments = u"keep \xDC00"; // nor does this one, which the dialog changes
    values.HTML = u"<p>body</p>";
    values.Folder = u"Web";
    Request request = NoteCapture::RequestFrom(values);
    request.Success = true;
    request.WasAdded = true;
    request.FolderAdded = true;
    request.ConfirmAddNote = true;
    request.AutoAppendNoteMode = 2;
    request.Comments = "checked";
    request.Folder = "Web/Birds";
    request.PrevTitle = "Swallows";
    request.PrevFolder = "Web/Birds";
    request.PrevBaseURL = "http://example.test/";
    request.BaseURL = "http://example.test/";
    // HTML is cleared in the request, yet the dialog value must keep its original body because
    // HTML is not copied back.
    request.HTML.clear();

    NoteCapture::ReportBack(request, values);
    EXPECT_TRUE(values.Success);
    EXPECT_TRUE(values.WasAdded);
    EXPECT_TRUE(values.FolderAdded);
    EXPECT_TRUE(values.ConfirmAddNote);
    EXPECT_EQ(values.AutoAppendNoteMode, 2);
    EXPECT_EQ(values.Title, u"Draft \xD800");
    EXPECT_EQ(values.Comments, u"checked");
    EXPECT_EQ(values.Folder, u"Web/Birds");
    EXPECT_EQ(values.PrevTitle, u"Swallows");
    EXPECT_EQ(values.PrevFolder, u"Web/Birds");
    EXPECT_EQ(values.PrevBaseURL, u"http://example.test/");
    EXPECT_EQ(values.BaseURL, u"http://example.test/");
    EXPECT_EQ(values.HTML, u"<p>body</p>") << "HTML is not a result";
}

TEST(PageStylesFor, OnlyASelectionOrTheEntirePageKeepsTheSheetsAndOnlyWhenSwitchedOn)
{
    auto page = OfflineDocument::FromString("<html><head><link rel=stylesheet href=a.css><style>p{}</style></head>"
                                            "<body><p>x</p></body></html>",
                                            "http://example.org/dir/");
    // The link's relative href is resolved against the base URL, and each element ends with a
    // newline.
    const std::string styles = "<link rel=\"stylesheet\" href=\"http://example.org/dir/a.css\">\n<style>p{}</style>\n";
    using namespace ZelnotesLib;
    for (const int kind : {CaptureSelection, CaptureEntirePage}) {
        EXPECT_EQ(PageStylesFor(page.get(), kind, true), styles) << kind;
        EXPECT_EQ(PageStylesFor(page.get(), kind, false), "") << kind;
    }
    // Every other capture kind gives "" even with the switch on, and a null document gives "" too.
    for (const int kind : {CaptureEmpty, CaptureClipboard, CapturePlainText, CaptureImages, CaptureDropped})
        EXPECT_EQ(PageStylesFor(page.get(), kind, true), "") << kind;
    EXPECT_EQ(PageStylesFor(nullptr, CaptureEntirePage, true), "");
}
