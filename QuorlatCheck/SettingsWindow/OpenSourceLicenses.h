#pragma once
// What the licences page lists: the application's own licence and every
// component this build ships or downloads, each with the full text of its
// licence compiled into the application (":/licenses/<resource>"), and the
// attribution lines of the sample manuscript's papers.

#include <string>
#include <string_view>
#include <vector>

namespace QuorlatCheck::OpenSourceLicenses {

struct Component {
    std::string name;
    std::string license;  // a short summary, shown under the name
    std::string url;      // the project's page (carried, not shown)
    std::string resource;
    bool operator==(const Component&) const = default;
};

// The components in the order the page lists them.
const std::vector<Component>& components();
const std::vector<std::string>& sampleCitations();

// The licence text of a resource ("llama-cpp-LICENSE.txt"); empty when the
// resource is missing or not valid UTF-8.
std::string licenseText(std::string_view resource);
// The same for bytes read elsewhere: the bytes when valid UTF-8, else empty.
std::string validLicenseText(std::string bytes);

}  // namespace QuorlatCheck::OpenSourceLicenses
