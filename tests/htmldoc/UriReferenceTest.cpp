/*
 * Checks UriReference::Resolve against the reference examples of RFC 3986 and against the looser
 * habits of browsers, then FileUrlFromPath and HasScheme. Resolve takes a base address and a
 * reference and returns an absolute address. When the base is not absolute, the reference comes
 * back as written. The browser cases show that backslashes in a file path become slashes, while
 * one in an http query stays. Blanks, tabs and line breaks are dropped, and spaces, quotes and
 * bytes outside ASCII are percent-encoded.
 */
#include "platform/htmldoc/UriReference.h"

#include <gtest/gtest.h>

// The reference resolution examples of RFC 3986, section 5.4, against its base address.
TEST(UriReferenceTest, ResolvesTheExamplesOfRfc3986)
{
    // The base carries both a parameter and a query, so the cases can show which parts of it a
    // reference keeps and which it replaces.
    const char* base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // The non-strict reading, as browsers have it.
        {"http:g", "http://a/b/c/g"},
    };
    // The reference is printed with each failure, so a broken case can be told apart from the
    // others.
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(UriReference::Resolve(base, reference), expected) << "reference \"" << reference << '"';
}

TEST(UriReferenceTest, FollowsTheBrowsersHabits)
{
    // Backslashes of pages made on Windows, blanks and line breaks inside an attribute value.
    EXPECT_EQ(UriReference::Resolve("file:///home/u/Notes/Trip.html", "Trip.files\\a b.jpg"),
              "file:///home/u/Notes/Trip.files/a%20b.jpg");
    // Blanks at both ends are trimmed and the line break and tab inside are removed, giving x.html
    // rather than an encoded break.
    EXPECT_EQ(UriReference::Resolve("http://h/a/", "  x\n.html\t "), "http://h/a/x.html");
    // Each byte outside ASCII becomes %XX in upper-case hex, and the double quotes in the query
    // become %22.
    EXPECT_EQ(UriReference::Resolve("http://h/", "caf\xC3\xA9.html?q=\"1\""), "http://h/caf%C3%A9.html?q=%221%22");
    // A backslash means nothing special outside the web's schemes; a query keeps its own.
    EXPECT_EQ(UriReference::Resolve("http://h/a/b", "c?x=\\y"), "http://h/a/c?x=\\y");
    // A base with only a host has an empty path, so the reference is joined under "/".
    EXPECT_EQ(UriReference::Resolve("http://h", "p"), "http://h/p");
    EXPECT_EQ(UriReference::Resolve("http://a/b/c/d;p?q", "//g"), "http://g/"); // RFC 3986 says http://g
    // Scheme names compare regardless of case and come out in lower case, and a reference with its
    // own scheme replaces the base entirely.
    EXPECT_EQ(UriReference::Resolve("HTTP://h/a", "MAILTO:x@y"), "mailto:x@y");
    // Without an absolute base a relative reference cannot be resolved and stays as written.
    EXPECT_EQ(UriReference::Resolve("", "pics/a.png"), "pics/a.png");
    // A base without a scheme counts as not absolute, just like the empty one.
    EXPECT_EQ(UriReference::Resolve("notes/page.html", "a.png"), "a.png");
}

TEST(UriReferenceTest, MakesFileAddressesFromPaths)
{
    // Spaces and # are encoded, while & is left as it is in the path.
    EXPECT_EQ(UriReference::FileUrlFromPath("/home/u/My Notes/C# & more/Trip.html"),
              "file:///home/u/My%20Notes/C%23%20&%20more/Trip.html");
    // ? is encoded so that it cannot start a query, and bytes outside ASCII are encoded as in
    // Resolve.
    EXPECT_EQ(UriReference::FileUrlFromPath("/tmp/caf\xC3\xA9?.html"), "file:///tmp/caf%C3%A9%3F.html");
    EXPECT_TRUE(UriReference::HasScheme("file:///x"));
    // A # before the colon, or a slash before it as in the next check, means the text has no
    // scheme.
    EXPECT_FALSE(UriReference::HasScheme("C#:/x"));
    EXPECT_FALSE(UriReference::HasScheme("/a:b"));
}
