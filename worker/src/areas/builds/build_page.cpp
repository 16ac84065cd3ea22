// buildPage and buildTotals: the build list, newest build date first, with its filters; and
// the count and price sum of what the filters keep. A row's price is its typed total, or its
// parts' list less the build discount.
#include <deque>

#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

namespace {

// Lists builds a page at a time and sums the same selection. whereOf turns the filters into one
// SQL condition with its parameters, and both buildPage and buildTotals append it to kFrom, so the
// list and the totals choose their builds by the same rules. Placeholders are bare question marks
// bound by position, so SQL text and parameters must be appended in the same order. buildPage then
// adds its cursor condition and limit, and rowPrice prices the rows of both. A Where has to
// outlive its query, since its parameters point into its texts.
struct Where {
  std::string sql;
  std::vector<data::Param> params;
  std::deque<std::string> texts;  // owned texts the parameters borrow (a deque keeps them in place)
};

// Returns a reference that stays valid while more texts are added, because push_back on a deque
// moves no existing element. In a vector, growth would move the strings and leave earlier views
// dangling.
const std::string& keep(Where& where, std::string text) {
  where.texts.push_back(std::move(text));
  return where.texts.back();
}

// The shop condition always comes first, so the result is never empty and each later piece can
// start with AND. With only `from` set, the SQL is "b.org_id = ? AND b.built_on >= ?" with two
// parameters.
Where whereOf(data::OperationContext& ctx, const std::optional<BuildFilters>& given) {
  const BuildFilters filters = given.value_or(BuildFilters{});
  Where where;
  where.sql = "b.org_id = ?";
  where.params.emplace_back(std::string_view(keep(where, ctx.orgId())));
  // A named status wins over hideVoid, so asking for "void" shows void builds even when hideVoid
  // is set.
  if (filters.status) {
    where.sql += " AND b.status = ?";
    where.params.emplace_back(std::string_view(keep(where, *filters.status)));
  } else if (filters.hideVoid) {
    where.sql += " AND b.status <> 'void'";
  }
  // Stands beside the status condition and does not replace it: when both are given, both must
  // hold.
  if (filters.sale) {
    where.sql += " AND b.status = ?";
    where.params.emplace_back(std::string_view(keep(where, *filters.sale)));
  }
  // EXISTS keeps a build with several matching covers to one row, where a join would repeat it and
  // count its price more than once.
  if (filters.warranty) {
    const std::string& today = keep(where, todayOf(ctx));
    where.sql += " AND EXISTS (SELECT 1 FROM warranty_cover c WHERE c.build_id = b.id AND c.kind = 'build' AND "
                 "c.status = 'active' AND ";
    // A cover that ends today is still active, and expired starts the day after. Any other value
    // means expiring soon: with expiringDays 30, the end date lies from today to 30 days ahead,
    // both ends included.
    if (*filters.warranty == "active") {
      where.sql += "c.end_on >= ?)";
      where.params.emplace_back(std::string_view(today));
    } else if (*filters.warranty == "expired") {
      where.sql += "c.end_on < ?)";
      where.params.emplace_back(std::string_view(today));
    } else {
      where.sql += "c.end_on >= ? AND c.end_on <= date(?, '+' || ? || ' days'))";
      where.params.emplace_back(std::string_view(today));
      where.params.emplace_back(std::string_view(today));
      where.params.emplace_back(filters.expiringDays);
    }
  }
  if (filters.partyId) {
    where.sql += " AND b.party_id = ?";
    where.params.emplace_back(std::string_view(keep(where, *filters.partyId)));
  }
  if (filters.from) {
    where.sql += " AND b.built_on >= ?";
    where.params.emplace_back(std::string_view(keep(where, *filters.from)));
  }
  if (filters.to) {
    where.sql += " AND b.built_on <= ?";
    where.params.emplace_back(std::string_view(keep(where, *filters.to)));
  }
  // An empty search, or one of spaces only, adds no condition.
  const auto first = filters.search.find_first_not_of(' ');
  if (first != std::string::npos) {
    const std::string search = filters.search.substr(first, filters.search.find_last_not_of(' ') - first + 1);
    std::string pattern = "%";
    for (char c : search) {
      // Escapes the LIKE wildcards and the escape character itself, so they match as typed: a
      // search for 50% becomes the pattern %50\%%.
      if (c == '%' || c == '_' || c == '\\') pattern += '\\';
      pattern += c;
    }
    pattern += "%";
    const std::string& like = keep(where, pattern);
    where.sql += " AND (b.name LIKE ?1x ESCAPE '\\' OR b.number LIKE ?1x ESCAPE '\\' OR p.name LIKE ?1x ESCAPE '\\')";
    for (int i = 0; i < 3; ++i) {
      // ?1x is only a marker. Each pass turns the leftmost one still there into a bare placeholder
      // and binds the same pattern again, which keeps the three parameters in step with the text.
      const auto at = where.sql.find("?1x");
      where.sql.replace(at, 3, "?");
      where.params.emplace_back(std::string_view(like));
    }
  }
  // Returning must not copy: the parameters view strings inside texts, and a moved deque keeps its
  // elements in place, while a copy would leave the views on destroyed strings.
  return where;
}

// The list price of a build's row: the typed total, or the parts' list (each rounded to a
// whole minor unit) less the build discount.
Money rowPrice(data::OperationContext& ctx, const std::string& buildId, std::optional<Money> manual,
               const std::optional<std::string>& discountKind, std::int64_t discountValue) {
  // A typed total is final: neither the parts nor the build discount are looked at.
  if (manual) return *manual;
  Money list = 0;
  for (const data::Row& row : ctx.db().all("SELECT qty, rate FROM pc_build_part WHERE build_id = ?1", buildId)) {
    // Quantities are in thousandths: 1500 at a rate of 200 adds 300.
    list += data::mulDiv(row.get<std::int64_t>(0), row.get<std::int64_t>(1), 1000);
  }
  if (!discountKind) return list;
  // Percentages are in hundredths of a percent: 1000 on a list of 20000 takes off 2000 and leaves
  // 18000.
  if (*discountKind == "percent") return list - data::mulDiv(list, discountValue, 10000);
  // An amount larger than the list is cut to it, so the price stops at 0.
  return list - std::min(list, discountValue);
}

// The left join keeps builds that have no party. The aliases b and p are the ones whereOf writes
// into its conditions.
constexpr const char* kFrom = " FROM pc_build b LEFT JOIN party p ON p.id = b.party_id WHERE ";

}  // namespace

json buildPage(Ctx& ctx, const BuildPageArgs& args) {
  Where where = whereOf(ctx, args.filters);
  // Declared outside the block because the parameters view these strings until the query has run.
  std::string afterOn, afterId;
  // A cursor is the [built_on, created_at, id] a row was returned with; anything but an array of
  // three gives the first page. The strict comparison runs over the same three columns as the
  // sort, so the next page starts right after that row, even among builds of one date.
  if (args.after.is_array() && args.after.size() == 3) {
    afterOn = args.after[0].get<std::string>();
    afterId = args.after[2].get<std::string>();
    where.sql += " AND (b.built_on, b.created_at, b.id) < (?, ?, ?)";
    where.params.emplace_back(std::string_view(afterOn));
    where.params.emplace_back(args.after[1].get<std::int64_t>());
    where.params.emplace_back(std::string_view(afterId));
  }
  where.params.emplace_back(args.limit + 1);
  const std::string sql =
      std::string("SELECT b.id, b.number, b.name, b.party_id, p.name, b.status, b.built_on, (SELECT count(*) FROM "
                  "pc_build_part WHERE build_id = b.id), b.manual_total, b.discount_kind, b.discount_value, "
                  "b.warranty_value, b.warranty_unit, b.created_at") +
      kFrom + where.sql + " ORDER BY b.built_on DESC, b.created_at DESC, b.id DESC LIMIT ?";
  json rows = json::array();
  bool more = false;
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{std::span<const data::Param>(where.params), nullptr})) {
    // The query asks for one row more than the limit. With a limit of 20, a 21st row sets `more`
    // and is not returned.
    if (static_cast<std::int64_t>(rows.size()) == args.limit) {
      more = true;
      break;
    }
    const std::string id = row.get<std::string>(0);
    rows.push_back({{"id", id},
                    {"number", row.get<std::string>(1)},
                    {"name", row.get<std::string>(2)},
                    {"partyId", row.isNull(3) ? json() : json(row.get<std::string>(3))},
                    {"partyName", row.isNull(4) ? json() : json(row.get<std::string>(4))},
                    {"status", row.get<std::string>(5)},
                    {"builtOn", row.get<std::string>(6)},
                    {"partCount", row.get<std::int64_t>(7)},
                    {"price", rowPrice(ctx, id, row.get<std::optional<std::int64_t>>(8),
                                       row.get<std::optional<std::string>>(9), row.get<std::int64_t>(10))},
                    {"warranty", {{"value", row.get<std::int64_t>(11)}, {"unit", row.get<std::string>(12)}}},
                    {"cursor", json::array({row.get<std::string>(6), row.get<std::int64_t>(13), id})}});
  }
  return {{"rows", rows}, {"more", more}};
}

json buildTotals(Ctx& ctx, const BuildTotalsArgs& args) {
  Where where = whereOf(ctx, args.filters);
  std::int64_t count = 0;
  Money total = 0;
  for (const data::Row& row :
       ctx.db().allWith(std::string("SELECT b.id, b.manual_total, b.discount_kind, b.discount_value") + kFrom + where.sql,
                        data::Bindings{std::span<const data::Param>(where.params), nullptr})) {
    ++count;
    // No cursor or limit applies here, so the sum runs over every build the filters keep. A build
    // without a typed total costs one more query for its parts.
    total += rowPrice(ctx, row.get<std::string>(0), row.get<std::optional<std::int64_t>>(1),
                      row.get<std::optional<std::string>>(2), row.get<std::int64_t>(3));
  }
  return {{"count", count}, {"total", total}};
}

}  // namespace vorn::areas::builds
