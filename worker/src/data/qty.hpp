// Quantities: signed integers of thousandths of a unit (1000 is one piece, 1500 one and a
// half), valid from -SAFE_MAX to SAFE_MAX. Failures are DomainErrors ("qty.invalid" and,
// from qtyAmount, "money.*"). Pure functions with no shared state: used on the worker
// thread and safe on any other thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "data/money.hpp"

namespace vorn::data {

using Quantity = std::int64_t;

// Reads a quantity as a person types it: "2", "1.5", "0.001". No sign, no group marks, at
// most three decimals.
Quantity parseQty(std::string_view text);

// The text of a quantity, always with a point and two or three decimals: 1.50, 1.234.
std::string formatQty(Quantity value);

// The amount of a line: unit price × quantity ÷ 1000, rounded once as mulDiv rounds.
Money qtyAmount(Money price, Quantity qty);

}  // namespace vorn::data
