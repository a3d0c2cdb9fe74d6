#include <gtest/gtest.h>

#include "CheckCore/Records/DOI.h"

using CheckCore::DOI;

TEST(DOI, Normalize) {
    struct Case {
        std::string text;
        std::optional<std::string> doi;
    } cases[] = {
        {"  doi:10.1000/ABC.  ", "10.1000/abc"},
        {"DOI: 10.1000/xyz", "10.1000/xyz"},  // the space left after the prefix is trimmed
        {"https://doi.org/10.1038/NPHYS1170", "10.1038/nphys1170"},
        {"https://doi.org/doi:10.1000/x", "10.1000/x"},  // resolver address then "doi:": both go
        {"http://doi.org/10.1000/x", "10.1000/x"},
        {"https://dx.doi.org/10.1000/x", "10.1000/x"},
        {"http://dx.doi.org/10.1000/x", "10.1000/x"},
        {"doi.org/10.1000/x", "10.1000/x"},
        {"HTTPS://DOI.ORG/10.1000/X", "10.1000/x"},  // prefixes match whatever their case
        {"doi:DOI:10.1000/x", "10.1000/x"},          // "doi:" and "DOI:" are two prefixes, each tried once
        {"doi:doi:10.1000/x", "10.1000/x"},          // ... and both match either case
        {"https://doi.org/https://doi.org/10.1000/x", std::nullopt},  // a second resolver address is kept
        {"doi.org/doi:10.1000/x", std::nullopt},                      // "doi:" is tried before the bare host
        {"(10.1000/x)", std::nullopt},                                // an opening bracket is not trimmed
        {"10.1000/x)]}>;,. ", "10.1000/x"},
        {"10.1000", std::nullopt},
        {"11.1000/x", std::nullopt},
        {"10.1000/x y", "10.1000/x y"},  // inner white space stays
        {"\n\t10.1000/x\r\n", "10.1000/x"},
        {"\xC2\xA0"
         "10.1000/x\xE2\x80\x83",
         "10.1000/x"},  // no-break space and em space are white space
        {"10.1000/\xC3\x84"
         "BC",
         "10.1000/\xC3\xA4"
         "bc"},                                     // Unicode lower-casing: Ä becomes ä
        {"10.1000/\xC4\xB0", "10.1000/i\xCC\x87"},  // full mapping: İ becomes i + combining dot
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"doi:", std::nullopt},
        // A registrant of at least four digits (subdivisions allowed) and a
        // suffix that is not empty.
        {"10.123456789/x", "10.123456789/x"},
        {"10.1000.10/x", "10.1000.10/x"},
        {"10.123/x", std::nullopt},
        {"10.1/x", std::nullopt},
        {"10./x", std::nullopt},
        {"10./", std::nullopt},
        {"10.1000/", std::nullopt},
        {"10.1000/.;)", std::nullopt},  // only trimmed characters after the slash
        {"10.1000a/x", std::nullopt},
        {"10.1000./x", std::nullopt},
        // Control characters never belong to a DOI.
        {std::string("10.1000/a\0b", 11), std::nullopt},
        {"10.1000/a\x01"
         "b",
         std::nullopt},
        {"10.1000/a\x1B[0m", std::nullopt},
        {"10.1000/a\x7F", std::nullopt},
        {"10.1000/a\xC2\x9B"
         "b",
         std::nullopt},  // U+009B, a C1 control
    };
    for (const auto& c : cases) EXPECT_EQ(DOI::normalize(c.text), c.doi) << "[" << c.text << "]";
}

TEST(DOI, Find) {
    using List = std::vector<std::string>;
    struct Case {
        std::string text;
        List found;
    } cases[] = {
        {"see 10.1000/abc, and 10.1000/abc.", {"10.1000/abc", "10.1000/abc"}},  // duplicates kept
        {"10.123/x", {}},                                                       // three-digit registrant
        {"10.1234567890/x", {}},                                                // ten digits
        {"10.123456789/x", {"10.123456789/x"}},                                 // nine digits
        {"<a href=\"https://doi.org/10.1000/X\">10.1000/Y</a>", {"10.1000/x", "10.1000/y"}},
        {"10.1000/abc<b>", {"10.1000/abc"}},
        {"\"10.1000/abc\"", {"10.1000/abc"}},
        {"(see 10.1000/x).", {"10.1000/x"}},
        {"first 10.1000/a then\n10.2000/B", {"10.1000/a", "10.2000/b"}},
        {"https://doi.org/10.1038/NPHYS1170.", {"10.1038/nphys1170"}},
        {"10.1000/ next", {}},                                               // nothing after the slash
        {std::string("see 10.1000/a\0b and 10.1000/c", 29), {"10.1000/c"}},  // NUL inside: not a DOI
        {"10.1000/a\x01"
         "b 10.1000/a\x1B[1m",
         {}},
        {"10.1000/a\tb", {"10.1000/a"}},  // white space ends a DOI
        {"", {}},
        {"no identifiers here", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(DOI::find(c.text), c.found) << "[" << c.text << "]";
}
