// cctvPage and cctvCounts: the project list by status, newest start first, and how many
// projects each status holds.
#include "areas/cctv/plan.hpp"

namespace vorn::areas::cctv {

using nlohmann::json;

namespace {

// The filter of both: dates on the start date, and a search over number, name, site and the
// customer's name and phone.
std::string filterSql() {
  // Both callers must bind ?1 to ?4 in this order: organisation, from, to, search pattern. A null
  // in one of the last three turns that condition off, and both date bounds are inclusive. The
  // document is joined from the left so that projects without an invoice stay in the list.
  return " FROM cctv_project c JOIN party p ON p.id = c.party_id LEFT JOIN document d ON d.id = "
         "c.invoice_document_id WHERE c.org_id = ?1 AND (?2 IS NULL OR c.started_on >= ?2) AND (?3 IS NULL OR "
         "c.started_on <= ?3) AND (?4 IS NULL OR c.number LIKE ?4 ESCAPE '!' OR c.name LIKE ?4 ESCAPE '!' OR "
         "coalesce(c.site, '') LIKE ?4 ESCAPE '!' OR p.name LIKE ?4 ESCAPE '!' OR coalesce(p.phone, '') LIKE ?4 "
         "ESCAPE '!')";
}

// Builds a "contains" pattern whose escape sign must stay the same as the ESCAPE '!' in filterSql.
// The search " 50% " becomes "%50!%%", which finds the literal text 50%. A search that is empty or
// only spaces gives no pattern, so it filters nothing instead of matching nothing.
std::optional<std::string> likeOf(const std::optional<std::string>& search) {
  if (!search) return std::nullopt;
  std::string text;
  for (char c : *search) {
    // The escape sign itself is escaped too, or a typed "!" would change the meaning of the
    // character after it.
    if (c == '!' || c == '%' || c == '_') text += '!';
    text += c;
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  return "%" + text.substr(first, text.find_last_not_of(' ') - first + 1) + "%";
}

}  // namespace

json cctvPage(Ctx& ctx, const CctvPageArgs& args) {
  // The page continues from the last row seen, not from an offset, so projects added meanwhile do
  // not shift it. The three columns compared with the cursor must be those of the ORDER BY, in the
  // same order; created_at and id settle the order of projects that start on the same day.
  std::string sql =
      "SELECT c.id, c.number, c.name, c.site, c.party_id, p.name, c.status, c.started_on, c.completed_on, "
      "d.number, c.created_at" +
      filterSql() +
      " AND (?5 = 'all' OR (?5 = 'active' AND c.status IN ('open','at_site')) OR c.status = ?5)"
      " AND (?6 IS NULL OR (c.started_on, c.created_at, c.id) < (?6, ?7, ?8))"
      " ORDER BY c.started_on DESC, c.created_at DESC, c.id DESC LIMIT ?9";
  // A null date makes the cursor condition true for every row, so the zero and the empty id below
  // are not looked at on the first page.
  std::optional<std::string> afterDate;
  std::int64_t afterCreated = 0;
  std::string afterId;
  // Anything but an array of three, such as null, means the first page. The parts are read in the
  // order in which each row's cursor is written below.
  if (args.after.is_array() && args.after.size() == 3) {
    afterDate = args.after[0].get<std::string>();
    afterCreated = args.after[1].get<std::int64_t>();
    afterId = args.after[2].get<std::string>();
  }
  json rows = json::array();
  // One row more than asked for is fetched to learn whether another page exists. With a limit of
  // 20 and 21 rows found, 20 are returned and more is true; with exactly 20 found it is false.
  const auto found = ctx.db().all(sql, ctx.orgId(), args.from, args.to, likeOf(args.search), args.status, afterDate,
                                  afterCreated, afterId, args.limit + 1);
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < args.limit; ++i) {
    const data::Row& r = found[i];
    rows.push_back({{"id", r.get<std::string>(0)},
                    {"number", r.get<std::string>(1)},
                    {"name", r.get<std::string>(2)},
                    {"site", r.isNull(3) ? json(nullptr) : json(r.get<std::string>(3))},
                    {"partyId", r.get<std::string>(4)},
                    {"partyName", r.get<std::string>(5)},
                    {"status", r.get<std::string>(6)},
                    {"startedOn", r.get<std::string>(7)},
                    {"completedOn", r.isNull(8) ? json(nullptr) : json(r.get<std::string>(8))},
                    {"invoiceNumber", r.isNull(9) ? json(nullptr) : json(r.get<std::string>(9))},
                    {"cursor", {r.get<std::string>(7), r.get<std::int64_t>(10), r.get<std::string>(0)}}});
  }
  return {{"rows", rows}, {"more", static_cast<std::int64_t>(found.size()) > args.limit}};
}

// Takes the same dates and search as the page but no status, so the counts show what each status
// would list under the same filter.
json cctvCounts(Ctx& ctx, const CctvCountsArgs& args) {
  // GROUP BY gives no row for a status without projects, so the zeros have to be set beforehand.
  json counts = {{"all", 0}, {"active", 0}, {"open", 0}, {"at_site", 0}, {"completed", 0}, {"void", 0}};
  for (const data::Row& r : ctx.db().all("SELECT c.status, count(*)" + filterSql() + " GROUP BY c.status",
                                         ctx.orgId(), args.from, args.to, likeOf(args.search))) {
    const std::string status = r.get<std::string>(0);
    const std::int64_t n = r.get<std::int64_t>(1);
    counts[status] = n;
    counts["all"] = counts["all"].get<std::int64_t>() + n;
    // The two sums overlap with the single counts: 3 open, 2 at the site and 5 completed give
    // active 5 and all 10.
    if (status == "open" || status == "at_site") counts["active"] = counts["active"].get<std::int64_t>() + n;
  }
  return counts;
}

}  // namespace vorn::areas::cctv
