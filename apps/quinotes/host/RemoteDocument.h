#pragma once

#include "apps/quinotes/host/Json.h"
#include "platform/htmldoc/HtmlDocument.h"

#include <memory>
#include <string>
#include <vector>

// A tab of the user's browser, as the extension describes it: the page's facts arrive with a
// request, gathered in the tab; the commands sent to the page are kept in order and go back to the
// tab with the answer, where the extension runs them.
class RemoteDocument final : public HtmlDocument {
public:
    struct Command {
        int id = 0;
        std::string argument;
    };

    // The facts of a page object of a request; null with the reason when a member is unknown or of
    // the wrong kind.
    static std::unique_ptr<RemoteDocument> FromJson(const JsonValue& page, std::string* error);

    // The commands sent so far, oldest first.
    const std::vector<Command>& Commands() const { return m_commands; }
    JsonValue CommandsJson() const;

    std::string LocationHref() override { return m_url; }
    std::string Title() override { return m_title; }
    std::string Charset() override { return m_charset; }
    std::string SelectionHtml() override { return m_selectionHtml; }
    std::string SelectionText() override { return m_selectionText; }
    std::string BodyInnerHtml() override { return m_bodyHtml; }
    std::string BodyInnerText() override { return m_bodyText; }
    std::string HeadStyles() override { return m_headStyles; }
    std::vector<HtmlElementInfo> BodyChildren() override { return m_children; }
    std::vector<HtmlLinkedElement> Images() override { return m_images; }
    std::vector<HtmlLinkedElement> Links() override { return m_links; }
    std::vector<HtmlLinkedElement> ImageInputs() override { return m_imageInputs; }
    int ImgTagCount() override { return m_imgCount; }
    // The tab is the user's page: it is never put into editing mode from here.
    bool DesignMode() override { return false; }
    bool SetDesignMode(bool) override { return false; }
    bool ExecCommand(const std::string&, const std::string&) override { return false; }
    std::string QueryCommandValue(const std::string&) override { return {}; }
    bool QueryCommandSupported(const std::string&) override { return false; }
    // Marking, clearing the selection and selecting all are sent to the tab; other commands need the
    // page's editor and do not run.
    bool Exec(int commandId, const std::string& argument = {}) override;

private:
    std::string m_url, m_title, m_charset, m_selectionHtml, m_selectionText, m_bodyHtml, m_bodyText, m_headStyles;
    std::vector<HtmlElementInfo> m_children;
    std::vector<HtmlLinkedElement> m_images, m_links, m_imageInputs;
    int m_imgCount = 0;
    std::vector<Command> m_commands;
};
