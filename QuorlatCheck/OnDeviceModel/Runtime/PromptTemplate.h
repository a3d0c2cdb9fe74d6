#pragma once
// The prompt in the model's own chat format, cut so that the caller's texts
// can never be read as chat markers. The model's chat template is filled
// with two fixed slot markers instead of the real texts; the filled text is
// then cut at the markers into five segments: template text (its markers
// become control tokens) and the caller's system and user texts (always
// plain text). Without a usable template a ChatML template with the same
// markers serves. Models whose template knows a thinking switch get an
// empty thinking block after the assistant's opening.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QuorlatCheck::PromptTemplate {

struct Segment {
    std::string text;
    // True for template text (chat markers are parsed as control tokens),
    // false for the caller's system or user text.
    bool isTemplate = false;

    bool operator==(const Segment&) const = default;
};

inline constexpr std::string_view systemSlot = "QUORLAT-SYSTEM-SLOT";
inline constexpr std::string_view userSlot = "QUORLAT-USER-SLOT";
inline constexpr std::string_view thinkingBlock = "<think>\n\n</think>\n\n";
// The filled template must be shorter than this many bytes.
inline constexpr int filledLimit = 4096;

// The ChatML template with the two slot markers.
const std::string& chatML();

// The five segments of a filled template: template text, system text,
// template text, user text, template text (followed by the thinking block
// when `thinking`). None when the system marker or the user marker is
// missing, occurs twice, or the user marker comes first.
std::optional<std::vector<Segment>> segments(std::string_view filled, std::string_view system, std::string_view user,
                                             bool thinking);

// A chat template text filled with the system and user slot markers and the
// assistant's opening, as llama.cpp's template matcher renders it. None for
// an empty template, one the matcher does not know, or a filled text of
// filledLimit bytes or more.
std::optional<std::string> filled(const std::string& chatTemplate);

// True when the model's own chat template (empty when it has none) asks for
// the thinking block.
bool thinks(std::string_view chatTemplate);

// The prompt's segments: the filled model template split first, else the
// ChatML template split with the same texts and thinking flag, else none
// (an empty list).
std::vector<Segment> prompt(const std::optional<std::string>& filledTemplate, std::string_view chatTemplate,
                            std::string_view system, std::string_view user);

}  // namespace QuorlatCheck::PromptTemplate
