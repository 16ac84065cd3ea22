/*
 * Turns lines, discounts, taxes, shipping and an adjustment into the amounts of a document, in
 * whole minor units. totalsInputFromJson reads the wire form, computeDocumentTotals works out line
 * amounts, then discounts, then taxes, and totalsToJson writes the result. Rates, quantities and
 * discounts travel as InputNumber, which carries a fraction or an oversized value along until the
 * step that uses it refuses it with its own error. Taxes are rounded per line and the document
 * sums add up those rounded figures, so lines and totals agree.
 */
#include "areas/documents/document_totals.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using data::applyBp;
using data::DomainError;
using data::mulDiv;
using data::SAFE_MAX;
using nlohmann::json;

namespace {

// The product of two amounts can reach 2^106, far beyond 64 bits. __extension__ keeps pedantic
// builds quiet about the non-standard type.
__extension__ typedef __int128 i128;

// Sums are refused, not wrapped or rounded, once they leave the range of an amount.
Money add(Money a, Money b) {
  const Money sum = a + b;  // both within ±2^53, so no 64-bit overflow
  if (sum < -SAFE_MAX || sum > SAFE_MAX) {
    throw DomainError("money.not_integer", "Result out of range");
  }
  return sum;
}

// A value handed to the money arithmetic: it must be whole, as mulDiv's own check says.
std::int64_t wholeOrFail(const InputNumber& number) {
  if (!number.whole) throw DomainError("money.not_integer", "Not an integer: " + number.text);
  return number.value;
}

// Answers instead of throwing, so that the caller can name the field in its own error.
bool isSafeWhole(const InputNumber& number) {
  return number.whole && number.value >= -SAFE_MAX && number.value <= SAFE_MAX;
}

// The reference points into `taxes`, so the list must outlive it. With a duplicate id the first
// entry wins.
const TotalsTax& findTax(const std::vector<TotalsTax>& taxes, const std::string& id) {
  for (const TotalsTax& tax : taxes) {
    if (tax.id == id) return tax;
  }
  throw DomainError("document.unknown_tax", "Unknown tax: " + id);
}

// Merges by id, so an id occurs once in the list and keeps the place where it was first met.
// totalsToJson relies on this when it uses the ids as object keys.
void addTo(TaxAmounts& sums, const std::string& id, Money amount) {
  for (auto& [taxId, sum] : sums) {
    if (taxId == id) {
      sum = add(sum, amount);
      return;
    }
  }
  sums.emplace_back(id, amount);
}

// A tax of one line with the rate in force there: the line's override, or else the tax's own rate.
// `tax` points into the input's tax list.
struct ResolvedTax {
  const TotalsTax* tax;
  std::int64_t rate;
};

}  // namespace

InputNumber InputNumber::fromJson(const json& value) {
  if (value.is_number_integer()) {
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      // Above INT64_MAX `value` cannot hold the number, so it counts as not whole and only `real`
      // and `text` carry it.
      return {false, 0, value.get<double>(), value.dump()};
    }
    return of(value.get<std::int64_t>());
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Whole values the page holds as integers (1e3, 100.0) count as whole here too.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) {
      // The 9.2e18 bound lies below 2^63 (about 9.223e18), so this cast cannot overflow. 1e3
      // becomes 1000 with the text "1000"; 2.5 falls through and stays not whole.
      return of(static_cast<std::int64_t>(d));
    }
    return {false, 0, d, value.dump()};
  }
  throw DomainError("document.invalid_input", "Not a number: " + value.dump());
}

json InputNumber::toJson() const {
  if (whole) return value;
  // `text` is the dumped JSON number when fromJson made the value, so parsing it gives back the
  // same number, such as 2.5.
  return json::parse(text);
}

Money lineDiscountAmount(const std::optional<Discount>& discount, Money base) {
  if (!discount) return 0;
  const InputNumber& value = discount->value;
  if (discount->kind == DiscountKind::kPercent) {
    // The range is tested on `real` because `value` is 0 for a number that is not whole. 10000.5
    // is therefore refused here as too large, while 12.5 passes and fails in wholeOrFail.
    if (value.real < 0 || value.real > 10000) {
      throw DomainError("document.discount_exceeds", "Discount percent must be between 0 and 100");
    }
    return applyBp(base, wholeOrFail(value));
  }
  if (!value.whole || value.value < 0) {
    throw DomainError("document.invalid_amount",
                      "Discount must be a non-negative integer: " + value.text);
  }
  // A discount equal to the base is allowed and brings it to zero. On a base of 0 only a discount
  // of 0 passes.
  if (value.value > base) {
    throw DomainError("document.discount_exceeds",
                      "Discount is larger than the amount it applies to");
  }
  return value.value;
}

// Each line first gets its proportional share rounded down, then the units still left go one each
// to the largest remainders. 100 over 333, 333 and 334 gives 33 each with remainders 300, 300 and
// 400, so the last unit goes to the third line. Expects amounts that are not negative and a
// discount no larger than their sum; then no share exceeds its line.
std::vector<Money> spreadOverallDiscount(Money discount, std::span<const Money> amounts) {
  std::vector<Money> shares(amounts.size(), 0);
  Money sum = 0;
  for (Money amount : amounts) sum = add(sum, amount);
  // A zero sum has nothing to share by and would divide by zero below.
  if (discount == 0 || sum == 0) return shares;

  std::vector<i128> remainders(amounts.size());
  i128 left = discount;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    const i128 product = static_cast<i128>(discount) * amounts[i];
    const i128 floor = product / sum;  // truncated, as the page's BigInt division
    remainders[i] = product - floor * sum;
    shares[i] = static_cast<Money>(floor);
    left -= floor;
  }
  std::vector<std::size_t> order(amounts.size());
  std::iota(order.begin(), order.end(), 0);
  // The sort must be stable: equal remainders keep line order, so the lower index gets the unit.
  // The order decides stored amounts, so it has to be the same on each run.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return remainders[a] > remainders[b];
  });
  for (std::size_t i : order) {
    // The remainders add up to `left` times `sum` and each is below `sum`, so more lines have a
    // remainder than there are units left. A line of amount 0 never gets one.
    if (left <= 0) break;
    shares[i] += 1;
    left -= 1;
  }
  return shares;
}

DocumentTotals computeDocumentTotals(const TotalsInput& input) {
  DocumentTotals totals;
  const std::size_t count = input.lines.size();
  totals.lines.resize(count);

  // Amounts come in a pass of their own because an overall discount needs the complete subtotal
  // before it can be spread.
  std::vector<Money> amounts(count);
  for (std::size_t i = 0; i < count; ++i) {
    const TotalsLine& line = input.lines[i];
    const std::int64_t rate = wholeOrFail(line.rate);
    data::assertMoney(rate);
    // Quantities are thousandths: a rate of 250 and a quantity of 4000 make 1000.
    amounts[i] = data::qtyAmount(rate, wholeOrFail(line.qty));
    totals.lines[i].amount = amounts[i];
    totals.subtotal = add(totals.subtotal, amounts[i]);
  }

  // Only the discounts of the chosen level are read; those of the other level are ignored and not
  // checked.
  if (input.itemLevel) {
    for (std::size_t i = 0; i < count; ++i) {
      totals.lines[i].discount = lineDiscountAmount(input.lines[i].discount, amounts[i]);
    }
  } else {
    const Money overall = lineDiscountAmount(input.overallDiscount, totals.subtotal);
    const std::vector<Money> shares = spreadOverallDiscount(overall, amounts);
    for (std::size_t i = 0; i < count; ++i) totals.lines[i].discount = shares[i];
  }

  std::vector<ResolvedTax> resolved;
  Money nets = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const TotalsLine& line = input.lines[i];
    LineTotals& out = totals.lines[i];
    totals.discountTotal = add(totals.discountTotal, out.discount);
    const Money f = add(out.amount, -out.discount);

    // One vector serves all lines, so the previous line's taxes must be cleared first.
    resolved.clear();
    std::int64_t inclusiveRates = 0;  // H
    const ResolvedTax* lastInclusive = nullptr;
    for (const std::string& id : line.taxIds) {
      const TotalsTax& tax = findTax(input.taxes, id);
      std::int64_t rate = tax.rateBp;
      for (const auto& [overrideId, overrideRate] : line.taxRates) {
        // Overrides are checked only for ids the line uses. If an id is listed twice, the last
        // override wins.
        if (overrideId != id) continue;
        if (!overrideRate.whole || overrideRate.value < 0 || overrideRate.value > 10000) {
          throw DomainError("document.invalid_tax_rate",
                            "A tax rate is between 0 and 100 percent: " + overrideRate.text);
        }
        rate = overrideRate.value;
      }
      resolved.push_back({&tax, rate});
      // Withholding takes precedence: a tax with both flags is not contained in the price. The
      // loop below and the branches further down use the same rule and must change together.
      if (tax.inclusive && !tax.withholding) inclusiveRates += rate;
    }
    // The pointer is taken only after `resolved` is complete, since push_back may move the
    // elements and leave an earlier pointer dangling.
    for (const ResolvedTax& r : resolved) {
      if (r.tax->inclusive && !r.tax->withholding) lastInclusive = &r;
    }

    // Takes the contained tax out of the price as f × H / (10000 + H). With f 1001 and two taxes
    // of 900, H is 1800 and 152.69 rounds to 153, leaving 848 taxable.
    const Money g = inclusiveRates == 0 ? 0 : mulDiv(f, inclusiveRates, 10000 + inclusiveRates);
    out.taxable = add(f, -g);
    Money rest = g;
    Money exclusive = 0;
    Money withheld = 0;
    for (const ResolvedTax& r : resolved) {
      Money t;
      if (r.tax->withholding) {
        t = applyBp(out.taxable, r.rate);
        withheld = add(withheld, t);
      } else if (r.tax->inclusive) {
        // Inclusive taxes all at 0 contain nothing; there is nothing to divide.
        t = &r == lastInclusive ? rest : (inclusiveRates == 0 ? 0 : mulDiv(g, r.rate, inclusiveRates));
        // The last inclusive tax takes what remains of g, so the parts add up to it exactly: 153
        // split over two equal rates gives 77 and 76.
        rest -= t;
      } else {
        t = applyBp(out.taxable, r.rate);
        exclusive = add(exclusive, t);
      }
      addTo(out.taxByTax, r.tax->id, t);
      addTo(totals.taxByTax, r.tax->id, t);
    }
    // Withholding is no part of the tax figure; it only lowers the net.
    out.tax = add(g, exclusive);
    out.net = add(add(f, exclusive), -withheld);
    totals.inclusiveTaxTotal = add(totals.inclusiveTaxTotal, g);
    totals.exclusiveTaxTotal = add(totals.exclusiveTaxTotal, exclusive);
    totals.withholdingTotal = add(totals.withholdingTotal, withheld);
    totals.taxableTotal = add(totals.taxableTotal, out.taxable);
    nets = add(nets, out.net);
  }

  // Checked before `value` is read, since it is 0 for a number that is not whole.
  if (!isSafeWhole(input.shipping) || input.shipping.value < 0) {
    throw DomainError("document.invalid_amount",
                      "Shipping must be a non-negative integer: " + input.shipping.text);
  }
  if (!isSafeWhole(input.adjustment)) {
    throw DomainError("document.invalid_amount",
                      "Adjustment must be a whole number of cents: " + input.adjustment.text);
  }
  totals.shipping = input.shipping.value;
  totals.adjustment = input.adjustment.value;
  // The sign is tested on the plain sum before add() runs, so a negative total gets the
  // adjustment's error and not the range error.
  const i128 total = static_cast<i128>(nets) + totals.shipping + totals.adjustment;
  if (total < 0) {
    throw DomainError("document.adjustment_too_large", "The adjustment makes the total negative");
  }
  totals.total = add(add(nets, totals.shipping), totals.adjustment);
  totals.taxTotal = add(totals.inclusiveTaxTotal, totals.exclusiveTaxTotal);
  return totals;
}

std::optional<Discount> discountFromJson(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (!value.is_object()) {
    throw DomainError("document.invalid_input", "A discount is an object: " + value.dump());
  }
  const std::string kind = value.value("kind", "");
  // A missing `bp` or `minor` becomes null, which fromJson refuses as not a number.
  if (kind == "percent") return Discount{DiscountKind::kPercent, InputNumber::fromJson(value.value("bp", json()))};
  if (kind == "amount") return Discount{DiscountKind::kAmount, InputNumber::fromJson(value.value("minor", json()))};
  throw DomainError("document.invalid_input", "Unknown discount kind: " + data::quoted(kind));
}

json discountToJson(const std::optional<Discount>& discount) {
  if (!discount) return nullptr;
  if (discount->kind == DiscountKind::kPercent) return {{"kind", "percent"}, {"bp", discount->value.toJson()}};
  return {{"kind", "amount"}, {"minor", discount->value.toJson()}};
}

namespace {

// Missing and null both count as 0; other values that are not numbers fail.
InputNumber numberOr0(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return InputNumber::of(0);
  return InputNumber::fromJson(*found);
}

// Order and duplicates are kept. The order matters, as the last inclusive tax takes the rounding
// rest.
std::vector<std::string> idList(const json& value) {
  std::vector<std::string> ids;
  if (value.is_null()) return ids;
  if (!value.is_array()) throw DomainError("document.invalid_input", "Tax ids are a list");
  for (const json& id : value) {
    if (!id.is_string()) throw DomainError("document.invalid_input", "A tax id is a text");
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace

TotalsInput totalsInputFromJson(const json& value) {
  TotalsInput input;
  for (const json& line : value.value("lines", json::array())) {
    TotalsLine out;
    out.rate = numberOr0(line, "rate");
    out.qty = numberOr0(line, "qty");
    out.taxIds = idList(line.value("taxIds", json()));
    // `taxRates` that is not an object is ignored, and the taxes' own rates apply.
    if (auto rates = line.find("taxRates"); rates != line.end() && rates->is_object()) {
      for (const auto& [id, rate] : rates->items()) out.taxRates.emplace_back(id, InputNumber::fromJson(rate));
    }
    out.discount = discountFromJson(line.value("discount", json()));
    input.lines.push_back(std::move(out));
  }
  for (const json& tax : value.value("taxes", json::array())) {
    // `id` and `rateBp` are required; the two flags default to false, which makes a plain
    // exclusive tax.
    input.taxes.push_back({tax.at("id").get<std::string>(), tax.at("rateBp").get<std::int64_t>(),
                           tax.value("inclusive", false), tax.value("withholding", false)});
  }
  // Anything but "item" means the overall level.
  input.itemLevel = value.value("discountLevel", "overall") == "item";
  input.overallDiscount = discountFromJson(value.value("overallDiscount", json()));
  input.shipping = numberOr0(value, "shipping");
  input.adjustment = numberOr0(value, "adjustment");
  return input;
}

json totalsToJson(const DocumentTotals& totals) {
  auto taxObject = [](const TaxAmounts& amounts) {
    // Starts as an explicit object so that a line without taxes gives {} and not null; `lines`
    // below starts as an array for the same reason.
    json object = json::object();
    for (const auto& [id, amount] : amounts) object[id] = amount;
    return object;
  };
  json lines = json::array();
  for (const LineTotals& line : totals.lines) {
    lines.push_back({{"amount", line.amount},
                     {"discount", line.discount},
                     {"taxable", line.taxable},
                     {"tax", line.tax},
                     {"net", line.net},
                     {"taxByTax", taxObject(line.taxByTax)}});
  }
  return {{"lines", std::move(lines)},
          {"subtotal", totals.subtotal},
          {"discountTotal", totals.discountTotal},
          {"taxableTotal", totals.taxableTotal},
          {"taxByTax", taxObject(totals.taxByTax)},
          {"taxTotal", totals.taxTotal},
          {"inclusiveTaxTotal", totals.inclusiveTaxTotal},
          {"exclusiveTaxTotal", totals.exclusiveTaxTotal},
          {"withholdingTotal", totals.withholdingTotal},
          {"shipping", totals.shipping},
          {"adjustment", totals.adjustment},
          {"total", totals.total}};
}

}  // namespace vorn::areas::documents
