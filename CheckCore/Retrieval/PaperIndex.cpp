/*
 * Builds the searchable index of one paper. Body paragraphs are joined across breaks and cut into
 * passages of bounded word count. For each passage the index keeps its folded terms, term counts,
 * number mentions and an embedding identifier. joinedParagraphs merges a body paragraph into the
 * previous one when the previous does not end a sentence and the next starts in lowercase.
 * passagesOf splits long text at sentence boundaries and may carry a short last sentence into the
 * next passage. The constructor fills a shared Data block once, deriving postings and document
 * frequencies from the per-passage counts, and embeddingRequests reads it back.
 */
#include "CheckCore/Retrieval/PaperIndex.h"

#include <unicode/uchar.h>

#include "CheckCore/Readers/MarkedText.h"
#include "CheckCore/Text/SHA256Digest.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Characters.h"

namespace CheckCore {

namespace {

// The last few characters of a text, enough to look at its last two
// characters without splitting the whole text (a terminator or hyphen is
// one scalar, and no character absorbs a following "." or "-").
Characters tail(std::string_view text) {
    std::size_t from = text.size();
    // Walks back at most 16 scalar starts, so the cost stays fixed however long the paragraph is;
    // a shorter text is taken whole.
    for (int k = 0; k < 16 && from > 0; ++k) from = QuorlatSupport::UTF8::previousStart(text, from);
    return Characters(text.substr(from));
}

char32_t firstScalar(std::string_view text) {
    // Only the first 64 bytes are split into characters. An empty text yields 0.
    Characters c(text.substr(0, std::min<std::size_t>(text.size(), 64)));
    return c.empty() ? 0 : c.first(0);
}

std::string trimSpacesAndTabs(const Characters& chars, std::size_t from, std::size_t to) {
    // Trimming works on scalars: a character whose first scalar is a space
    // and that carries marks would keep its marks, so trim whole characters
    // only when they are a single space scalar.
    while (from < to && chars[from].size() == 1 && QuorlatSupport::isSpaceOrTab(chars.first(from))) ++from;
    while (to > from && chars[to - 1].size() == 1 && QuorlatSupport::isSpaceOrTab(chars.first(to - 1))) --to;
    return chars.utf8(from, to);
}

}  // namespace

// Counts runs of non-space bytes. Only the ASCII space separates words, so tabs and newlines do
// not split a word. Example: " a  bc " gives 2.
std::int64_t PaperIndex::wordCount(std::string_view text) noexcept {
    std::int64_t words = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

std::vector<Paragraph> PaperIndex::joinedParagraphs(const std::vector<Paragraph>& paragraphs) {
    std::vector<Paragraph> out;
    out.reserve(paragraphs.size());
    for (const Paragraph& p : paragraphs) {
        if (!out.empty()) {
            Paragraph& last = out.back();
            // Only body paragraphs join, both non-empty, and the new paragraph's page may be at
            // most one more than the previous one's.
            bool join = last.kind == Paragraph::Kind::body && p.kind == Paragraph::Kind::body &&
                        p.page - last.page <= 1 && !last.text.empty() && !p.text.empty();
            Characters lastChars;
            if (join) {
                lastChars = tail(last.text);
                // A text ending in . ! ? : ; or the ideographic full stop U+3002 ends its
                // paragraph, so nothing is joined to it.
                char32_t end = lastChars.single(lastChars.size() - 1);
                if (end == U'.' || end == U'!' || end == U'?' || end == U':' || end == U';' || end == 0x3002)
                    join = false;
            }
            if (join) join = u_isULowercase(static_cast<UChar32>(firstScalar(p.text)));
            if (join) {
                std::size_t n = lastChars.size();
                // A trailing hyphen after a letter is taken as a word broken at a line end:
                // "experi-" + "ments" gives "experiments". Otherwise a space joins them: "the" +
                // "results" gives "the results".
                if (lastChars.is(n - 1, U'-') && n >= 2 && lastChars.isLetter(n - 2)) {
                    last.text.pop_back();  // the hyphen is one byte
                    last.text += p.text;
                } else {
                    last.text += ' ';
                    last.text += p.text;
                }
                // The merged paragraph keeps last's kind and page, so text that runs across a page
                // break is indexed under its first page.
                continue;
            }
        }
        out.push_back(p);
    }
    return out;
}

std::vector<std::string> PaperIndex::passagesOf(std::string_view text) {
    // A text within passageWords is kept whole, untrimmed and unsplit.
    if (wordCount(text) <= passageWords) return {std::string(text)};
    Characters chars(text);
    std::vector<std::string> sentences;
    for (const auto& r : MarkedText::sentenceRanges(chars))
        sentences.push_back(trimSpacesAndTabs(chars, r.start, r.end));

    std::vector<std::string> out;
    std::string current;
    for (const std::string& s : sentences) {
        // Adding s would pass passageWords, so current is closed. A single sentence longer than
        // the limit still becomes a passage of its own, because the test only applies once current
        // is nonempty.
        if (!current.empty() && wordCount(current) + wordCount(s) > passageWords) {
            out.push_back(current);
            // current is split again to find its last sentence, because the boundaries of the
            // joined string are not kept.
            Characters again(current);
            auto ranges = MarkedText::sentenceRanges(again);
            std::string lastSentence =
                ranges.empty() ? std::string() : again.utf8(ranges.back().start, ranges.back().end);
            // A last sentence shorter than carryWords is repeated at the start of the next passage
            // as overlap; a longer one is not carried.
            if (wordCount(lastSentence) < carryWords) {
                std::string carried =
                    ranges.empty() ? std::string() : trimSpacesAndTabs(again, ranges.back().start, ranges.back().end);
                current = carried + " " + s;
            } else {
                current = s;
            }
        } else if (!current.empty()) {
            current += ' ';
            current += s;
        } else {
            current = s;
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

PaperIndex::PaperIndex(std::string key, const PaperText& text, const std::vector<Paragraph>& highlights) {
    auto d = std::make_shared<Data>();
    d->key = std::move(key);

    std::vector<Paragraph> paragraphs = joinedParagraphs(Paragraph::searchable(text.paragraphs));
    // Highlights are appended after joining, so they never merge with body text. Each passage
    // copies its paragraph with only the text replaced.
    paragraphs.insert(paragraphs.end(), highlights.begin(), highlights.end());
    for (const Paragraph& p : paragraphs) {
        for (std::string& passageText : passagesOf(p.text)) {
            Paragraph passage = p;
            passage.text = std::move(passageText);
            d->passages.push_back(std::move(passage));
        }
    }

    const std::size_t n = d->passages.size();
    d->terms.reserve(n);
    d->termFrequency.reserve(n);
    d->numbers.reserve(n);
    d->embeddingIDs.reserve(n);
    std::size_t totalTerms = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& passageText = d->passages[i].text;
        // The terms and the number mentions read the same folded text.
        const std::string folded = Tokenizer::fold(passageText);
        std::vector<std::string> terms = Tokenizer::foldedTerms(folded);
        TermCounts counts;
        counts.reserve(terms.size());
        // Counting per passage first gives each term one posting per passage, carrying its
        // in-passage count. Because i rises, every posting list is in ascending passage order.
        for (const auto& t : terms) ++counts[t];
        for (const auto& [t, count] : counts)
            d->postings[t].push_back(Posting{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(count)});
        totalTerms += terms.size();
        d->terms.push_back(std::move(terms));
        d->termFrequency.push_back(std::move(counts));

        std::vector<NumberMention> mentions = Numbers::foldedMentions(folded);
        d->allNumbers.insert(d->allNumbers.end(), mentions.begin(), mentions.end());
        d->numbers.push_back(std::move(mentions));

        // Hashed from the clipped text, the same text embeddingRequests sends, so each identifier
        // matches the text it goes out with.
        d->embeddingIDs.push_back(Embeddings::textHash(Embeddings::clip(passageText)));
    }
    // A term's document frequency is the length of its posting list.
    d->documentFrequency.reserve(d->postings.size());
    for (const auto& [t, list] : d->postings) d->documentFrequency.emplace(t, static_cast<std::int64_t>(list.size()));
    // With no passages the average would be 0/0, so 1.0 is used instead.
    d->averageLength = n == 0 ? 1.0 : static_cast<double>(totalTerms) / static_cast<double>(n);
    // d_ is set only after every field of the block is filled.
    d_ = std::move(d);
}

std::vector<EmbeddingRequest> PaperIndex::embeddingRequests() const {
    // The identifiers were hashed from the same cut texts when the index was built.
    std::vector<EmbeddingRequest> out;
    out.reserve(d_->passages.size());
    // One request per passage, in passage order, each with the passage role.
    for (std::size_t i = 0; i < d_->passages.size(); ++i)
        out.emplace_back(d_->embeddingIDs[i], EmbeddingRequest::Role::passage, Embeddings::clip(d_->passages[i].text));
    return out;
}

}  // namespace CheckCore
