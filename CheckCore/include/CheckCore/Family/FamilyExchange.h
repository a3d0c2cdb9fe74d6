#pragma once
// What this application and its sibling applications agree on for the
// exchange of paper texts, apart from the file formats: the editions that
// answer text requests, folder and file names below the check folder,
// request identifiers, limits, the wake, reply and passage URLs, the JSON
// coding of the exchange files and the careful reading of files that other
// programs put into the shared folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CheckCore {

struct FamilyExchange {
    FamilyExchange() = delete;

    struct Edition {
        std::string name;    // names the edition's answer folder; the edition part of its refs
        std::string scheme;  // the URL scheme that opens its application

        bool operator==(const Edition& other) const = default;
    };

    static const Edition& ferrowin();  // the application for Zotero libraries
    static const Edition& halvick();   // the application for Mendeley libraries
    static const Edition& lumsey();    // the PDF reader
    // The editions that answer text requests, in this order: ferrowin,
    // halvick, lumsey.
    static const std::vector<Edition>& editions();
    // The row whose name equals the text exactly.
    static std::optional<Edition> edition(std::string_view name);

    static constexpr std::string_view checkScheme = "quorlat-check";
    static constexpr std::string_view checkFolder = "check";
    static constexpr std::string_view trailsFolder = "trails";
    static constexpr std::string_view requestsFolder = "text/requests";
    static constexpr std::chrono::seconds staleAfter{604800};
    static constexpr std::uintmax_t maxTextBytes = 8u * 1024 * 1024;
    static constexpr std::size_t maxPapers = 500;
    // Request and answer files are small; a larger one is not read.
    static constexpr std::uintmax_t maxExchangeFileBytes = 64u * 1024 * 1024;

    // 1 to 64 bytes, each an ASCII letter, an ASCII digit or "-".
    static bool isRequestID(std::string_view text) noexcept;
    // Exactly 40 bytes of "0"-"9" and "a"-"f".
    static bool isSHA1(std::string_view text) noexcept;

    // Paths relative to the check folder; they join and check nothing.
    static std::string requestPath(std::string_view id);
    static std::string textFolder(std::string_view edition);
    static std::string answerPath(std::string_view edition, std::string_view request);

    // "<scheme>://check-text?request=<id>", or nothing for an invalid id.
    static std::optional<std::string> checkTextURL(const Edition& edition, std::string_view request);

    // A sibling's reply "quorlat-check://text-ready?request=ID&edition=NAME"
    // (scheme and host in any letter case): the request id and, when given
    // and not empty, the edition name. Nothing when the URL is no reply.
    struct TextReady {
        std::string request;
        std::optional<std::string> edition;
        bool operator==(const TextReady& other) const = default;
    };
    static std::optional<TextReady> textReady(std::string_view url);

    // The link of a received text opened at a passage: its "page" query item
    // set to the page (at least 1), every "block" item removed and
    // "block=<id>" appended when a non-empty block id is given. Nothing when
    // the link has no scheme, or its scheme is neither one of the editions'
    // schemes nor https (links come from other programs).
    static std::optional<std::string> passageLink(std::string_view link, std::int64_t page,
                                                  const std::optional<std::string>& block);

    // Reading a file that another program put below `folder`, named by the
    // relative path `relative`. Only a regular file is read (a FIFO or a
    // device is refused without blocking), and only when the file opened,
    // with its links resolved, lies inside the folder.
    struct Read {
        enum class Outcome { ok, missing, outside, tooLarge };
        Outcome outcome = Outcome::missing;
        std::string bytes;
    };
    static Read readInside(const std::filesystem::path& folder, const std::filesystem::path& relative,
                           std::uintmax_t maxBytes);
};

}  // namespace CheckCore
