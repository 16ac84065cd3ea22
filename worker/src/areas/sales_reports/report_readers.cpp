// The shared readers of the sales and purchase reports: one query each, the record filters
// bound as parameters.
#include "areas/sales_reports/report_readers.hpp"

#include "areas/reports/services.hpp"
#include "data/collation.hpp"
#include "data/time_range.hpp"

namespace vorn::areas::sales_reports {

using nlohmann::json;

namespace {


// Reads documents, their lines and payments for the reports, and supplies the shared name order,
// period windows and drill targets. reportDocuments runs first and its result is handed to
// reportLines, whose lines point back by index, so the vector must not be reordered or shortened
// while those lines are in use. Document amounts stay as stored, with the sign beside them, while
// line amounts are returned already signed. Nullable text columns go through textOf, which turns
// null into an empty string.
std::string textOf(const data::Row& row, const char* column) {
  return row.get<std::optional<std::string>>(column).value_or("");
}

}  // namespace

// The product filters are EXISTS tests, not joins, so a document with three matching lines still
// comes back once. The two are tested apart: one line may satisfy the product and another the
// category, whereas reportLines asks both of the same line and may then return none for that
// document.
std::vector<ReportDocument> reportDocuments(data::OperationContext& ctx, Side side, const ReportCall& call) {
  const bool sales = side == Side::Sales;
  const auto productId = call.filterId("productId");
  const auto productCategoryId = call.filterId("productCategoryId");
  const auto partyId = call.filterId("partyId");
  const auto partyCategoryId = call.filterId("partyCategoryId");
  // A filter that is not set is bound as null, which makes its condition true for every row. Open
  // ends of the range become kFirstDay and kLastDay. A document counts as pos when it or its
  // source document is marked so, which lets a return follow the sale it came from.
  const auto rows = ctx.db().all(
      "SELECT d.id, d.type, d.number, d.issue_date, d.party_id, p.name AS party_name, p.category_id, "
      "  pc.name AS category_name, d.subtotal, d.discount_total, d.exclusive_tax_total, d.withholding_total, "
      "  d.shipping, d.adjustment, d.total, d.due_date, "
      "  (d.is_pos OR COALESCE(s.is_pos, 0)) AS pos "
      "FROM document d JOIN party p ON p.id = d.party_id "
      "LEFT JOIN party_category pc ON pc.id = p.category_id "
      "LEFT JOIN document s ON s.id = d.source_document_id "
      "WHERE d.org_id = ?1 AND d.type IN (?2, ?3) AND d.status = 'issued' "
      "  AND d.issue_date >= ?4 AND d.issue_date <= ?5 "
      "  AND (?6 IS NULL OR d.party_id = ?6) AND (?7 IS NULL OR p.category_id = ?7) "
      "  AND (?8 IS NULL OR EXISTS (SELECT 1 FROM document_line l WHERE l.document_id = d.id "
      "       AND l.product_id = ?8)) "
      "  AND (?9 IS NULL OR EXISTS (SELECT 1 FROM document_line l JOIN product pr ON pr.id = l.product_id "
      "       WHERE l.document_id = d.id AND pr.category_id = ?9)) "
      "ORDER BY d.issue_date, d.seq, d.created_at, d.id",
      ctx.orgId(), sales ? "invoice" : "purchase", sales ? "sales_return" : "purchase_return",
      call.from.value_or(kFirstDay), call.to.value_or(kLastDay), textOrNull(partyId), textOrNull(partyCategoryId),
      textOrNull(productId), textOrNull(productCategoryId));
  std::vector<ReportDocument> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ReportDocument d;
    d.id = row.get<std::string>("id");
    d.type = row.get<std::string>("type");
    // The query admits only one side's document and its return, so whatever is not an invoice or a
    // purchase is a return and counts as -1.
    d.sign = d.type == "invoice" || d.type == "purchase" ? 1 : -1;
    d.number = textOf(row, "number");
    d.issueDate = row.get<std::string>("issue_date");
    d.partyId = row.get<std::string>("party_id");
    d.partyName = row.get<std::string>("party_name");
    d.categoryId = textOf(row, "category_id");
    d.categoryName = textOf(row, "category_name");
    // The amounts from here on are not multiplied by the sign; a caller that adds up documents has
    // to do it.
    d.subtotal = row.get<std::int64_t>("subtotal");
    d.discountTotal = row.get<std::int64_t>("discount_total");
    d.exclusiveTax = row.get<std::int64_t>("exclusive_tax_total");
    d.withholding = row.get<std::int64_t>("withholding_total");
    d.shipping = row.get<std::int64_t>("shipping");
    d.adjustment = row.get<std::int64_t>("adjustment");
    d.total = row.get<std::int64_t>("total");
    d.dueDate = textOf(row, "due_date");
    d.pos = row.get<bool>("pos");
    out.push_back(std::move(d));
  }
  return out;
}

// Returns lines grouped by document, in the order of the given vector. With wholeDocuments the
// product filters are dropped and every line of each document comes back; without it only the
// matching lines do.
std::vector<ReportLine> reportLines(data::OperationContext& ctx, const std::vector<ReportDocument>& documents,
                                    const ReportCall& call, bool wholeDocuments) {
  std::vector<ReportLine> out;
  if (documents.empty()) return out;
  // The documents' ids travel as one JSON list: one statement however many there are.
  json ids = json::array();
  // The position in this list matters: json_each returns it as the key, which becomes the line's
  // index into documents.
  for (const ReportDocument& d : documents) ids.push_back(d.id);
  const auto productId = wholeDocuments ? std::nullopt : call.filterId("productId");
  const auto productCategoryId = wholeDocuments ? std::nullopt : call.filterId("productCategoryId");
  // The left join keeps lines without a product, though a category filter drops them, since their
  // category is null. Sorting by key and then line number gives the order that the cursor in
  // detailedReport depends on.
  const auto rows = ctx.db().all(
      "SELECT ids.key AS at, l.product_id, pr.name AS product_name, pr.kind AS product_kind, pr.code AS product_code, "
      "  l.description, COALESCE(l.unit, pr.unit) AS unit, l.qty, l.rate, l.amount, l.discount, l.taxable, l.tax, l.net "
      "FROM json_each(?1) ids JOIN document_line l ON l.document_id = ids.value "
      "LEFT JOIN product pr ON pr.id = l.product_id "
      "WHERE (?2 IS NULL OR l.product_id = ?2) AND (?3 IS NULL OR pr.category_id = ?3) "
      "ORDER BY ids.key, l.line_no",
      ids.dump(), textOrNull(productId), textOrNull(productCategoryId));
  for (const auto& row : rows) {
    ReportLine line;
    line.document = static_cast<std::size_t>(row.get<std::int64_t>("at"));
    const int sign = documents[line.document].sign;
    line.productId = textOf(row, "product_id");
    line.productName = textOf(row, "product_name");
    line.productKind = textOf(row, "product_kind");
    line.productCode = textOf(row, "product_code");
    line.description = row.get<std::string>("description");
    line.unit = textOf(row, "unit");
    // All figures of a return are negated, the rate too: quantity 2, rate 50 and amount 100 become
    // -2, -50 and -100. Callers can add lines up as they are and must not apply the sign again.
    line.qty = sign * row.get<std::int64_t>("qty");
    line.rate = sign * row.get<std::int64_t>("rate");
    line.amount = sign * row.get<std::int64_t>("amount");
    line.discount = sign * row.get<std::int64_t>("discount");
    line.taxable = sign * row.get<std::int64_t>("taxable");
    line.tax = sign * row.get<std::int64_t>("tax");
    line.net = sign * row.get<std::int64_t>("net");
    out.push_back(std::move(line));
  }
  return out;
}

// Amounts come back without a sign, with direction and kind beside them, so the caller decides
// what adds and what subtracts. Clients and suppliers are both included, and so are write-offs. A
// payment tied to no document is kept by the left joins, with an empty documentId and pos false.
std::vector<ReportPayment> reportPayments(data::OperationContext& ctx, const ReportCall& call) {
  const auto rows = ctx.db().all(
      "SELECT pay.party_id, p.name AS party_name, p.kind AS party_kind, p.category_id, pc.name AS category_name, "
      "  pay.direction, pay.kind, pay.document_id, pay.amount, pay.paid_on, "
      "  (COALESCE(d.is_pos, 0) OR COALESCE(s.is_pos, 0)) AS pos "
      "FROM payment pay JOIN party p ON p.id = pay.party_id "
      "LEFT JOIN party_category pc ON pc.id = p.category_id "
      "LEFT JOIN document d ON d.id = pay.document_id "
      "LEFT JOIN document s ON s.id = d.source_document_id "
      "WHERE pay.org_id = ?1 AND pay.reversed_at IS NULL "
      "  AND pay.paid_on >= ?2 AND pay.paid_on <= ?3 "
      "  AND (?4 IS NULL OR pay.party_id = ?4) AND (?5 IS NULL OR p.category_id = ?5) "
      "  AND (?6 IS NULL OR pay.method_id = ?6) "
      "ORDER BY pay.paid_on, pay.created_at, pay.id",
      ctx.orgId(), call.from.value_or(kFirstDay), call.to.value_or(kLastDay), textOrNull(call.filterId("partyId")),
      textOrNull(call.filterId("partyCategoryId")), textOrNull(call.filterId("methodId")));
  std::vector<ReportPayment> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    ReportPayment p;
    p.partyId = row.get<std::string>("party_id");
    p.partyName = row.get<std::string>("party_name");
    p.partyKind = row.get<std::string>("party_kind");
    p.categoryId = textOf(row, "category_id");
    p.categoryName = textOf(row, "category_name");
    p.direction = row.get<std::string>("direction");
    p.kind = row.get<std::string>("kind");
    p.documentId = textOf(row, "document_id");
    p.pos = row.get<bool>("pos");
    p.amount = row.get<std::int64_t>("amount");
    p.paidOn = row.get<std::string>("paid_on");
    out.push_back(std::move(p));
  }
  return out;
}

// The id decides between names that compare equal, so two parties of the same name keep a fixed
// order from run to run, and std::sort gets the strict order it requires.
bool nameBefore(const std::string& aName, const std::string& aId, const std::string& bName, const std::string& bId) {
  const int c = data::compareNames(aName, bName);
  return c != 0 ? c < 0 : aId < bId;
}

std::string periodKeyOf(const std::string& date, const std::string& unit) {
  return data::periodKey(date, data::periodUnitFromName(unit));
}

// A month key must begin with year, a separator and a two-digit month: "2024-05" is read as 2024
// and 5, and stoi throws when there are no digits. Any unit but month and week has its key treated
// as a date.
std::string periodLabel(const std::string& key, const std::string& unit) {
  if (unit == "month") return reports::monthLabel(std::stoi(key.substr(0, 4)), std::stoi(key.substr(5, 2)));
  if (unit == "week") {
    const data::DateSpan span = data::periodWindow(key, data::PeriodUnit::Week);
    return reports::weekLabel(span.from, span.to);
  }
  return reports::reportDate(key);
}

// Cuts a period to the range of the call by taking the later start and the earlier end. May 2024
// in a range from 2024-05-10 to 2024-06-15 gives 2024-05-10 to 2024-05-31. An open end cuts
// nothing, and a period wholly outside the range gives a start after its end.
std::pair<std::string, std::string> periodWindowOf(const std::string& key, const std::string& unit,
                                                   const ReportCall& call) {
  data::DateSpan span = data::periodWindow(key, data::periodUnitFromName(unit));
  if (call.from && *call.from > span.from) span.from = *call.from;
  if (call.to && *call.to < span.to) span.to = *call.to;
  return {span.from, span.to};
}

// A value that is not given leaves its key out instead of writing a null, so the target holds only
// the limits the row really has.
json drillTo(Side side, const std::optional<std::string>& partyId, const std::optional<std::string>& productId,
             const std::optional<std::string>& from, const std::optional<std::string>& to) {
  json drill = {{"side", side == Side::Sales ? "sales" : "purchase"}};
  if (partyId) drill["partyId"] = *partyId;
  if (productId) drill["productId"] = *productId;
  if (from) drill["from"] = *from;
  if (to) drill["to"] = *to;
  return drill;
}

}  // namespace vorn::areas::sales_reports
