#include "CheckCore/Text/Numbers.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

#include "CheckCore/Text/JSONForms.h"
#include "CheckCore/Text/Tokenizer.h"
#include "QuorlatSupport/Characters.h"
#include "QuorlatSupport/Hash.h"
#include "QuorlatSupport/RecordFields.h"
#include "QuorlatSupport/Unicode.h"

namespace CheckCore {

// ---------------------------------------------------------------------------
// NumberMention

NumberMention::NumberMention(double value, bool percent, std::int64_t decimals, std::string raw)
    : value(value),
      percent(percent),
      decimals(decimals),
      raw(std::move(raw)),
      yearLike(isYearLike(value, percent, decimals)) {}

bool NumberMention::isYearLike(double value, bool percent, std::int64_t decimals) noexcept {
    return !percent && decimals == 0 && value >= 1900 && value <= 2100 && std::floor(value) == value;
}

namespace {

// A count of decimals is never negative.
struct Decimals {
    void read(const QuorlatSupport::JsonReader& reader, const char* key, std::int64_t& out) const {
        out = reader.integer(key);
        if (out < 0)
            throw QuorlatSupport::JsonError(QuorlatSupport::JsonFailure::dataCorrupted,
                                            reader.where(key) + ": must not be negative");
    }
};

constexpr auto numberMentionFields = QuorlatSupport::recordFields(
    "NumberMention", QuorlatSupport::NestedErrors::asIs,
    QuorlatSupport::field("value", &NumberMention::value, QuorlatSupport::NumberNamedByKey{}),
    QuorlatSupport::field("percent", &NumberMention::percent),
    QuorlatSupport::field("decimals", &NumberMention::decimals, Decimals{}),
    QuorlatSupport::field("raw", &NumberMention::raw), QuorlatSupport::field("yearLike", &NumberMention::yearLike));

}  // namespace

bool NumberMention::operator==(const NumberMention& o) const { return numberMentionFields.equal(*this, o); }
std::size_t NumberMention::hash() const { return numberMentionFields.hash(*this); }
QuorlatSupport::Json toJSON(const NumberMention& record) { return numberMentionFields.toJSON(record); }
NumberMention fromJSON(const QuorlatSupport::Json& json, QuorlatSupport::As<NumberMention>) {
    return numberMentionFields.fromJSON(json);
}

// ---------------------------------------------------------------------------
// Scanning

namespace {

using Character = QuorlatSupport::CharacterView;

const std::unordered_map<std::string_view, double>& numberWords() {
    static const std::unordered_map<std::string_view, double> words{
        {"one", 1},      {"two", 2},     {"three", 3},   {"four", 4},   {"five", 5},      {"six", 6},
        {"seven", 7},    {"eight", 8},   {"nine", 9},    {"ten", 10},   {"eleven", 11},   {"twelve", 12},
        {"fifteen", 15}, {"twenty", 20}, {"thirty", 30}, {"fifty", 50}, {"hundred", 100},
    };
    return words;
}

// A number written in decimal: digits with at most one ".", times 10^exponent.
// Only the first 780 significant digits are kept (more never change the
// correctly rounded double; a nonzero tail is kept as a sticky digit), so the
// conversion costs at most that much however long the digit run. Nothing is
// returned when the value does not fit in a finite double; values too small
// for a double read as 0.
std::optional<double> decimalValue(std::string_view written, std::int64_t exponent) {
    constexpr std::size_t kMaxDigits = 780;
    std::string digits;
    digits.reserve(std::min(written.size(), kMaxDigits + 1));
    std::int64_t fraction = 0;
    bool afterPoint = false;
    bool droppedNonzero = false;
    std::int64_t dropped = 0;  // integer digits dropped beyond kMaxDigits
    for (char c : written) {
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (digits.empty() && c == '0') {
            if (afterPoint) ++fraction;
            continue;
        }
        if (digits.size() < kMaxDigits) {
            digits.push_back(c);
            if (afterPoint) ++fraction;
        } else {
            if (c != '0') droppedNonzero = true;
            if (!afterPoint) ++dropped;
        }
    }
    if (digits.empty()) return 0.0;
    if (droppedNonzero) {
        digits.push_back('1');
        --dropped;
    }
    // value = digits × 10^scale
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 4;
    if (exponent > limit || exponent < -limit) return exponent > 0 ? std::nullopt : std::optional<double>(0.0);
    std::int64_t scale = exponent - fraction + dropped;
    std::int64_t magnitude = scale + static_cast<std::int64_t>(digits.size()) - 1;  // power of ten of the lead digit
    if (magnitude > 308) return std::nullopt;
    if (magnitude < -400) return 0.0;
    digits.push_back('e');
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale);
    (void)ec;
    digits.append(buffer, end);
    double value = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec == std::errc::result_out_of_range) return magnitude < 0 ? std::optional<double>(0.0) : std::nullopt;
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The characters of the text by index, decoded as the scan asks for them;
// those the scan has left behind are dropped, so memory stays bounded by
// the look-behind and look-ahead however long the text. In ASCII text
// without a CR LF pair every byte is one character, so character k is byte
// k and is described on the spot. A character returned stays valid until
// the next call.
class CharacterWindow {
public:
    explicit CharacterWindow(std::string_view text)
        : ascii_(QuorlatSupport::isASCII(text) && text.find("\r\n") == std::string_view::npos),
          text_(text),
          reader_(ascii_ ? std::string_view() : text) {}

    // Character k, or nullptr beyond the end of the text.
    const Character* at(std::size_t k) {
        if (ascii_) {
            if (k >= text_.size()) return nullptr;
            const char b = text_[k];
            scratch_.text = text_.substr(k, 1);
            scratch_.letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
            scratch_.numeric = b >= '0' && b <= '9';
            scratch_.cjk = false;
            return &scratch_;
        }
        while (k >= base_ + buffer_.size()) {
            Character c;
            if (done_ || !reader_.next(c)) {
                done_ = true;
                return nullptr;
            }
            buffer_.push_back(c);
        }
        return k >= base_ ? &buffer_[k - base_] : nullptr;
    }

    // Characters before k are no longer needed.
    void release(std::size_t k) {
        if (ascii_) return;
        while (base_ < k && !buffer_.empty()) {
            buffer_.pop_front();
            ++base_;
        }
    }

private:
    bool ascii_;
    std::string_view text_;
    Character scratch_;
    QuorlatSupport::CharacterCursor reader_;
    std::deque<Character> buffer_;
    std::size_t base_ = 0;
    bool done_ = false;
};

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text), window_(text) {}

    std::vector<NumberMention> run() {
        std::size_t i = 0;
        while (has(i)) {
            // The scan looks back at most two characters.
            window_.release(i >= 2 ? i - 2 : 0);
            if (!digit(i)) {
                if (letter(i)) {
                    if (i > 0 && letter(i - 1)) {
                        ++i;
                        continue;
                    }
                    const std::size_t start = offset(i);
                    std::size_t j = i;
                    while (letter(j)) forward(++j);
                    std::string_view word = from(start, j);
                    auto found = numberWords().find(word);
                    // No number word lies in the year range, so none is year-like.
                    if (found != numberWords().end()) out_.emplace_back(found->second, false, 0, std::string(word));
                    i = j;
                    continue;
                }
                ++i;
                continue;
            }
            i = number(i);
        }
        return std::move(out_);
    }

private:
    // --- character tests
    bool has(std::size_t k) { return window_.at(k) != nullptr; }
    bool digit(std::size_t k) {
        const Character* c = window_.at(k);
        return c && c->isDigit();
    }
    bool letter(std::size_t k) {
        const Character* c = window_.at(k);
        return c && c->letter;
    }
    bool numeric(std::size_t k) {
        const Character* c = window_.at(k);
        return c && c->numeric;
    }
    bool cjk(std::size_t k) {
        const Character* c = window_.at(k);
        return c && c->cjk;
    }
    bool is(std::size_t k, std::string_view s) {
        const Character* c = window_.at(k);
        return c && c->text == s;
    }
    bool minus(std::size_t k) { return is(k, "-") || is(k, "\u2212"); }
    bool space(std::size_t k) { return is(k, " "); }

    std::size_t offset(std::size_t k) {
        const Character* c = window_.at(k);
        return c ? static_cast<std::size_t>(c->text.data() - text_.data()) : text_.size();
    }
    // The text from a byte offset taken earlier up to character b.
    std::string_view from(std::size_t begin, std::size_t b) { return text_.substr(begin, offset(b) - begin); }
    // Long forward runs (digits, letters) let go of what lies more than two
    // characters behind them; offsets needed later are taken beforehand.
    void forward(std::size_t k) { window_.release(k >= 2 ? k - 2 : 0); }
    // k + count, but no further than the end of the text.
    std::size_t advance(std::size_t k, std::size_t count) {
        while (count-- > 0 && has(k)) ++k;
        return k;
    }

    // The text of the (at most) 12 characters from k, enough of it for
    // prefix tests of words up to 8 letters long.
    std::string_view ahead(std::size_t k) {
        aheadBuffer_.clear();
        for (std::size_t m = k; m < k + 12 && aheadBuffer_.size() < 32; ++m) {
            const Character* c = window_.at(m);
            if (!c) break;
            aheadBuffer_.append(c->text.substr(0, 32));
        }
        return aheadBuffer_;
    }

    std::size_t wordSkip(std::size_t s) {
        std::size_t k = s;
        while ((letter(k) || numeric(k) || (is(k, ".") && numeric(k + 1)))) forward(++k);
        return std::max(k, s + 1);
    }

    // A thousands group follows the separator at k: three digits, then no
    // further digit.
    bool thousandsGroup(std::size_t k) { return digit(k + 1) && digit(k + 2) && digit(k + 3) && !digit(k + 4); }

    // Reads 1 to 3 digits at k; returns how many (0 when none).
    std::size_t exponentDigits(std::size_t k, std::int64_t& value) {
        std::size_t count = 0;
        value = 0;
        while (count < 3 && digit(k + count)) {
            value = value * 10 + (window_.at(k + count)->text[0] - '0');
            ++count;
        }
        return count;
    }

    void emit(std::string_view digits, std::int64_t exponent, bool percent, std::int64_t decimals, std::string raw) {
        std::optional<double> value = decimalValue(digits, exponent);
        if (!value) return;  // not a finite number: no mention
        out_.emplace_back(*value, percent, decimals, std::move(raw));
    }

    // Scans the number whose first digit is at p; returns where the scan
    // goes on.
    std::size_t number(std::size_t p) {
        bool attached =
            (p >= 1 && letter(p - 1) && !cjk(p - 1)) || (p >= 2 && minus(p - 1) && letter(p - 2) && !cjk(p - 2));
        if (attached) return wordSkip(p);

        // 3. Digit run.
        const std::size_t start = offset(p);
        std::string digits;
        std::int64_t decimals = 0;
        std::size_t integerDigits = 0;
        bool point = false, spaceSeparator = false;
        std::size_t k = p;
        while (has(k)) {
            if (digit(k)) {
                digits.push_back(window_.at(k)->text[0]);
                if (point)
                    ++decimals;
                else
                    ++integerDigits;
                forward(++k);
            } else if (is(k, ",") && !point && thousandsGroup(k)) {
                forward(++k);
            } else if (space(k) && !point && thousandsGroup(k) && (integerDigits <= 3 || spaceSeparator)) {
                spaceSeparator = true;
                forward(++k);
            } else if (is(k, ".") && !point && digit(k + 1)) {
                digits.push_back('.');
                point = true;
                forward(++k);
            } else {
                break;
            }
        }
        const std::size_t e = k;

        // 4. Exponent.
        std::int64_t exponent = 0;
        std::size_t E = e;
        std::string_view flattenedDigits;  // set when the value is 10^-d
        if (is(e, "e") && has(e + 1)) {
            std::size_t m = e + 1;
            bool negative = false, sign = false;
            if (minus(m))
                negative = sign = true;
            else if (is(m, "+"))
                sign = true;
            if (sign) ++m;
            std::int64_t x = 0;
            std::size_t count = has(m) ? exponentDigits(m, x) : 0;
            if (count > 0 && !letter(m + count)) {
                if (negative) x = -x;
                exponent = x;
                decimals = std::max<std::int64_t>(0, decimals - x);
                E = m + count;
            }
        }
        if (E == e && digits == "10" && is(e, "\u2212") && digit(e + 1)) {
            const std::size_t digitsStart = offset(e + 1);
            std::size_t m = e + 1;
            while (digit(m)) forward(++m);
            std::string_view d = from(digitsStart, m);
            std::int64_t count = 0;
            auto result = std::from_chars(d.data(), d.data() + d.size(), count);
            // A count beyond 64 bits is not a number anyone wrote: no mention.
            if (result.ec != std::errc()) return m;
            flattenedDigits = d;
            decimals = count;
            exponent = -count;
            E = m;
        }
        if (E == e) {
            std::size_t m = e;
            while (space(m)) ++m;
            if (is(m, "\u00d7") || is(m, "x") || is(m, "\u00b7")) {
                ++m;
                while (space(m)) ++m;
                if (is(m, "1") && is(m + 1, "0") && has(m + 2)) {
                    m += 2;
                    if (is(m, "^")) ++m;
                    if (is(m, "{")) ++m;
                    bool negative = false;
                    if (minus(m)) {
                        negative = true;
                        ++m;
                    }
                    std::int64_t x = 0;
                    std::size_t count = exponentDigits(m, x);
                    if (count > 0) {
                        m += count;
                        if (is(m, "}")) ++m;
                        if (negative) {
                            exponent = -x;
                            decimals += x;
                        } else {
                            exponent = x;
                        }
                        E = m;
                    }
                }
            }
        }
        std::string_view written = flattenedDigits.empty() ? std::string_view(digits) : std::string_view("1");
        std::string raw(from(start, E));

        // 5. Percent suffix.
        std::size_t U = E;
        while (space(U)) ++U;
        if (is(U, "%")) {
            raw.push_back('%');
            emit(written, exponent, true, decimals, std::move(raw));
            return U + 1;
        }
        std::string_view next = ahead(U);
        std::size_t percentLength = next.starts_with("percent")    ? 7
                                    : next.starts_with("per cent") ? 8
                                    : next.starts_with("pct")      ? 3
                                                                   : 0;
        if (percentLength) {
            raw += " percent";
            emit(written, exponent, true, decimals, std::move(raw));
            return advance(U, percentLength);
        }

        // 6. Multiplier.
        struct Multiplier {
            int power;
            std::size_t length;
        };
        std::optional<Multiplier> multiplier;
        if (next.starts_with("trillion"))
            multiplier = Multiplier{12, 8};
        else if (next.starts_with("billion"))
            multiplier = Multiplier{9, 7};
        else if (next.starts_with("million"))
            multiplier = Multiplier{6, 7};
        else if (next.starts_with("thousand"))
            multiplier = Multiplier{3, 8};
        else if (U == E && (is(U, "\u4e07") || is(U, "\u842c")))
            multiplier = Multiplier{4, 1};
        else if (U == E && (is(U, "\u5104") || is(U, "\u4ebf")))
            multiplier = Multiplier{8, 1};
        else if (U == E && is(U, "b") && is(U + 1, "n") && !letter(U + 2))
            multiplier = Multiplier{9, 2};
        else if (U == E && (is(U, "b") || is(U, "m") || is(U, "k")) && !letter(U + 1) && !numeric(U + 1))
            multiplier = Multiplier{is(U, "b") ? 9 : is(U, "m") ? 6 : 3, 1};

        std::size_t C = E;
        if (multiplier) {
            C = advance(U, multiplier->length);
            raw = std::string(from(start, C));
            exponent += multiplier->power;
        } else if (is(U, "x") && !letter(U + 1)) {
            // 7. "2x faster"
            raw.push_back('x');
            C = U + 1;
        }

        // 8. A letter right after the number makes it part of a word or unit.
        if (C == U && letter(U) && !cjk(U)) return wordSkip(U);
        emit(written, exponent, false, decimals, std::move(raw));
        return C;
    }

    std::string_view text_;
    CharacterWindow window_;
    std::vector<NumberMention> out_;
    std::string aheadBuffer_;
};

// round(x × 10^d) / 10^d, rounding half away from zero. When 10^d is beyond
// a double, every double already has fewer decimals than d: x itself.
double roundToDecimals(double x, std::int64_t d) {
    if (d > 308) return x;
    double scale = std::pow(10.0, static_cast<double>(d));
    double scaled = x * scale;
    if (!std::isfinite(scaled)) return x;
    return std::round(scaled) / scale;
}

}  // namespace

std::vector<NumberMention> Numbers::mentions(std::string_view text) { return foldedMentions(Tokenizer::fold(text)); }

std::vector<NumberMention> Numbers::foldedMentions(std::string_view folded) { return Scanner(folded).run(); }

bool Numbers::matches(const NumberMention& stated, const NumberMention& candidate) {
    const double a = stated.value, b = candidate.value;
    if (stated.percent != candidate.percent) {
        double x = stated.percent ? a / 100 : a;
        double y = candidate.percent ? b / 100 : b;
        return std::fabs(x - y) < std::max(std::fabs(x), 1.0) * 1e-9;
    }
    if (a == b || std::fabs(a - b) <= std::max(std::fabs(a), std::fabs(b)) * 1e-9) return true;
    if (stated.decimals < candidate.decimals && roundToDecimals(b, stated.decimals) == a) return true;
    if (a >= 1000 && b >= 1000 && std::isfinite(a) && std::isfinite(b)) {
        bool wordWritten = false;
        for (const Character& c : QuorlatSupport::characterViews(stated.raw))
            if (c.letter) {
                wordWritten = true;
                break;
            }
        if (wordWritten) {
            std::int64_t s = significantFigures(stated.raw);
            double unit = std::pow(10.0, std::floor(std::log10(a)) - static_cast<double>(s) + 1);
            if (unit > 0 && std::isfinite(unit) && std::round(b / unit) * unit == a) return true;
        }
    }
    return false;
}

std::int64_t Numbers::significantFigures(std::string_view raw) {
    std::vector<std::string_view> kept;
    for (const Character& c : QuorlatSupport::characterViews(raw))
        if (c.numeric) kept.push_back(c.text);
    std::size_t begin = 0, end = kept.size();
    while (begin < end && kept[begin] == "0") ++begin;
    while (end > begin && kept[end - 1] == "0") --end;
    return end > begin ? static_cast<std::int64_t>(end - begin) : 1;
}

}  // namespace CheckCore
