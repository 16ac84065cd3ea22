// The top-5 reports (5004 clients, 5005 products, 5028 client categories) of the sales
// side: invoices count plus and sales returns minus; the five largest with their shares
// and one row "Others" for the rest, or every row with "Show All".
#include <algorithm>
#include <map>
#include <numeric>

#include "areas/reports/services.hpp"
#include "areas/sales_reports/sales_report_parts.hpp"
#include "data/collation.hpp"

namespace vorn::areas::sales_reports {

using nlohmann::json;

namespace {

// With exactly five rows or fewer no "Others" row is made; the sixth row is the first to bring
// one.
constexpr std::size_t kTop = 5;

// One row of the ranking while it is being summed. The key groups the amounts and settles ties
// between equal names. The "Others" row has an empty key, and a row whose drill stays null gets no
// link.
struct Ranked {
  std::string key;
  std::string label;
  data::Money amount = 0;
  data::Quantity qty = 0;
  std::string unit;
  json drill;
};

// Finds the row of a key, or appends an empty one. The map holds positions because push_back may
// move the rows; for the same reason the returned reference is good only until the next call. The
// label is the one given when the key was first seen.
Ranked& rankedOf(std::vector<Ranked>& rows, std::map<std::string, std::size_t>& at, const std::string& key,
                 const std::string& label) {
  const auto found = at.find(key);
  if (found != at.end()) return rows[found->second];
  at[key] = rows.size();
  rows.push_back({key, label, 0, 0, "", json()});
  return rows.back();
}

// A text line's key and name: its description's first line, trimmed (lower-cased for the key).
std::pair<std::string, std::string> textLine(const std::string& description) {
  // Without a line break find gives npos, so substr takes the whole description. " Delivery \nby
  // van" gives the label "Delivery" and the key "text:delivery"; the prefix keeps typed texts
  // apart from product ids in the same map.
  const std::string first = data::trimText(description.substr(0, description.find('\n')));
  return {"text:" + data::foldName(first), first};
}

}  // namespace

// Shares are in hundredths of a percent, so 10000 is the whole. Without negative amounts they add
// up to exactly 10000: each is rounded down, then the missing units go to the largest remainders.
// Amounts 1, 1, 1 give 3333 each with 9999 handed out, and the first becomes 3334.
std::vector<std::int64_t> sharesOf(const std::vector<data::Money>& amounts) {
  std::vector<std::int64_t> shares(amounts.size(), 0);
  const data::Money total = std::accumulate(amounts.begin(), amounts.end(), data::Money{0});
  // A zero total cannot be divided by and a negative one would turn the signs round, so every
  // share stays 0.
  if (total <= 0) return shares;
  const bool anyNegative = std::any_of(amounts.begin(), amounts.end(), [](data::Money a) { return a < 0; });
  // A negative amount rules out the remainder method, since its remainder would be negative too.
  // Each share is then worked out alone: 300 and -100 have the total 200 and give 15000 and -5000.
  if (anyNegative) {
    for (std::size_t i = 0; i < amounts.size(); ++i) shares[i] = data::mulDiv(amounts[i], 10000, total);
    return shares;
  }
  std::vector<std::pair<std::int64_t, std::size_t>> remainders;  // (fraction, position)
  std::int64_t given = 0;
  for (std::size_t i = 0; i < amounts.size(); ++i) {
    // amount × 10000 fits: amounts are within the money range, far below 2^63 / 10^4.
    const std::int64_t scaled = amounts[i] * 10000;
    shares[i] = scaled / total;
    given += shares[i];
    remainders.emplace_back(scaled % total, i);
  }
  // The stable sort lets the earlier position win when remainders are equal.
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Each rounding down loses less than one unit, so fewer units are missing than there are
  // amounts.
  for (std::size_t k = 0; given < 10000 && k < remainders.size(); ++k, ++given) ++shares[remainders[k].second];
  return shares;
}

// Sums by key, sorts, cuts to the top rows and only then works out the shares. Products are summed
// from document lines, clients and categories from whole document totals.
data::ReportDoc topFiveReport(data::OperationContext& ctx, TopOf of, const ReportCall& call) {
  const std::vector<ReportDocument> documents = reportDocuments(ctx, Side::Sales, call);
  std::vector<Ranked> rows;
  std::map<std::string, std::size_t> at;
  if (of == TopOf::Products) {
    for (const ReportLine& line : reportLines(ctx, documents, call)) {
      // A line without a product is grouped by its text. It gets no drill, as there is no product
      // id to open.
      if (line.productId.empty()) {
        const auto [key, name] = textLine(line.description);
        Ranked& r = rankedOf(rows, at, key, name);
        r.amount += line.net;
        r.qty += line.qty;
        if (r.unit.empty()) r.unit = line.unit;
        continue;
      }
      Ranked& r = rankedOf(rows, at, line.productId, line.productName);
      if (r.drill.is_null()) r.drill = drillTo(Side::Sales, std::nullopt, line.productId, call.from, call.to);
      // The unit shown is that of the product's first sale line.
      if (r.unit.empty()) r.unit = line.unit;
      r.amount += line.net;
      r.qty += line.qty;
    }
  } else {
    for (const ReportDocument& d : documents) {
      if (of == TopOf::Clients) {
        Ranked& r = rankedOf(rows, at, d.partyId, d.partyName);
        if (r.drill.is_null()) r.drill = drillTo(Side::Sales, d.partyId, std::nullopt, call.from, call.to);
        // The sign is applied here, so a return lowers its client's amount.
        r.amount += d.sign * d.total;
      } else {
        // All documents without a category share the key "none" and so make one row.
        Ranked& r = rankedOf(rows, at, d.categoryId.empty() ? "none" : d.categoryId,
                             d.categoryId.empty() ? "Uncategorised" : d.categoryName);
        r.amount += d.sign * d.total;
      }
    }
  }
  // Equal amounts fall back to name and key, so the same data gives the same order and the same
  // five rows.
  std::stable_sort(rows.begin(), rows.end(), [](const Ranked& a, const Ranked& b) {
    if (a.amount != b.amount) return a.amount > b.amount;
    return nameBefore(a.label, a.key, b.label, b.key);
  });
  const bool all = call.extraText("all") == "1";
  std::vector<Ranked> shown;
  if (all || rows.size() <= kTop) {
    shown = rows;
  } else {
    // "Others" is appended after the sort and stays last even when its sum is the largest. It sums
    // amounts only, since the products behind it can have different units.
    shown.assign(rows.begin(), rows.begin() + kTop);
    Ranked others{"", "Others", 0, 0, "", json()};
    for (std::size_t i = kTop; i < rows.size(); ++i) others.amount += rows[i].amount;
    shown.push_back(others);
  }
  std::vector<data::Money> amounts;
  for (const Ranked& r : shown) amounts.push_back(r.amount);
  // The shares are taken over the rows shown, "Others" included, so the cut does not change the
  // total they are measured against.
  const std::vector<std::int64_t> shares = sharesOf(amounts);

  data::ReportDoc doc;
  doc.title = report_frame::reportName(call.id);
  doc.subtitle = report_frame::callSubtitle(ctx, call);
  doc.columns.push_back({"name",
                         of == TopOf::Clients    ? "Client Name"
                         : of == TopOf::Products ? "Product Name"
                                                 : "Category Name",
                         "left"});
  if (of == TopOf::Products) doc.columns.push_back({"qty", "Qty", "right"});
  doc.columns.push_back({"amount", reports::reportLabel("amount"), "right"});
  doc.columns.push_back({"share", "%", "right"});
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Ranked& r = shown[i];
    std::vector<std::string> cells = {r.label};
    // Cells must follow the order of the columns above; the empty key of "Others" leaves its
    // quantity blank.
    if (of == TopOf::Products) cells.push_back(r.key.empty() ? "" : reports::reportQty(r.qty, r.unit));
    cells.push_back(reports::reportMoney(r.amount));
    cells.push_back(reports::reportPercent(shares[i]));
    data::ReportRow row{"row", cells};
    if (!r.drill.is_null()) row.extra = {{"drill", r.drill}};
    doc.rows.push_back(std::move(row));
  }
  return doc;
}

}  // namespace vorn::areas::sales_reports
