#include "QuorlatCheck/Language/InlineMarkdown.h"

#include <gtest/gtest.h>

using namespace QuorlatCheck;

TEST(InlineMarkdown, MarkupBecomesRichTextAndTheRestStaysAsWritten) {
    struct Case {
        const char* markdown;
        const char* richText;
    };
    const Case cases[] = {
        {"Read the **guide** first.\nThen check.", "Read the <b>guide</b> first.<br/>Then check."},
        {"*one* and _two_", "<i>one</i> and <i>two</i>"},
        {"***both***", "<b><i>both</i></b>"},
        {"*a **b** c*", "<i>a <b>b</b> c</i>"},
        {"`a < b` and `` x`y ``", "<code>a &lt; b</code> and <code>x`y</code>"},
        {"See [the FAQ](https://quorlat.com/check/faq/?a=1&b=2).",
         "See <a href=\"https://quorlat.com/check/faq/?a=1&amp;b=2\">the FAQ</a>."},
        {"Mail <mailto:help@quorlat.com>", "Mail <a href=\"mailto:help@quorlat.com\">mailto:help@quorlat.com</a>"},
        {"<b>not html</b> & \"quotes\"", "&lt;b&gt;not html&lt;/b&gt; &amp; &quot;quotes&quot;"},
        {"\\*not emphasis\\* and 2 * 3 * 4", "*not emphasis* and 2 * 3 * 4"},
        {"**unclosed and snake_case_name", "**unclosed and snake_case_name"},
        {"two  spaces\n  indented", "two &nbsp;spaces<br/>&nbsp;&nbsp;indented"},
        {"[not a link] (x)", "[not a link] (x)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        EXPECT_EQ(inlineMarkdownRichText(c.markdown), std::optional<std::string>(c.richText));
    }
}

TEST(InlineMarkdown, AnUnsafeLinkOrBrokenTextDoesNotParse) {
    EXPECT_EQ(inlineMarkdownRichText("[click](javascript:alert(1))"), std::nullopt);
    EXPECT_EQ(inlineMarkdownRichText("<file:///etc/passwd>"), std::nullopt);
    EXPECT_EQ(inlineMarkdownRichText("bad \xC3 byte"), std::nullopt);
    EXPECT_EQ(plainRichText("**as written** <i>\n"), "**as written** &lt;i&gt;<br/>");
}
