/*
 * Tests the browser bridge host. It covers strict JSON parsing and round-trip serialization,
 * cutting a byte stream into length-prefixed native-messaging frames, and building a
 * RemoteDocument from a page description while recording its commands. It also runs the host
 * binary as a child process over pipes. HostProcess starts the program with its stdin and stdout
 * on pipes; Send writes raw bytes, Receive reads one length-prefixed answer, and Wait collects the
 * exit status after CloseInput ends the host's input.
 */
#include "TestEnvironment.h"
#include "apps/quinotes/host/Json.h"
#include "apps/quinotes/host/NativeMessaging.h"
#include "apps/quinotes/host/RemoteDocument.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(JsonTest, StrictParsingRefusesWhatABrowserNeverSends)
{
    // Each case pairs a text with whether Parse must accept it; the first covers every value kind,
    // an escaped accented letter and a surrogate pair.
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {R"({"a":[1,-2.5e3,true,false,null,"x\u00e9\ud83d\ude00"]})", true},
        {R"({"a":1,"a":2})", false}, // duplicate member
        {R"({"a":1,})", false},      // trailing comma
        {"{'a':1}", false},          // single quotes
        {R"({"a":01})", false},      // leading zero
        {R"("\ud83d")", false},      // lone surrogate
        {"\"\xC3\x28\"", false},     // invalid UTF-8
        {"\"\xED\xA0\x80\"", false}, // encoded surrogate
        {"\"a\nb\"", false},         // raw control character
        {"1 2", false},              // text after the value
        {"", false},
        {"nul", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Json::Parse(c.text).has_value(), c.valid) << c.text;

    // MaxDepth + 1 nested arrays is one level past the limit, and the error text must mention
    // depth.
    std::string deep(Json::MaxDepth + 1, '[');
    deep += std::string(Json::MaxDepth + 1, ']');
    std::string error;
    EXPECT_FALSE(Json::Parse(deep, &error));
    EXPECT_NE(error.find("deep"), std::string::npos);
}

TEST(JsonTest, SerializedTextParsesBackToTheSameValues)
{
    JsonValue value;
    // The string mixes a quote, a backslash, a newline, a control byte and a three-byte UTF-8
    // character, so each escaping path is round-tripped.
    value.Set("text", std::string("quote \" backslash \\ line\nnul\x01 \xE2\x82\xAC"));
    // The largest int32 checks that the number comes back as an int32 and not as a double.
    value.Set("number", 2147483647);
    value.Set("list", JsonValue(JsonValue::Array{JsonValue(true), JsonValue()}));
    const auto back = Json::Parse(value.Serialize());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Find("text")->AsString(), value.Find("text")->AsString());
    EXPECT_TRUE(back->Find("number")->IsInt32());
    EXPECT_EQ(back->Find("number")->AsInt32(), 2147483647);
    EXPECT_EQ(back->Find("list")->AsArray().size(), 2u);
    // Bytes that are not UTF-8 never reach the browser as they are.
    EXPECT_EQ(Json::Quote("a\xFF"), "\"a\xEF\xBF\xBD\"");
}

TEST(FrameReaderTest, CutsMessagesWhateverPiecesTheyArriveIn)
{
    // The four frames are an ordinary one, an empty one, a 100-byte one over the reader's limit of
    // 50, and one after it, which shows the reader resumes after skipping.
    const std::string stream = NativeMessaging::Frame("{\"id\":1}") + NativeMessaging::Frame("") +
                               NativeMessaging::Frame(std::string(100, 'x')) + NativeMessaging::Frame("{}");
    // Pieces of 1, 3 and 7 bytes cut through length prefixes and bodies; the last size feeds the
    // whole stream at once.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), stream.size()}) {
        NativeMessaging::FrameReader reader(50);
        for (std::size_t at = 0; at < stream.size(); at += piece)
            reader.Feed(std::string_view(stream).substr(at, piece));
        std::vector<NativeMessaging::FrameReader::Message> got;
        while (reader.HasMessage())
            got.push_back(reader.Take());
        ASSERT_EQ(got.size(), 4u) << "pieces of " << piece;
        EXPECT_EQ(got[0].text, "{\"id\":1}");
        EXPECT_EQ(got[1].text, "");
        // Over the limit: skipped unread, reported with its announced length.
        EXPECT_TRUE(got[2].oversized);
        EXPECT_EQ(got[2].length, 100u);
        EXPECT_TRUE(got[2].text.empty());
        EXPECT_EQ(got[3].text, "{}");
        // After the last frame the reader must not be partway through a message.
        EXPECT_FALSE(reader.InsideMessage());
    }
}

TEST(RemoteDocumentTest, StandsForThePageFactsAndKeepsItsCommandsInOrder)
{
    // The page covers each member FromJson reads. headStyles mixes a print stylesheet, an inline
    // style, an alternate stylesheet and an icon (both left out), and a sheet whose rel differs
    // only in case (kept).
    const auto page = Json::Parse(R"({"url":"http://example.org/a","title":"A","charset":"windows-1251",
        "selectionHtml":"<b>x</b>","selectionText":"x\ny","bodyText":"1\n2","imgCount":2,
        "images":[{"url":"http://example.org/i.png","outerHtml":"<img src=\"i.png\">"}],
        "children":[{"tagName":"P","innerText":"p\nq","outerHtml":"<p>p<br>q</p>"}],
        "headStyles":[{"rel":"stylesheet","href":"http://example.org/a&b.css","media":"print"},
                      {"style":"<style>p { color: red }</style>"},
                      {"rel":"alternate stylesheet","href":"http://example.org/alt.css","media":""},
                      {"rel":"icon","href":"http://example.org/i.ico","media":""},
                      {"rel":"StyleSheet","href":"http://example.org/b.css","media":""}]})");
    ASSERT_TRUE(page);
    std::string error;
    auto document = RemoteDocument::FromJson(*page, &error);
    ASSERT_TRUE(document) << error;
    EXPECT_EQ(document->LocationHref(), "http://example.org/a");
    EXPECT_EQ(document->Charset(), "windows-1251");
    EXPECT_EQ(document->SelectionText(), "x\r\ny"); // the document interface's line ends
    EXPECT_EQ(document->BodyInnerText(), "1\r\n2");
    EXPECT_EQ(document->BodyChildren().at(0).innerText, "p\r\nq");
    EXPECT_EQ(document->ImgTagCount(), 2);
    ASSERT_EQ(document->Images().size(), 1u);
    EXPECT_EQ(document->Images()[0].url, "http://example.org/i.png");
    // The head's sheets in the one markup of every document: alternate sheets and other links left out.
    EXPECT_EQ(document->HeadStyles(),
              "<link rel=\"stylesheet\" href=\"http://example.org/a&amp;b.css\" media=\"print\">\n"
              "<style>p { color: red }</style>\n"
              "<link rel=\"stylesheet\" href=\"http://example.org/b.css\">\n");

    // Paste and a colour argument that is more than a colour are refused, and only the accepted
    // commands are recorded.
    EXPECT_TRUE(document->Exec(HtmlDocument::CmdSelectAll));
    EXPECT_TRUE(document->Exec(HtmlDocument::CmdForeColor, "FF0000"));
    EXPECT_FALSE(document->Exec(HtmlDocument::CmdBackColor, "red; x")); // only a colour goes to the tab
    EXPECT_FALSE(document->Exec(HtmlDocument::CmdPaste));
    EXPECT_TRUE(document->Exec(HtmlDocument::CmdClearSelection));
    // The three accepted commands appear in call order with their arguments and numeric command
    // ids.
    EXPECT_EQ(document->CommandsJson().Serialize(),
              R"([{"argument":"","command":31},{"argument":"FF0000","command":55},{"argument":"","command":2007}])");
}

TEST(RemoteDocumentTest, RefusesUnknownMembersAndWrongKinds)
{
    // Each text breaks one rule: an unknown member, a wrong type, a negative count, a string where
    // a list belongs, an array at the top, a style entry with both style and href, or an unknown
    // style member.
    for (const char* text :
         {R"j({"url":"x","script":"alert(1)"})j", R"({"title":3})", R"({"images":[{"url":"x","on":1}]})",
          R"({"imgCount":-1})", R"({"children":"<p>"})", R"([])", R"({"headStyles":[{"href":1}]})",
          R"({"headStyles":[{"style":"<style></style>","href":"x"}]})", R"({"headStyles":[{"script":"x"}]})"}) {
        std::string error;
        // Every text is valid JSON, so dereferencing the parse result is sound; only FromJson may
        // refuse it.
        EXPECT_FALSE(RemoteDocument::FromJson(*Json::Parse(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The host as the browser runs it: a child process on two pipes.
class HostProcess {
public:
    // in carries the test's bytes to the host's stdin, and out carries the host's stdout back.
    HostProcess()
    {
        int in[2], out[2];
        EXPECT_EQ(pipe(in), 0);
        EXPECT_EQ(pipe(out), 0);
        m_pid = fork();
        // In the child, the test's pipe ends are closed so that the host sees end of input once
        // the test closes its write end.
        if (m_pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            const std::string program = (TestEnvironment::BinaryDir() / "bin" / "quinotes-host").string();
            execl(program.c_str(), program.c_str(), nullptr);
            // _exit with 127 if exec fails, so the child runs none of the test process's exit
            // handlers.
            _exit(127);
        }
        // The parent closes the child's ends; otherwise reads on m_from would never see end of
        // file after the host exits.
        close(in[0]);
        close(out[1]);
        m_to = in[1];
        m_from = out[0];
    }
    ~HostProcess()
    {
        // The input is closed first so the host can finish; waiting while its stdin stays open
        // could block forever.
        CloseInput();
        close(m_from);
        // Wait sets m_pid to -1, so the process is never waited for twice.
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }

    void Send(const std::string& bytes) { ASSERT_EQ(write(m_to, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    void CloseInput()
    {
        if (m_to >= 0)
            close(m_to);
        m_to = -1;
    }
    // The length prefix is read as a native-order uint32; end of file, a short read or unparsable
    // text all yield a default JsonValue.
    JsonValue Receive()
    {
        std::uint32_t length = 0;
        if (!ReadAll(&length, sizeof length))
            return {};
        std::string text(length, '\0');
        if (!ReadAll(text.data(), length))
            return {};
        return Json::Parse(text).value_or(JsonValue());
    }
    int Wait()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A host killed by a signal gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    // read may return fewer bytes than asked, so it loops until all have arrived, returning false
    // on end of file or error.
    bool ReadAll(void* into, std::size_t size)
    {
        auto* p = static_cast<char*>(into);
        while (size > 0) {
            const ssize_t got = read(m_from, p, size);
            if (got <= 0)
                return false;
            p += got;
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }
    pid_t m_pid = -1;
    int m_to = -1, m_from = -1;
};

TEST(HostProcessTest, BadRequestsGetErrorAnswersAndTheHostGoesOnAnswering)
{
    HostProcess host;
    // Too long: the length prefix alone decides; the bytes are skipped as they come.
    const std::uint32_t huge = NativeMessaging::MaxIncoming + 1;
    std::string oversized(sizeof huge, '\0');
    std::memcpy(oversized.data(), &huge, sizeof huge);
    host.Send(oversized);
    // The body goes out in 1 MiB chunks; pipe writes block until the host reads, so the test
    // finishes only if the host skips the bytes as they come.
    for (std::uint32_t left = huge; left > 0;) {
        const std::uint32_t chunk = std::min<std::uint32_t>(left, 1 << 20);
        host.Send(std::string(chunk, '{'));
        left -= chunk;
    }
    // Each frame breaks a different rule; the last valid ping shows the host is still answering.
    const char* bad[] = {
        "{\"id\":1,\"type\":\"ping\"",                                                    // cut short
        "{\"id\":2,\"type\":\"ping\",\"extra\":true}",                                    // unknown member
        "{\"id\":3,\"type\":\"launch\"}",                                                 // unknown type
        "{\"id\":4,\"type\":\"call\",\"progid\":\"Shell.Application\",\"member\":\"x\"}", // not our object
        "{\"id\":5,\"type\":\"tree\",\"op\":\"open\",\"node\":99999}",                    // no such node
        "[1,2]",
    };
    for (const char* text : bad)
        host.Send(NativeMessaging::Frame(text));
    host.Send(NativeMessaging::Frame("{\"id\":6,\"type\":\"ping\"}"));

    // The oversized frame is answered first, before any of the bad requests.
    const JsonValue tooLong = host.Receive();
    EXPECT_EQ(tooLong.Find("ok")->AsBool(), false);
    EXPECT_NE(tooLong.Find("error")->AsString().find("over the limit"), std::string::npos);
    // -1 marks the frames from which no id can be read (the cut-short text and the array), whose
    // answers carry a null id; the others echo their own id.
    for (int expectedId : {-1, 2, 3, 4, 5, -1}) {
        const JsonValue answer = host.Receive();
        ASSERT_TRUE(answer.IsObject());
        EXPECT_FALSE(answer.Find("ok")->AsBool()) << answer.Serialize();
        EXPECT_FALSE(answer.Find("error")->AsString().empty());
        if (expectedId >= 0)
            EXPECT_EQ(answer.Find("id")->AsInt32(), expectedId) << answer.Serialize();
        else
            EXPECT_TRUE(answer.Find("id")->IsNull());
    }
    const JsonValue pong = host.Receive();
    EXPECT_EQ(pong.Find("id")->AsInt32(), 6);
    EXPECT_TRUE(pong.Find("ok")->AsBool());
    // The browser closing the port ends the host.
    host.CloseInput();
    // The host must exit with status 0 once its input is closed.
    EXPECT_EQ(host.Wait(), 0);
}

} // namespace
