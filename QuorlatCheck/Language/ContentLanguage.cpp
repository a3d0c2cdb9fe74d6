#include "QuorlatCheck/Language/ContentLanguage.h"

#include <algorithm>
#include <climits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "QuorlatCheck/Language/LanguageIdentification.h"
#include "QuorlatSupport/Unicode.h"

namespace QuorlatCheck {

namespace {

bool isRightToLeftLetter(UChar32 c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// The first scalar with the alphabetic property; malformed bytes are passed over.
std::optional<UChar32> firstLetter(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return c;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TextDirection> ContentLanguage::direction(std::string_view text) {
    const std::optional<UChar32> letter = firstLetter(text);
    if (!letter) return std::nullopt;
    return isRightToLeftLetter(*letter) ? TextDirection::rightToLeft : TextDirection::leftToRight;
}

bool ContentLanguage::hasLetter(std::string_view text) { return firstLetter(text).has_value(); }

std::optional<std::string> ContentLanguage::guess(std::string_view text) {
    const std::string head = QuorlatSupport::graphemePrefix(QuorlatSupport::sanitizeUTF8(text), maxGuessCharacters);
    const std::string_view trimmed = trimmingWhiteSpace(head);
    if (!hasLetter(trimmed)) return std::nullopt;
    const LanguageIdentification identified = LanguageIdentification::identifyWithScript(trimmed);
    // CLD2's share of the text stands for the probability; an unreliable
    // answer counts as below one half.
    if (!identified.code || !identified.reliable || identified.percent < 50) return std::nullopt;
    return identified.code;
}

std::optional<std::string> ContentLanguage::language(std::string_view text) { return sharedCache().language(text); }

ContentLanguage::Cache& ContentLanguage::sharedCache() {
    static Cache cache;
    return cache;
}

ContentLanguage::Cache::Cache(std::size_t limit, Guess guess)
    : limit_(std::max<std::size_t>(limit, 1)), guess_(std::move(guess)) {}

std::optional<std::string> ContentLanguage::Cache::language(std::string_view text) {
    {
        std::lock_guard hold(lock_);
        if (auto found = index_.find(text); found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
            return found->second->language;
        }
    }
    // Guessed outside the lock; two threads asking for the same new text at
    // once may both guess it, with the same answer.
    std::optional<std::string> answer = guess_(text);
    std::lock_guard hold(lock_);
    if (index_.find(text) == index_.end()) {
        order_.push_front(Entry{std::string(text), answer});
        index_.emplace(order_.front().text, order_.begin());
        while (order_.size() > limit_) {
            index_.erase(order_.back().text);
            order_.pop_back();
        }
    }
    return answer;
}

std::size_t ContentLanguage::Cache::size() const {
    std::lock_guard hold(lock_);
    return order_.size();
}

}  // namespace QuorlatCheck
