/*
 * Builds the SQL pieces and JSON envelope that carry a list query from page to page. The order
 * clause and the keyset condition must be made from the same terms, because the condition restates
 * that order as comparisons with the last row shown. Cursor values are bound through placeholders,
 * while sort expressions go into the SQL as text. The remaining functions check the page
 * arguments, trim the extra row and escape search text.
 */
#include "data/paging.hpp"

#include <stdexcept>

namespace vorn::data {

namespace {

// The error text in pageRequest spells this number out, so the two change together.
constexpr int kMaxPageSize = 500;

// "(expression)", so that an operator inside the expression cannot bind to the comparison.
std::string grouped(const SortTerm& term) {
  std::string sql;
  sql.reserve(term.expression.size() + 2);
  sql.append("(").append(term.expression).append(")");
  return sql;
}

// Rows strictly after the cursor value `value` on one term, in the term's own order.
std::string afterOne(const SortTerm& term, const nlohmann::json& value,
                     std::vector<nlohmann::json>& params) {
  const std::string e = grouped(term);
  // A NULL cursor binds no value, so nothing is pushed to params on this path.
  if (value.is_null()) {
    // Every NULL ties; after the NULLs come the non-NULL keys only when NULLs sort first.
    return term.nulls == NullsAt::kFirst ? e + " IS NOT NULL" : std::string("0");
  }
  params.push_back(value);
  std::string compare = e;
  compare.append(term.direction == SortDirection::kAsc ? " > ?" : " < ?");
  // A comparison with NULL is not true, so it leaves out NULL keys. That is right when NULLs came
  // first and are already passed; when they come last they are still ahead and need the added IS
  // NULL.
  if (term.nulls == NullsAt::kFirst) return compare;
  std::string sql = "(";
  sql.append(compare).append(" OR ").append(e).append(" IS NULL)");
  return sql;
}

// SQL's "= ?" is never true for NULL, so a tie between NULL keys has to be tested with IS NULL.
std::string equalOne(const SortTerm& term, const nlohmann::json& value,
                     std::vector<nlohmann::json>& params) {
  if (value.is_null()) return grouped(term) + " IS NULL";
  params.push_back(value);
  return grouped(term) + " = ?";
}

}  // namespace

std::string orderClause(std::span<const SortTerm> terms) {
  std::string sql = "ORDER BY ";
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += terms[i].expression;
    sql += terms[i].direction == SortDirection::kAsc ? " ASC" : " DESC";
    sql += terms[i].nulls == NullsAt::kFirst ? " NULLS FIRST" : " NULLS LAST";
  }
  return sql;
}

KeysetCondition keysetAfter(std::span<const SortTerm> terms,
                            std::span<const nlohmann::json> values) {
  if (terms.empty() || terms.size() != values.size()) {
    throw std::logic_error("keysetAfter: one value per term");
  }
  // after(1..n) = after(1) OR (equal(1) AND after(2..n)), built from the last term back.
  KeysetCondition condition;
  std::string sql;
  // For terms a and b, both ascending with NULLs first and non-NULL values, this gives ((a) > ? OR
  // ((a) = ? AND ((b) > ?))) with params a, a, b. Values are pushed in the order their
  // placeholders appear.
  for (std::size_t i = 0; i < terms.size(); ++i) {
    bool last = i + 1 == terms.size();
    sql.append("(").append(afterOne(terms[i], values[i], condition.params));
    if (!last) {
      sql.append(" OR (").append(equalOne(terms[i], values[i], condition.params)).append(" AND ");
    }
  }
  // Each term but the last leaves two parentheses open, its own and the one after OR; the last
  // leaves one.
  for (std::size_t i = 0; i + 1 < terms.size(); ++i) sql += "))";
  sql += ")";
  condition.sql = std::move(sql);
  return condition;
}

PageRequest pageRequest(const nlohmann::json& args) {
  // The limit starts at 0, so a missing or non-integer limit fails the range check below.
  PageRequest request{nullptr, 0};
  if (args.is_object()) {
    if (auto after = args.find("after"); after != args.end()) request.after = *after;
    if (auto limit = args.find("limit"); limit != args.end() && limit->is_number_integer()) {
      request.limit = limit->get<int>();
    }
  }
  if (request.limit < 1 || request.limit > kMaxPageSize) {
    throw std::invalid_argument("a page holds 1 to 500 rows");
  }
  return request;
}

nlohmann::json pageOf(std::vector<nlohmann::json> rows, int limit) {
  // With a limit of 50, 51 rows mean another page exists, and the 51st is dropped.
  bool more = rows.size() > static_cast<std::size_t>(limit);
  if (more) rows.resize(static_cast<std::size_t>(limit));
  return {{"rows", std::move(rows)}, {"more", more}};
}

std::string likeContains(std::string_view text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '!' || c == '%' || c == '_') pattern += '!';
    pattern += c;
  }
  pattern += '%';
  return pattern;
}

}  // namespace vorn::data
