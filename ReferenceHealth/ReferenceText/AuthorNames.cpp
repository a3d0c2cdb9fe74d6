// Author names in references: family names in comparison form, initials,
// script checks and the family-name comparison.

#include <unicode/uchar.h>

#include "QuorlatSupport/Unicode.h"
#include "ReferenceHealth/ReferenceText/Characters.h"
#include "ReferenceHealth/ReferenceText/ReferenceText.h"

namespace ReferenceHealth::ReferenceText {

using TextCharacters::blankSeparated;
using TextCharacters::Characters;

namespace {

// Puts the separator between neighbours only; an empty list gives an empty string and one part
// comes back as it is.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += separator;
        out += parts[k];
    }
    return out;
}

std::string wordsJoined(std::string_view text) { return joined(words(text), " "); }

// Van, van and VAN. all have the key "van".
std::string tokenKey(std::string_view token) { return joined(words(token), ""); }

// Counts grapheme clusters, not bytes, so a letter with a combining mark counts once.
std::size_t characterCount(std::string_view text) { return QuorlatSupport::graphemeCount(text); }

// Character-wise prefix test, so that a base letter never matches the
// same letter carrying a mark.
bool hasCharacterPrefix(std::string_view text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    // Equal sizes mean the texts are equal here, and in ASCII each byte is one character, so the
    // byte match already decides.
    if (prefix.size() == text.size() || QuorlatSupport::isASCII(text)) return true;
    // Otherwise the text's first graphemes, as many as the prefix has, must equal the prefix: for
    // "e" plus U+0301 against "e" the first grapheme is the whole accented letter, so the test
    // fails.
    return QuorlatSupport::graphemePrefix(text, characterCount(prefix)) == prefix;
}

}  // namespace

const std::set<std::string, std::less<>>& nameParticles() {
    static const std::set<std::string, std::less<>> set{"van", "von", "der",   "den", "de",  "da",  "di",  "du", "la",
                                                        "le",  "del", "della", "dos", "das", "ter", "ten", "zu", "y"};
    return set;
}

const std::set<std::string, std::less<>>& nameSuffixes() {
    static const std::set<std::string, std::less<>> set{"jr", "sr", "ii", "iii", "iv"};
    return set;
}

std::optional<std::string> surname(std::string_view name) {
    std::string s = stripMarkup(name);
    s = cleanLaTeX(s);
    s = joinSpacingAccents(s);
    s = TextCharacters::collapseWhiteSpace(std::string_view(s));

    const std::string folded = fold(s);
    // Placeholders for unnamed authors give no surname: an empty name, "others", or a folded form
    // starting with "et al".
    if (folded.empty() || folded == "others" || folded.rfind("et al", 0) == 0) return std::nullopt;

    // With a comma the family name is the part before it, so "Smith, John" yields the words of
    // "Smith".
    if (std::size_t comma = s.find(','); comma != std::string::npos) {
        std::string_view family = std::string_view(s).substr(0, comma);
        std::vector<std::string> familyWords = words(family);
        // "Jr., Smith": the suffix came first.
        if (familyWords.size() == 1 && nameSuffixes().count(familyWords.front()) > 0)
            family = std::string_view(s).substr(comma + 1);
        return wordsJoined(family);
    }

    std::vector<std::string> tokens = blankSeparated(s);
    if (tokens.size() < 2) return wordsJoined(s);
    while (tokens.size() >= 2 && nameSuffixes().count(tokenKey(tokens.back())) > 0) tokens.pop_back();
    if (tokens.size() == 1) return wordsJoined(tokens.front());

    // When both ends look like initials, as in "J. K.", the given-names-first rule below applies
    // and keeps only the last token.
    if (isInitials(tokens.back()) && !isInitials(tokens.front())) {
        // Family name first, initials last: "Smith JA".
        tokens.pop_back();
        return wordsJoined(joined(tokens, " "));
    }
    // Given names first: the last token and the particles before it.
    std::size_t from = tokens.size() - 1;
    while (from > 0 && nameParticles().count(tokenKey(tokens[from - 1])) > 0) --from;
    return wordsJoined(
        joined(std::vector<std::string>(tokens.begin() + static_cast<std::ptrdiff_t>(from), tokens.end()), " "));
}

// A token of one to three letters, at most six characters after trimming commas and semicolons;
// with a dot all letters must be upper case unless there is only one ("JA." and "j." pass, "Ja."
// fails), and without a dot it must be upper-case letters only ("JA" passes, "Ja" fails).
bool isInitials(std::string_view token) {
    const icu::UnicodeString t = TextCharacters::trimming(QuorlatSupport::toUnicode(token), u",;");
    if (t.isEmpty()) return false;
    const Characters chars(t);
    if (chars.size() > 6) return false;
    std::size_t letters = 0;
    bool allUpper = true, onlyLetters = true;
    for (std::size_t k = 0; k < chars.size(); ++k) {
        if (chars.isLetter(k)) {
            ++letters;
            allUpper = allUpper && chars.isUppercase(k);
        } else {
            onlyLetters = false;
        }
    }
    if (letters == 0 || letters > 3) return false;
    if (t.indexOf(u'.') >= 0) return allUpper || letters == 1;
    return allUpper && onlyLetters;
}

bool hasNonLatinLetters(std::string_view text) {
    if (QuorlatSupport::isASCII(text)) return false;
    const icu::UnicodeString u = QuorlatSupport::toUnicode(text);
    for (std::int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        i += U16_LENGTH(c);
        // Alphabetic code points above U+036F and outside U+1E00 to U+1EFF count as non-Latin, so
        // Latin letters, their extensions and combining marks pass, while a Greek or Cyrillic
        // letter returns true.
        if (c > 0x036F && !(c >= 0x1E00 && c <= 0x1EFF) && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    }
    return false;
}

std::optional<bool> sameSurname(std::string_view a, std::string_view b) {
    // Names of different script classes are not compared, so the answer is unknown rather than
    // false.
    if (hasNonLatinLetters(a) != hasNonLatinLetters(b)) return std::nullopt;
    std::string x, y;
    for (char c : a)
        if (c != ' ') x.push_back(c);
    for (char c : b)
        if (c != ' ') y.push_back(c);
    if (x.empty() || y.empty()) return std::nullopt;
    // Blanks are removed first, so "van dyke" and "vandyke" match here.
    if (QuorlatSupport::canonicallyEqual(x, y)) return true;

    const std::vector<std::string> ta = blankSeparated(a), tb = blankSeparated(b);
    // Both token lists are non-empty because each name kept a non-blank byte; equal last tokens
    // match, as in "de la cruz" and "cruz".
    if (ta.back() == tb.back()) return true;

    const auto& particles = nameParticles();
    const std::set<std::string, std::less<>> sa(ta.begin(), ta.end()), sb(tb.begin(), tb.end());
    bool shareAny = false, shareLongName = false;
    for (const std::string& t : sa) {
        if (sb.count(t) == 0) continue;
        shareAny = true;
        if (particles.count(t) == 0 && characterCount(t) > 2) shareLongName = true;
    }
    // Sharing counts only when a shared non-particle has three or more characters and every short
    // token of both names is a particle: "garcia lopez" and "garcia" match, while "li wei" and
    // "li" fall through.
    if (shareAny) {
        bool shortTokensAreParticles = true;
        for (const auto* set : {&sa, &sb})
            for (const std::string& t : *set)
                if (characterCount(t) < 3 && particles.count(t) == 0) shortTokensAreParticles = false;
        if (shortTokensAreParticles && shareLongName) return true;
    }
    // Last, both blank-free forms need five or more characters and one must be a character prefix
    // of the other: "schmidt" and "schmidtke" match.
    if (characterCount(x) < 5 || characterCount(y) < 5) return false;
    return hasCharacterPrefix(x, y) || hasCharacterPrefix(y, x);
}

}  // namespace ReferenceHealth::ReferenceText
