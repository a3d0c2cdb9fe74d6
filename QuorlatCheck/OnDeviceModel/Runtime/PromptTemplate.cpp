/*
 * Builds the prompt segments that keep the caller's texts apart from chat markup. filled() renders
 * the model's chat template through llama.cpp with the two slot markers as the message contents,
 * segments() cuts such a rendered text at those markers, and prompt() tries the model's rendered
 * text first and the ChatML text second. thinks() reads the thinking flag from the raw template,
 * and that flag decides whether the final template segment gets the empty thinking block. The
 * resulting list alternates template and caller text, so only the template pieces are ever parsed
 * for control tokens.
 */
#include "QuorlatCheck/OnDeviceModel/Runtime/PromptTemplate.h"

#include <cstring>
#include <memory>

#include <llama.h>

namespace QuorlatCheck::PromptTemplate {

// Built once on first call. Each marker sits exactly once where its message content goes, with
// system first, so segments() always accepts this text whatever the caller's texts are.
const std::string& chatML() {
    static const std::string text = "<|im_start|>system\n" + std::string(systemSlot) +
                                    "<|im_end|>\n<|im_start|>user\n" + std::string(userSlot) +
                                    "<|im_end|>\n<|im_start|>assistant\n";
    return text;
}

std::optional<std::vector<Segment>> segments(std::string_view filled, std::string_view system, std::string_view user,
                                             bool thinking) {
    constexpr auto npos = std::string_view::npos;
    const std::size_t systemAt = filled.find(systemSlot);
    if (systemAt == npos) return std::nullopt;
    const std::size_t systemEnd = systemAt + systemSlot.size();
    // The user marker is searched only after the system marker ends. A text where the user marker
    // appears only before the system marker therefore gives none here.
    const std::size_t userAt = filled.find(userSlot, systemEnd);
    if (userAt == npos) return std::nullopt;
    const std::size_t userEnd = userAt + userSlot.size();
    // Each marker must occur exactly once, and no user marker may precede the system marker.
    // Otherwise a slot would be ambiguous and caller text could land inside template text.
    if (filled.find(systemSlot, systemEnd) != npos) return std::nullopt;
    if (filled.find(userSlot, userEnd) != npos) return std::nullopt;
    if (filled.substr(0, systemAt).find(userSlot) != npos) return std::nullopt;

    // Example: "A" + system marker + "B" + user marker + "C" gives A, system, B, user, and C plus
    // the thinking block when asked. The thinking block joins this template segment so its tags
    // are read as control tokens.
    std::string last(filled.substr(userEnd));
    if (thinking) last += thinkingBlock;
    return std::vector<Segment>{
        {std::string(filled.substr(0, systemAt)), true},
        {std::string(system), false},
        {std::string(filled.substr(systemEnd, userAt - systemEnd)), true},
        {std::string(user), false},
        {std::move(last), true},
    };
}

std::optional<std::string> filled(const std::string& chatTemplate) {
    if (chatTemplate.empty()) return std::nullopt;
    // The C API takes mutable-looking C strings; hand it copies it owns for
    // the call only.
    const auto duplicate = [](std::string_view text) {
        std::unique_ptr<char[]> copy(new char[text.size() + 1]);
        std::memcpy(copy.get(), text.data(), text.size());
        copy[text.size()] = '\0';
        return copy;
    };
    const auto systemRole = duplicate("system"), systemContent = duplicate(systemSlot);
    const auto userRole = duplicate("user"), userContent = duplicate(userSlot);
    const llama_chat_message messages[2] = {{systemRole.get(), systemContent.get()},
                                            {userRole.get(), userContent.get()}};
    // llama_chat_apply_template returns the length the full output needs, which may exceed the
    // buffer. A result of filledLimit or more means the text was cut, and zero or below means the
    // template was not recognised; both give none.
    std::vector<char> buffer(filledLimit, '\0');
    const std::int32_t length =
        llama_chat_apply_template(chatTemplate.c_str(), messages, 2, true, buffer.data(), filledLimit);
    if (length <= 0 || length >= filledLimit) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// A plain substring test on the raw template, so an empty template never asks for thinking.
bool thinks(std::string_view chatTemplate) { return chatTemplate.find("enable_thinking") != std::string_view::npos; }

std::vector<Segment> prompt(const std::optional<std::string>& filledTemplate, std::string_view chatTemplate,
                            std::string_view system, std::string_view user) {
    const bool thinking = thinks(chatTemplate);
    if (filledTemplate) {
        if (auto own = segments(*filledTemplate, system, user, thinking)) return std::move(*own);
    }
    // Reached when there is no rendered model template or it fails the marker checks; the ChatML
    // text always passes them.
    if (auto fallback = segments(chatML(), system, user, thinking)) return std::move(*fallback);
    return {};
}

}  // namespace QuorlatCheck::PromptTemplate
