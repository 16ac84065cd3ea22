// Money: amounts are signed integers of minor units (123456 is 1,234.56), valid from
// -SAFE_MAX to SAFE_MAX. Every division of an amount goes through mulDiv, which is exact
// and rounds half away from nought. Failures are DomainErrors ("money.*"). Pure functions
// with no shared state: used on the worker thread by every operation area and safe on any
// other thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/values_text.hpp"

namespace vorn::data {

using Money = std::int64_t;

// Refuses a value outside -SAFE_MAX..SAFE_MAX with "money.not_integer".
void assertMoney(std::int64_t value);

// Reads an amount as a person types it: "1,234.5", "-0.01", "1000". Group commas are
// optional but must be in threes; at most two decimals. "money.invalid" otherwise.
Money parseMoney(std::string_view text);

// The display text of an amount: -Rs 1,234.56.
std::string formatMoney(Money value);

// a × b ÷ c, the product formed exactly, rounded half away from nought.
Money mulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

// The share of an amount at a rate in basis points (10000 is 100 %). The rate is not
// range-checked here; callers check it against their own limits.
Money applyBp(Money amount, std::int64_t bp);

}  // namespace vorn::data
