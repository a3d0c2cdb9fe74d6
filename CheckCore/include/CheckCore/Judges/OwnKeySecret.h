#pragma once
// The user's API key for the hosted model service, and the redaction that
// keeps it out of every text that is shown, logged or stored. A secret
// prints as a fixed mask; it is neither comparable nor serialisable.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace CheckCore {

class OwnKeySecret {
public:
    // The key with leading and trailing white space and line breaks removed.
    explicit OwnKeySecret(std::string_view text);
    // The key exactly as given.
    static OwnKeySecret unchanged(std::string value) {
        OwnKeySecret secret;
        secret.value_ = std::move(value);
        return secret;
    }

    // Only the request header and the redaction read this.
    const std::string& value() const noexcept { return value_; }
    bool isEmpty() const noexcept { return value_.empty(); }
    // True when the key holds a control character (CR, LF, NUL and the
    // other C0 controls, DEL), which could end or split an HTTP header line;
    // such a key is never sent.
    bool breaksHeaderLine() const noexcept;

    // What printing shows instead of the key.
    static constexpr std::string_view mask = "<API キー(伏せる)>";
    std::string description() const { return std::string(mask); }

    bool operator==(const OwnKeySecret&) const = delete;

private:
    OwnKeySecret() = default;
    std::string value_;
};

inline std::ostream& operator<<(std::ostream& out, const OwnKeySecret&) { return out << OwnKeySecret::mask; }
// GoogleTest and other generic printers find this instead of dumping bytes.
inline void PrintTo(const OwnKeySecret&, std::ostream* out) { *out << OwnKeySecret::mask; }

struct OwnKeyRedaction {
    OwnKeyRedaction() = delete;

    // The fixed leading characters of the service's API keys.
    static constexpr std::string_view keyPrefix = "sk-ant-";
    // What a key is replaced by.
    static constexpr std::string_view masked = "[キーを伏せた]";

    // Every key-shaped run (the prefix and at least four of A-Z a-z 0-9 _ -)
    // becomes the prefix and the mask.
    static std::string redact(std::string_view text);
    // A key of more than seven characters is masked wherever it shows in a
    // form that gives it away (maskKeyForms); then every key-shaped run.
    static std::string redact(std::string_view text, std::string_view key);

    // Runs of this many characters of the key (or the whole key, when it is
    // shorter) are masked wherever they stand.
    static constexpr std::size_t runLength = 16;
    // Masks every run of `runLength` or more characters (the whole key when
    // it is shorter) of the key, in any letter case, of the key reversed and
    // of its base64 encodings, searched both in the text as it is and with
    // JSON string escapes undone ("\u0073k-...", also escapes of escapes);
    // each masked run becomes one `masked`.
    static std::string maskKeyForms(std::string_view text, std::string_view key);
};

// Trims Unicode white space and line breaks from both ends.
std::string_view trimmingWhitespaceAndNewlines(std::string_view text) noexcept;

}  // namespace CheckCore
