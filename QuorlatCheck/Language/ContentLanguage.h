#pragma once
// The writing direction and the language of a text from a manuscript or a
// paper (a cited sentence, a passage, a reference title), which need not be
// those of the interface: a Hebrew sentence is laid out right to left
// inside an English window, an English passage left to right inside an
// Arabic one. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace QuorlatCheck {

enum class TextDirection { leftToRight, rightToLeft };

class ContentLanguage {
public:
    ContentLanguage() = delete;

    // The direction of the text's first letter (a scalar with the Unicode
    // alphabetic property; digits, punctuation and spaces are passed over):
    // right to left in the Hebrew, Arabic, Syriac, Thaana, NKo and related
    // blocks and the historic right-to-left planes, else left to right.
    // Nothing when the text has no letter.
    static std::optional<TextDirection> direction(std::string_view text);
    // The language of the text ("fa", "he", "zh-Hans"), through the shared
    // cache of answers.
    static std::optional<std::string> language(std::string_view text);
    // The language guessed from the text's first 400 characters: nothing
    // without a letter, and nothing unless the guess covers at least half
    // of the text with confidence. No cache.
    static std::optional<std::string> guess(std::string_view text);
    // Whether any scalar has the Unicode alphabetic property.
    static bool hasLetter(std::string_view text);

    static constexpr std::size_t maxGuessCharacters = 400;
    static constexpr std::size_t cacheLimit = 2000;

    // Answers by text, absent ones included, the least recently used
    // evicted past the limit. Each text is guessed once while it is kept.
    class Cache {
    public:
        using Guess = std::function<std::optional<std::string>(std::string_view)>;
        explicit Cache(std::size_t limit = cacheLimit, Guess guess = &ContentLanguage::guess);

        std::optional<std::string> language(std::string_view text);
        std::size_t size() const;

    private:
        struct Entry {
            std::string text;
            std::optional<std::string> language;
        };
        const std::size_t limit_;
        const Guess guess_;
        mutable std::mutex lock_;  // guards order_ and index_
        std::list<Entry> order_;   // the most recently used first
        std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    };
    static Cache& sharedCache();
};

}  // namespace QuorlatCheck
