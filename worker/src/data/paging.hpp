// Keyset paging for list queries. A list query reads `limit` + 1 rows in a fixed order
// whose last term is the record id and answers {rows, more}; the next page starts after
// the last row shown, whose `cursor` holds its sort values. Sort terms may be nullable:
// each term places its NULLs explicitly (first or last) in both the order clause and the
// page condition, so rows whose sort key is NULL are neither lost nor repeated between
// pages. Pure functions, safe on any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"

namespace vorn::data {

enum class SortDirection { kAsc, kDesc };
enum class NullsAt { kFirst, kLast };

struct SortTerm {
  std::string expression;  // SQL text of the sort expression, written by the query's author
  SortDirection direction = SortDirection::kAsc;
  NullsAt nulls = NullsAt::kLast;
};

// A page condition: SQL text with `?` placeholders and the values they bind, in order.
struct KeysetCondition {
  std::string sql;
  std::vector<nlohmann::json> params;
};

// "ORDER BY" text for the terms, each with its direction and NULL placement.
std::string orderClause(std::span<const SortTerm> terms);

// The condition that selects the rows after the cursor `values` (one per term, null for a
// NULL key). A different number of values and terms, or no terms, is the programming
// fault std::logic_error "keysetAfter: one value per term".
KeysetCondition keysetAfter(std::span<const SortTerm> terms,
                            std::span<const nlohmann::json> values);

struct PageRequest {
  nlohmann::json after;  // null for the first page, else the cursor of the last row shown
  int limit;
};

// Reads `after` and `limit` from a list query's arguments; `limit` must be 1..500.
PageRequest pageRequest(const nlohmann::json& args);

// {rows, more} from up to limit + 1 rows read in order.
nlohmann::json pageOf(std::vector<nlohmann::json> rows, int limit);

// The shared search pattern for LIKE ... ESCAPE '!': the text with '!', '%' and '_'
// escaped by '!', between two '%'.
std::string likeContains(std::string_view text);

}  // namespace vorn::data
