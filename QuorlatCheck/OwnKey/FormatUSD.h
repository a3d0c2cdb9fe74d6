#pragma once
// The one way an amount of money is shown: US dollars with exactly two
// fraction digits in the interface locale (symbol, separators and digits
// as that locale writes them, half a cent rounding up); an amount above 0
// but below half a cent reads "less than a cent" ("ownkey.cost.under_cent").

#include <string>
#include <string_view>

namespace QuorlatCheck {

// `locale` is an ICU locale identifier ("en_US", "de_DE").
std::string formatUSD(double amount, std::string_view locale);

}  // namespace QuorlatCheck
