#pragma once

#include "capture/dropdata/DataObject.h"

#include <filesystem>
#include <string>
#include <string_view>

// What the drop target makes of the data of a drop, of the clipboard or of a file, without a
// window: the richest format offered (an e-mail message, an HTML fragment, rich text, a link, a
// bookmark, plain text) becomes one HTML text, with a source address, a title and whether the text
// is HTML. The outputs keep the result of the last fetch until the next one.
class TDropData {
public:
    virtual ~TDropData() = default;

    // The content as UTF-16, made from the UTF-8 it is kept in when first asked for.
    const std::u16string& HTML() const;
    // Owners that have passed a drop on clear the content themselves.
    void SetHTML(std::u16string html);
    // The content as well-formed UTF-8, handed over: the drop keeps none of it. A large drop is
    // never held in UTF-16 this way.
    std::string TakeHTML();
    // The source address; after rich text, the folder holding its pictures (ending in "/").
    const std::u16string& URL() const { return m_URL; }
    // Set only from an e-mail message: its subject.
    const std::u16string& Title() const { return m_Title; }
    // False after a bookmark, whose data is kept as text.
    bool IsHTML() const { return m_IsHTML; }

    // True when the data object offers any accepted format.
    bool CheckValidFormats(TDataObject& dataObject);
    // Fetches and converts; true when HTML is usable.
    bool GetDataFromDataObject(TDataObject& dataObject);

    // The same on a file, as if it had been dropped: ".eml" is an e-mail message, ".rtf" rich text,
    // ".html"/".htm" HTML and ".txt" text.
    bool GetDataFromFile(const std::filesystem::path& file);

    // The fragment of "HTML Format" data (with its description header, or plain HTML used whole);
    // sets URL from "SourceURL:".
    std::u16string GetHTMLSelection(std::string_view data);

    // Convert the rich text or e-mail message fetched last (the bytes behind HTML) into HTML.
    bool ConvertRTFToHTML();
    bool ProccessRFC822();

private:
    enum class Fetch { NotOffered, Delivered, WrongMedium };
    Fetch FetchFormat(TDataObject& dataObject, std::string_view format, std::string& data, bool zeroTerminated = true);
    bool TryLink(TDataObject& dataObject, const std::string& url, bool& stop);
    void SetURL(std::string_view utf8);
    void SetContent(std::string utf8);
    bool ContentEmpty() const { return m_Wide ? m_HTML.empty() : m_Content.empty(); }
    std::string Selection(std::string_view data);

    // The content is in one of the two at a time: UTF-8 as made, UTF-16 once HTML() asked for it.
    mutable std::string m_Content;
    mutable std::u16string m_HTML;
    mutable bool m_Wide = false;
    std::u16string m_URL;
    std::u16string m_Title;
    bool m_IsHTML = false;
    // The bytes of the e-mail message or rich text being converted: converting them from HTML again
    // would lose bytes that are no UTF-8 (8-bit message bodies in other charsets).
    std::string m_Source;
};
