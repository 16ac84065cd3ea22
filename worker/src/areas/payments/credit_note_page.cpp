// creditNotePage: one page of the shop's issued credit notes, with what each has allocated,
// refunded and left, in the date, amount or client order.
#include <stdexcept>

#include "areas/payments/credit_notes.hpp"
#include "areas/payments/operations.generated.hpp"
#include "data/paging.hpp"

namespace vorn::areas::payments {

using data::SortDirection;
using data::SortTerm;
using nlohmann::json;

namespace {

json creditCursorValue(const json& cursor, const char* key) {
  if (!cursor.is_object() || !cursor.contains(key))
    throw std::invalid_argument("creditNotePage: the cursor is a row's of the same order");
  return cursor.at(key);
}

json creditKeyJson(const data::Value& value) {
  if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  return nullptr;
}

}  // namespace

json creditNotePage(Ctx& ctx, const CreditNotePageArgs& args) {
  CreditNoteFilters filters;
  filters.sort = args.sort;
  filters.search = args.search.value_or("");
  filters.partyId = args.partyId.value_or("");
  filters.made = args.made;
  filters.from = args.from.value_or("");
  filters.to = args.to.value_or("");

  std::vector<SortTerm> terms;
  std::vector<const char*> cursorKeys;
  if (filters.sort == "amount") {
    terms = {{"d.total", SortDirection::kDesc}, {"d.id", SortDirection::kDesc}};
    cursorKeys = {"k", "i"};
  } else if (filters.sort == "client") {
    terms = {{creditNoteSortKey(ctx, filters), SortDirection::kAsc},
             {"d.issue_date", SortDirection::kDesc},
             {"d.id", SortDirection::kDesc}};
    cursorKeys = {"k", "d", "i"};
  } else {
    terms = {{"d.issue_date", SortDirection::kDesc},
             {"d.created_at", SortDirection::kDesc},
             {"d.id", SortDirection::kDesc}};
    cursorKeys = {"d", "c", "i"};
  }

  // In the date order the index of the shop's documents walks the notes in order, so one
  // statement reads the page with its sums, computed for the rows kept alone. The other
  // orders sort every note the filters keep: the page is chosen over the keys alone, and
  // what each note has allocated and refunded is then read for the rows kept, not for every
  // note the sort has to look at.
  const bool byIndex = filters.sort == "date";
  std::vector<json> params;
  std::string keys = creditNoteSelect(ctx, filters, params, !byIndex);
  if (!args.after.is_null()) {
    std::vector<json> values;
    for (const char* key : cursorKeys) values.push_back(creditCursorValue(args.after, key));
    data::KeysetCondition condition = data::keysetAfter(terms, values);
    keys += " AND " + condition.sql;
    params.insert(params.end(), condition.params.begin(), condition.params.end());
  }
  keys += " " + data::orderClause(terms) + " LIMIT ?";
  params.push_back(args.limit + 1);
  std::string sql;
  if (byIndex) {
    sql = std::move(keys);
  } else {
    std::vector<SortTerm> pageTerms = terms;
    for (SortTerm& term : pageTerms) {
      if (term.expression == "d.issue_date") term.expression = "pg.issue_date";
      else if (term.expression == "d.created_at") term.expression = "pg.created_at";
      else if (term.expression == "d.id") term.expression = "pg.id";
      else if (term.expression == "d.total") term.expression = "pg.total";
      else term.expression = "pg.k";
    }
    sql = "SELECT d.id, d.number, d.party_id, p.name AS party_name, d.issue_date, d.total, "
          "d.created_at, r.id AS return_id, r.number AS return_number, " +
          std::string(kCreditNoteSums) + ", pg.k AS k FROM (" + keys +
          ") pg JOIN document d ON d.id = pg.id JOIN party p ON p.id = d.party_id "
          "LEFT JOIN document r ON r.id = d.source_document_id AND r.type = 'sales_return' " +
          data::orderClause(pageTerms);
  }

  std::vector<data::Param> bound;
  bound.reserve(params.size());
  for (const json& value : params) bound.push_back(data::toParam(value));
  // Both statements answer the same columns: id, number, party_id, party_name, issue_date,
  // total, created_at, return_id, return_number, allocated, refunded, k.
  std::vector<json> rows;
  rows.reserve(static_cast<std::size_t>(args.limit) + 1);
  // Each row's answer is built as SQLite steps to it, its texts read in place: the result is
  // never gathered first. Members are put in one by one: an object built from a braced list
  // first makes every member a two-element array and copies it over, several times the work.
  ctx.db().eachWith(sql, data::Bindings{bound, nullptr}, [&](const data::RowView& row) {
    const std::int64_t total = row.get<std::int64_t>(5);
    const std::int64_t allocated = row.get<std::int64_t>(9);
    const std::int64_t refunded = row.get<std::int64_t>(10);
    const auto id = row.get<std::string_view>(0);
    const auto issueDate = row.get<std::string_view>(4);
    const auto returnId = row.get<std::optional<std::string_view>>(7);
    const auto viewOrNull = [](std::optional<std::string_view> text) { return text ? json(*text) : json(); };
    // The cursor holds only the keys the order pages by.
    json::object_t cursor;
    for (const char* key : cursorKeys) {
      switch (*key) {
        case 'k':
          cursor.emplace(key, creditKeyJson(row.value(11)));
          break;
        case 'd':
          cursor.emplace(key, issueDate);
          break;
        case 'c':
          cursor.emplace(key, row.get<std::int64_t>(6));
          break;
        default:
          cursor.emplace(key, id);
          break;
      }
    }
    json::object_t out;
    out.emplace("id", id);
    out.emplace("number", viewOrNull(row.get<std::optional<std::string_view>>(1)));
    out.emplace("partyId", row.get<std::string_view>(2));
    out.emplace("partyName", row.get<std::string_view>(3));
    out.emplace("issueDate", issueDate);
    out.emplace("total", total);
    out.emplace("allocated", allocated);
    out.emplace("refunded", refunded);
    out.emplace("balance", total - allocated - refunded);
    out.emplace("made", returnId ? "return" : "client");
    out.emplace("sourceReturnId", viewOrNull(returnId));
    out.emplace("sourceReturnNumber", viewOrNull(row.get<std::optional<std::string_view>>(8)));
    out.emplace("cursor", std::move(cursor));
    rows.emplace_back(std::move(out));
  });
  return data::pageOf(std::move(rows), static_cast<int>(args.limit));
}

}  // namespace vorn::areas::payments
