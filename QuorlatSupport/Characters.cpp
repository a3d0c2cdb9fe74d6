#include "QuorlatSupport/Characters.h"

#include <algorithm>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include "QuorlatSupport/Unicode.h"

namespace QuorlatSupport {

bool containsCJK(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const UTF8::Decoded d = UTF8::decode(text, i);
        if (isCJK(d.scalar)) return true;
        i += d.length;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Characters

namespace {

// Appends the cluster boundaries (scalar offsets, relative to the stretch)
// of one stretch of two or more scalars, without its start.
void segmentStretch(const char32_t* s, std::size_t n, std::vector<std::size_t>& ends) {
    icu::UnicodeString u;
    std::vector<std::size_t> unitToScalar;
    unitToScalar.reserve(n * 2 + 1);
    for (std::size_t k = 0; k < n; ++k) {
        u.append(static_cast<UChar32>(s[k]));
        while (unitToScalar.size() < static_cast<std::size_t>(u.length())) unitToScalar.push_back(k);
    }
    unitToScalar.push_back(n);
    icu::BreakIterator& it = characterBreakIterator();
    it.setText(u);
    it.first();
    for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next())
        ends.push_back(unitToScalar[static_cast<std::size_t>(b)]);
}

}  // namespace

Characters::Characters(std::string_view utf8) { append(utf8); }

void Characters::reserve(std::size_t characters) {
    if (allWide_) {
        units_.reserve(characters);
        return;
    }
    bytes_.reserve(characters);
    if (!blocks_.empty()) blocks_.reserve(bytes_.capacity() / 64 + 1);
}

void Characters::push(std::u32string_view cluster) {
    if (cluster.empty()) return;
    appendScalars(cluster.data(), cluster.size());
}

void Characters::widen() {
    std::u32string all;
    all.reserve(std::max(bytes_.capacity(), bytes_.size() + 1));
    for (std::size_t i = 0; i < bytes_.size(); ++i) all.push_back(unitAt(i));
    units_ = std::move(all);
    std::string().swap(bytes_);
    std::vector<Block>().swap(blocks_);
    allWide_ = true;
}

void Characters::pushUnit(char32_t unit) {
    if (allWide_) {
        units_.push_back(unit);
        return;
    }
    const std::size_t i = bytes_.size();
    // Mostly escaped characters are kept in four bytes, smaller and faster:
    // decided at every 64th character, and early on for a short text.
    const bool decide = i % 64 == 0 || (unit >= escape && i >= 16 && i < 64);
    if (decide && !blocks_.empty() && units_.size() * 2 > i) {
        widen();
        units_.push_back(unit);
        return;
    }
    if (unit >= escape && blocks_.empty()) {
        // The first escaped character: the blocks before it hold none.
        blocks_.reserve(bytes_.capacity() / 64 + 1);
        blocks_.resize(i / 64 + 1);
    } else if (!blocks_.empty() && i % 64 == 0) {
        // The blocks grow with the characters, never copied more often.
        if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max(bytes_.capacity(), i + 1) / 64 + 1);
        blocks_.push_back(Block{0, units_.size()});
    }
    if (unit < escape) {
        bytes_.push_back(static_cast<char>(unit));
        return;
    }
    blocks_.back().bits |= std::uint64_t{1} << (i % 64);
    units_.push_back(unit);
    bytes_.push_back(static_cast<char>(escape));
}

void Characters::appendScalars(const char32_t* scalars, std::size_t count) {
    if (count == 1 && *scalars < clusterTag) {
        const char32_t scalar = *scalars;
        if (scalar < escape && !allWide_ && (blocks_.empty() || bytes_.size() % 64 != 0))
            bytes_.push_back(static_cast<char>(scalar));  // the common case, as in push()
        else
            pushUnit(scalar);
        return;
    }
    if (clusterStarts_.empty()) clusterStarts_.push_back(0);
    pushUnit(clusterTag + static_cast<char32_t>(clusterStarts_.size() - 1));
    clusterScalars_.append(scalars, count);
    clusterStarts_.push_back(static_cast<std::uint32_t>(clusterScalars_.size()));
}

void Characters::append(std::string_view utf8) {
    // Every byte that is not a continuation byte starts a scalar, and most
    // scalars are one character. Reserving exactly what this text needs
    // would make many small appends reallocate every time; reserve only for
    // a large text.
    std::size_t estimate = 0;
    for (char b : utf8) estimate += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
    const std::size_t capacity = allWide_ ? units_.capacity() : bytes_.capacity();
    if (estimate > capacity - size()) reserve(std::max(size() + estimate, capacity * 2));
    // Scalars are decoded one at a time and gathered into stretches that run
    // to the next certain boundary; a stretch of one scalar is one character,
    // a longer one goes to ICU.
    std::u32string stretch;
    std::vector<std::size_t> ends;
    auto flush = [&] {
        if (stretch.size() == 1) {
            appendScalars(stretch.data(), 1);
        } else if (stretch.size() > 1) {
            ends.clear();
            segmentStretch(stretch.data(), stretch.size(), ends);
            std::size_t from = 0;
            for (std::size_t e : ends) {
                if (e > from) appendScalars(stretch.data() + from, e - from);
                from = e;
            }
        }
        stretch.clear();
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // An ASCII byte followed by one (not CR LF), with a certain boundary
        // before it, is a character of its own: no stretch needed.
        if (b < 0x80 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next < 0x80 && !(b == '\r' && next == '\n') &&
                (stretch.empty() || certainBoundary(stretch.back(), b))) {
                flush();
                push(static_cast<char32_t>(b));
                ++i;
                continue;
            }
        }
        char32_t scalar = b;
        if (b < 0x80) {
            ++i;
        } else {
            const UTF8::Decoded d = UTF8::decode(utf8, i);
            scalar = d.scalar;
            i += d.length;
        }
        if (!stretch.empty() && certainBoundary(stretch.back(), scalar)) flush();
        stretch.push_back(scalar);
    }
    flush();
}

void Characters::appendUTF8(std::string& out, std::size_t i) const {
    for (char32_t scalar : (*this)[i]) UTF8::append(out, scalar);
}

std::string Characters::utf8CollapsingWhiteSpace() const {
    std::string out;
    out.reserve(size());
    bool pending = false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (isWhiteSpace(i)) {
            pending = !out.empty();
            continue;
        }
        if (pending) out.push_back(' ');
        pending = false;
        appendUTF8(out, i);
    }
    return out;
}

std::string Characters::utf8(std::size_t from, std::size_t to) const {
    std::string out;
    if (from >= to) return out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) appendUTF8(out, i);
    return out;
}

// ---------------------------------------------------------------------------
// CharacterCursor

// The cursor replaces every malformed byte on its own (UTF8::scalarAt).

void CharacterCursor::describe(std::size_t begin, std::size_t end, CharacterView& c) const {
    c.text = text_.substr(begin, end - begin);
    std::size_t len;
    const char32_t first = UTF8::scalarAt(text_.data(), end, begin, len);
    c.letter = isLetter(first);
    c.numeric = isNumber(first);
    bool cjk = isCJK(first);
    for (std::size_t i = begin + len; !cjk && i < end; i += len) cjk = isCJK(UTF8::scalarAt(text_.data(), end, i, len));
    c.cjk = cjk;
}

std::size_t CharacterCursor::loadSegment() {
    // The stretch runs to the next pair of ASCII bytes other than CR LF.
    const std::size_t size = text_.size();
    std::size_t stop = pos_ + 1;
    for (; stop < size; ++stop) {
        auto prev = static_cast<unsigned char>(text_[stop - 1]);
        auto cur = static_cast<unsigned char>(text_[stop]);
        if (prev < 0x80 && cur < 0x80 && !(prev == '\r' && cur == '\n')) break;
    }
    bounds_.clear();
    nextBound_ = 0;
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUTF8(&ut, text_.data() + pos_, static_cast<int64_t>(stop - pos_), &status);
    icu::BreakIterator& it = characterBreakIterator();
    if (U_SUCCESS(status)) it.setText(&ut, status);
    if (U_SUCCESS(status)) {
        it.first();
        for (int32_t b = it.next(); b != icu::BreakIterator::DONE; b = it.next())
            bounds_.push_back(pos_ + static_cast<std::size_t>(b));
    }
    // The iterator keeps a shallow clone of the UText until the next
    // setText; it never reads the text again after this loop.
    utext_close(&ut);
    if (bounds_.empty() || bounds_.back() != stop) {
        // ICU failed: fall back to one character per scalar.
        bounds_.clear();
        std::size_t len;
        for (std::size_t i = pos_; i < stop; i += len) {
            UTF8::scalarAt(text_.data(), stop, i, len);
            bounds_.push_back(i + len);
        }
    }
    return bounds_[nextBound_++];
}

std::vector<CharacterView> characterViews(std::string_view text) {
    std::vector<CharacterView> out;
    out.reserve(isASCII(text) ? text.size() : text.size() / 2);
    CharacterCursor cursor(text);
    CharacterView c;
    while (cursor.next(c)) out.push_back(c);
    return out;
}

// ---------------------------------------------------------------------------
// UTF16Characters

namespace {

// No code unit of the text reaches U+0300, so every unit is its own
// character except CR LF.
bool isSimple(const icu::UnicodeString& text) {
    const char16_t* p = text.getBuffer();
    for (std::int32_t i = 0, n = text.length(); i < n; ++i)
        if (p[i] >= 0x0300) return false;
    return true;
}

bool clusterHasCase(const icu::UnicodeString& character, bool upperCase) {
    icu::UnicodeString upper(character), lower(character);
    upper.toUpper(icu::Locale::getRoot());
    lower.toLower(icu::Locale::getRoot());
    return upperCase ? upper == character && lower != character : lower == character && upper != character;
}

}  // namespace

UTF16Characters::UTF16Characters(const icu::UnicodeString& text, std::size_t limit) : text_(text) {
    const std::int32_t n = text_.length();
    bounds_.reserve(std::min(static_cast<std::size_t>(n), limit) + 1);
    bounds_.push_back(0);
    if (n == 0 || limit == 0) return;
    if (isSimple(text_)) {
        const char16_t* p = text_.getBuffer();
        for (std::int32_t i = 0; i < n && bounds_.size() <= limit; ++i) {
            if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n') continue;
            bounds_.push_back(i + 1);
        }
        return;
    }
    icu::BreakIterator& it = characterBreakIterator();
    it.setText(text_);
    it.first();
    for (std::int32_t b = it.next(); b != icu::BreakIterator::DONE && bounds_.size() <= limit; b = it.next())
        bounds_.push_back(b);
}

bool UTF16Characters::is(std::size_t i, UChar32 c) const {
    std::int32_t s = bounds_[i], e = bounds_[i + 1];
    UChar32 f = text_.char32At(s);
    return f == c && s + U16_LENGTH(f) == e;
}

bool UTF16Characters::isUppercase(std::size_t i) const {
    if (length(i) == U16_LENGTH(first(i))) return QuorlatSupport::isUppercase(static_cast<char32_t>(first(i)));
    return clusterHasCase(at(i), true);
}

bool UTF16Characters::isLowercase(std::size_t i) const {
    if (length(i) == U16_LENGTH(first(i))) return QuorlatSupport::isLowercase(static_cast<char32_t>(first(i)));
    return clusterHasCase(at(i), false);
}

}  // namespace QuorlatSupport
