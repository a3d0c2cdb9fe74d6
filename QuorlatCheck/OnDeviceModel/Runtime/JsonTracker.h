#pragma once
// Watches a model's answer byte by byte for the end of its first top-level
// JSON object. Quotes and braces before the first opening brace change
// nothing; inside strings braces do not count and a backslash escapes the
// next byte. Its state carries over from one piece of text to the next.

#include <string_view>

namespace QuorlatCheck {

class JsonTracker {
public:
    // Feeds one byte; true when it closes the first top-level object.
    bool feed(char byte) noexcept {
        if (inString_) {
            if (escaped_)
                escaped_ = false;
            else if (byte == '"')
                inString_ = false;
            else if (byte == '\\')
                escaped_ = true;
            return false;
        }
        if (byte == '{') {
            ++depth_;
            started_ = true;
        } else if (byte == '}') {
            if (started_) {
                if (depth_ == 1) return true;
                --depth_;
            }
        } else if (byte == '"') {
            if (started_) inString_ = true;
        }
        return false;
    }

    // Feeds every byte of a piece; true when one of them closed the object
    // (the bytes after it are not looked at).
    bool feed(std::string_view bytes) noexcept {
        for (char byte : bytes)
            if (feed(byte)) return true;
        return false;
    }

private:
    bool started_ = false;
    int depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
};

}  // namespace QuorlatCheck
