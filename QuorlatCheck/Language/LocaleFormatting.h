#pragma once
// Numbers, dates and file sizes written the way a locale writes them
// (ICU), whatever the process's own locale. Locales are BCP 47 tags ("de",
// "de-CH", "ar"); an unknown tag formats as ICU's root locale. Safe from any
// thread.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace QuorlatCheck::LocaleFormatting {

// An ASCII number as printf writes it ("-12.50", "1.5e+03") with the
// locale's digits and decimal separator.
std::string number(std::string_view ascii, std::string_view locale);

// A point in time with an abbreviated date and a short time ("Oct 17, 2023,
// 4:05 PM"; "17.10.2023, 16:05"), in the given time zone (an Olson name;
// empty for the system's).
std::string dateTime(std::chrono::system_clock::time_point when, std::string_view locale,
                     std::string_view timeZone = {});

// A file size in decimal units ("2.5 GB", "123 kB", "999 bytes"): whole
// kilobytes, megabytes to one decimal, larger units to two, trailing zeros
// dropped. Zero is `zeroWord`.
std::string byteCount(std::int64_t bytes, std::string_view locale, std::string_view zeroWord);

}  // namespace QuorlatCheck::LocaleFormatting
