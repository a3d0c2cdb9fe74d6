#pragma once
// The interface language in force: the language, its table of texts and the
// locale that numbers, dates and sizes are formatted in. One state per
// process, read from any thread (each reader copies out one field under a
// short lock) and replaced as a whole when the user picks another language.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "QuorlatCheck/Language/AppLanguage.h"

namespace QuorlatCheck {

// One language's interface texts by key ("open.error.unreadable").
using TextTable = std::map<std::string, std::string, std::less<>>;

class UILanguage {
public:
    UILanguage() = delete;

    // What the desktop says of the user's languages.
    struct Platform {
        // The locale of the user's formats ("de_CH", "C").
        std::string currentLocale;
        // The user's preferred interface languages, most preferred first.
        std::vector<std::string> preferredLanguages;
    };

    struct State {
        AppLanguage language = AppLanguage::Case::en;
        std::shared_ptr<const TextTable> table;  // never null
        // The BCP 47 tag of the formatting locale ("de", "de-CH").
        std::string locale = "en";

        // The state of `language`. Its locale is, of these, the first that
        // applies: the platform's current locale when preferred and it is
        // of this same language (it keeps the user's region); the first
        // preferred language that matches this language; the language's code.
        static State make(AppLanguage language, bool preferringCurrentLocale, const Platform& platform);
    };

    // Copies of the shared state's fields, each under the lock.
    static AppLanguage language();
    static std::shared_ptr<const TextTable> table();
    static std::string locale();
    // Replaces the shared state (English until start-up sets it).
    static void replace(State state);

    // The text table of a language, read once from the texts compiled into
    // the application; English stands in for a language without one.
    static std::shared_ptr<const TextTable> tableFor(AppLanguage language);
    // The compiled-in table file of `code` ("de.json"); empty when none.
    static std::string_view tableFile(std::string_view code);
};

}  // namespace QuorlatCheck
