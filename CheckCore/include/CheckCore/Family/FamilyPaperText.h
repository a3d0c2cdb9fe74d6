#pragma once
// A paper-text file that a sibling edition writes for a paper it reports
// ready: the paper's identity and content fingerprint and its text in
// blocks. The blocks have the shape of the structured paper-text format
// (schema 4), so QuorlatAST reads the same bytes into paragraphs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CheckCore/Family/FamilyDate.h"
#include "CheckCore/Records/FamilyRef.h"

namespace CheckCore {

struct FamilyPaperText {
    static constexpr std::int64_t version = 1;
    static constexpr std::int64_t schemaVersion = 4;

    struct Block {
        struct Quad {
            std::int64_t page = 1;
            bool operator==(const Quad& other) const = default;
        };

        std::optional<std::string> id;
        std::string kind;
        std::string text;
        std::vector<Quad> quads;  // at least one
        std::int64_t readingOrder = 0;
        std::vector<std::string> sectionPath;
        std::optional<std::int64_t> headingLevel;
        std::optional<bool> verbatim;

        // One quad per page, in the given order.
        static Block make(std::optional<std::string> id, std::string kind, std::string text,
                          const std::vector<std::int64_t>& pages, std::int64_t readingOrder,
                          std::vector<std::string> sectionPath, std::optional<std::int64_t> headingLevel = {},
                          std::optional<bool> verbatim = {});

        bool operator==(const Block& other) const;
    };

    FamilyRef ref;
    std::optional<std::string> doi;
    std::optional<std::string> title;
    std::string contentSha1;
    std::optional<std::int64_t> pageCount;
    FamilyDate::Date updatedAt;
    std::optional<std::string> link;
    std::vector<Block> blocks;

    // The date is taken down to the whole second.
    FamilyPaperText(FamilyRef ref, std::optional<std::string> doi, std::optional<std::string> title,
                    std::string contentSha1, std::optional<std::int64_t> pageCount, FamilyDate::Date updatedAt,
                    std::optional<std::string> link, std::vector<Block> blocks);

    bool operator==(const FamilyPaperText& other) const;
    std::string encoded() const;
    static FamilyPaperText decoded(std::string_view bytes);
};

}  // namespace CheckCore
