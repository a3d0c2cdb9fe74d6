#pragma once
// The comparison form of reference texts. References arrive as BibTeX with
// LaTeX, as service metadata with HTML/XML markup, and as PDF text whose
// accents were split from their letters; these functions bring all of them
// to one folded form and read DOIs, years, family names and journal names
// out of them.
//
// Every function is pure and may run on any thread. The constant tables and
// compiled patterns are built once, on first use, under thread-safe static
// initialisation, and are read-only afterwards.
//
// A "character" here is an extended grapheme cluster; letters, numbers and
// white space are the Unicode properties of those names, taken from the
// cluster's first code point.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "QuorlatSupport/Regex.h"

namespace ReferenceHealth::ReferenceText {

// ---------------------------------------------------------------------------
// Markup, LaTeX, spacing accents, folding, words, retraction labels.

// The 32 named character references decodeEntities knows (case-sensitive).
const std::map<std::string, std::string, std::less<>>& namedEntities();
// The 15 LaTeX accent commands: the character after the backslash and the
// combining mark it puts on its letter.
const std::map<char32_t, char32_t>& latexAccents();
// The 24 letter commands that produce a character; other letter commands
// produce nothing.
const std::map<std::string, std::string, std::less<>>& latexLetters();
// The 12 spacing accents PDF extraction leaves before a letter, with the
// combining mark each stands for.
const std::map<char32_t, char32_t>& spacingAccents();
// Characters that case and diacritic folding leave alone but that must still
// compare equal to plain forms.
const std::map<char32_t, std::string>& foldMap();
// A leading retraction or withdrawal label ("RETRACTED:", "[Withdrawn] -").
const QuorlatSupport::Regex& retractedPrefix();

// Numeric and named character references decoded; unresolvable ones keep
// their "&".
std::string decodeEntities(std::string_view text);
// Character references decoded (up to three passes), tags removed, white
// space collapsed. Returned unchanged when it holds neither "&" nor "<".
std::string stripMarkup(std::string_view text);
// LaTeX syntax removed (accents applied, letter commands replaced, dashes),
// canonically composed, white space collapsed.
std::string cleanLaTeX(std::string_view text);
// Spacing accents moved onto their letters, canonically composed. Returned
// unchanged when it holds no spacing accent.
std::string joinSpacingAccents(std::string_view text);
// The comparison form: LaTeX and markup removed, accents joined, NFKC, case,
// diacritics and width folded, special letters and dashes mapped.
std::string fold(std::string_view text);
// The words of the comparison form, in order.
std::vector<std::string> words(std::string_view text);
// The words of a title, markup and retraction label removed, joined by
// single blanks: the form in which titles are compared.
std::string titleKey(std::string_view text);
// (text after the label, true) when the text begins with a retraction label;
// (text, false) otherwise.
std::pair<std::string, bool> dropRetractedPrefix(std::string_view text);
// True when the title is present and, markup stripped, begins with a
// retraction label.
bool titleSaysRetracted(const std::optional<std::string_view>& title);

// ---------------------------------------------------------------------------
// DOIs and years.

// The DOI resolver's host and its legacy alias (the resolver with one more
// leading label).
inline constexpr std::string_view doiResolverHost = "doi.org";
inline constexpr std::string_view doiLegacyResolverHost = "dx.doi.org";

// The eight prefixes normalizeDOI strips, in the order it tries them.
const std::vector<std::string>& doiPrefixes();
// "10." + registrant + "/" + a run without white space, quotes or angles.
const QuorlatSupport::Regex& bareDOIPattern();
// A resolver link or "doi:" marker, blanks tolerated around punctuation,
// followed by the captured start of a DOI.
const QuorlatSupport::Regex& markedDOIPattern();
// A year from 1500 to 2099 standing alone (not in a range or a number).
const QuorlatSupport::Regex& yearPattern();

// The canonical lower-case DOI, or nothing when the text is not a DOI.
// A DOI holding white space or control characters (also when
// percent-encoded) is not a DOI.
std::optional<std::string> normalizeDOI(std::string_view text);
// Every DOI in a reference text, normalised, without duplicates: DOIs after
// a marker first (repaired across line breaks), then bare ones.
std::vector<std::string> findDOIs(std::string_view text);
// Year candidates, in order, without duplicates; numbers inside DOIs, web
// addresses and arXiv identifiers do not count.
std::vector<int> years(std::string_view text);
// The same, given the DOIs findDOIs(text) returns.
std::vector<int> years(std::string_view text, const std::vector<std::string>& dois);
// Trailing punctuation removed; a closing parenthesis only when unbalanced.
std::string trimmingDOIEnd(std::string_view text);
// The DOI at the start of `tail`, with pieces that PDF extraction split off
// at line ends joined back, normalised.
std::optional<std::string> repairedDOI(std::string_view tail);

// ---------------------------------------------------------------------------
// Author names.

// "van", "de", "la", ...: particles that belong to a family name.
const std::set<std::string, std::less<>>& nameParticles();
// "jr", "sr", "ii", "iii", "iv".
const std::set<std::string, std::less<>>& nameSuffixes();

// The family name of one author in comparison form (folded words joined by
// single blanks); nothing for an empty name, "others" and "et al.". The
// result may be empty.
std::optional<std::string> surname(std::string_view name);
// True when a name token reads as initials: "J.", "J.-P.", "JA".
bool isInitials(std::string_view token);
// True when the text holds an alphabetic scalar outside the Latin blocks.
bool hasNonLatinLetters(std::string_view text);
// Whether two surname forms name the same family; nothing when they cannot
// be compared (different scripts, empty).
std::optional<bool> sameSurname(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------
// Journal names.

// Words dropped from journal names ("the", "of", "and", ...).
const std::set<std::string, std::less<>>& journalStopWords();
// The words of a journal name, "&" read as "and", stop words dropped.
std::vector<std::string> journalWords(std::string_view name);
// True when every word of `shortWords` abbreviates (or, as an initialism,
// stands for) words of `fullWords` in order, and few enough words of
// `fullWords` are left unaccounted for.
bool abbreviates(const std::vector<std::string>& shortWords, const std::vector<std::string>& fullWords);
// True when two journal names name the same journal, allowing abbreviations
// and initialisms; true when either has no words.
bool sameJournal(std::string_view a, std::string_view b);

}  // namespace ReferenceHealth::ReferenceText
