// repairPage and repairCounts: the jobs list, newest received first, and how many jobs each
// status holds under the same technician, date and search filters.
#include <cctype>

#include "areas/repairs/jobs.hpp"
#include "areas/repairs/operations.generated.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

namespace {

// ?1 shop, ?2 status (all, open or one), ?3 technician mode (0 any, 1 none, 2 one), ?4 the
// technician, ?5 and ?6 the received dates, ?7 the search in lower case.
constexpr const char* kFilter =
    " FROM repair_job j JOIN party p ON p.id = j.party_id "
    "WHERE j.org_id = ?1 "
    "AND (?2 = 'all' OR (?2 = 'open' AND j.status NOT IN ('delivered', 'returned')) OR j.status = ?2) "
    "AND (?3 = 0 OR (?3 = 1 AND j.technician_id IS NULL) OR (?3 = 2 AND j.technician_id = ?4)) "
    "AND (?5 IS NULL OR j.received_on >= ?5) AND (?6 IS NULL OR j.received_on <= ?6) "
    "AND (?7 IS NULL OR instr(lower(j.number), ?7) > 0 OR instr(lower(p.name), ?7) > 0 "
    "OR instr(lower(coalesce(p.phone, '')), ?7) > 0 OR instr(lower(coalesce(j.serial, '')), ?7) > 0 "
    "OR instr(lower(coalesce(j.brand, '')), ?7) > 0 OR instr(lower(coalesce(j.model, '')), ?7) > 0) ";

// Holds what is bound to ?3 to ?7 of kFilter. An empty optional binds as NULL, which switches its
// date or search condition off; the technician needs a mode besides, since an empty one could mean
// either any technician or none.
struct Filter {
  int technicianMode = 0;
  std::optional<std::string> technician;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> search;
};

// Text of nothing but whitespace counts as no filter; other text comes back as it was, still
// untrimmed.
std::optional<std::string> blankIsNone(const std::optional<std::string>& text) {
  if (!text || text->find_first_not_of(" \t\r\n") == std::string::npos) return std::nullopt;
  return text;
}

// A template so that the list and the counts build the same filter from their own argument types.
template <class Args>
Filter filterOf(const Args& args) {
  Filter filter;
  // The argument has two layers: left out it keeps mode 0, given as null it sets mode 1 for jobs
  // without a technician, and given as an id it sets mode 2.
  if (args.technicianId) {
    filter.technicianMode = *args.technicianId ? 2 : 1;
    filter.technician = *args.technicianId;
  }
  filter.from = blankIsNone(args.from);
  filter.to = blankIsNone(args.to);
  if (auto search = blankIsNone(args.search)) {
    const auto begin = search->find_first_not_of(" \t\r\n");
    // blankIsNone has ruled out blank text, so both searches find a character. For "  RJ2 " begin
    // is 2 and the last is 4, which gives 3 characters, "RJ2".
    std::string lowered = search->substr(begin, search->find_last_not_of(" \t\r\n") - begin + 1);
    // kFilter lowers only the columns, so the search must arrive in lower case or capitals would
    // never match. The cast keeps bytes above 127 from reaching tolower as negative numbers, which
    // is undefined.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    filter.search = lowered;
  }
  return filter;
}

}  // namespace

json repairPage(Ctx& ctx, const RepairPageArgs& args) {
  // "all" and "open" are choices of the list and not statuses of a job, so they are let through
  // beside isStatus.
  if (args.status != "all" && args.status != "open" && !isStatus(args.status)) {
    throw data::DomainError("repair.invalid_status", "This status does not exist.");
  }
  const Filter filter = filterOf(args);
  std::optional<std::string> afterDate;
  std::optional<std::int64_t> afterCreated;
  std::optional<std::string> afterId;
  const json& after = args.after;
  // A cursor of another shape is ignored and the page starts at the newest job. The three values
  // are set together because ?8 alone decides whether the comparison applies.
  if (after.is_array() && after.size() == 3 && after[0].is_string() && after[1].is_number_integer() &&
      after[2].is_string()) {
    afterDate = after[0].get<std::string>();
    afterCreated = after[1].get<std::int64_t>();
    afterId = after[2].get<std::string>();
  }
  const std::string sql =
      std::string("SELECT j.id, j.number, j.received_on, p.name, p.phone, j.device_type, j.device_other, j.brand, "
                  "j.model, j.serial, (SELECT name FROM staff WHERE id = j.technician_id), j.status, j.estimate, "
                  "(SELECT number FROM document WHERE id = j.invoice_document_id), j.created_at") +
      kFilter +
      "AND (?8 IS NULL OR (j.received_on, j.created_at, j.id) < (?8, ?9, ?10)) "
      "ORDER BY j.received_on DESC, j.created_at DESC, j.id DESC LIMIT ?11";
  // One row beyond the limit is asked for to learn whether more follow: with limit 2 and three
  // jobs left, 3 rows come back, 2 are returned and more is true.
  const std::vector<data::Row> found =
      ctx.db().all(sql, ctx.orgId(), args.status, filter.technicianMode, filter.technician, filter.from, filter.to,
                   filter.search, afterDate, afterCreated, afterId, args.limit + 1);
  json rows = json::array();
  const bool more = static_cast<std::int64_t>(found.size()) > args.limit;
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < args.limit; ++i) {
    const data::Row& row = found[i];
    auto text = [&](int index) {
      auto value = row.get<std::optional<std::string>>(index);
      return value ? json(*value) : json();
    };
    const std::string type = row.get<std::string>(5);
    // Only the type "other" uses the typed name. "Game console" without brand or model stays "Game
    // console"; each of the two that is set is added after a space.
    std::string device = type == "other" ? row.get<std::optional<std::string>>(6).value_or("Other") : deviceTypeName(type);
    for (int column : {7, 8}) {
      if (auto part = row.get<std::optional<std::string>>(column)) device += " " + *part;
    }
    // The cursor holds the columns of ORDER BY in the same order. Handed back as after, it
    // continues behind this row, and the id settles ties of date and creation time.
    rows.push_back({{"id", row.get<std::string>(0)},
                    {"number", row.get<std::string>(1)},
                    {"receivedOn", row.get<std::string>(2)},
                    {"partyName", row.get<std::string>(3)},
                    {"partyPhone", text(4)},
                    {"device", device},
                    {"serial", text(9)},
                    {"technicianName", text(10)},
                    {"status", row.get<std::string>(11)},
                    {"estimate", row.get<std::int64_t>(12)},
                    {"invoiceNumber", text(13)},
                    {"cursor", json::array({row.get<std::string>(2), row.get<std::int64_t>(14), row.get<std::string>(0)})}});
  }
  return {{"rows", rows}, {"more", more}};
}

json repairCounts(Ctx& ctx, const RepairCountsArgs& args) {
  const Filter filter = filterOf(args);
  json counts = json::object();
  // GROUP BY gives no row for a status without jobs, so each one starts at 0.
  for (std::string_view status : kStatuses) counts[std::string(status)] = 0;
  std::int64_t all = 0;
  std::int64_t open = 0;
  // The status is bound as "all", so the counts cover every status whatever the list shows.
  for (const data::Row& row : ctx.db().all(std::string("SELECT j.status, count(*)") + kFilter + "GROUP BY j.status",
                                           ctx.orgId(), "all", filter.technicianMode, filter.technician, filter.from,
                                           filter.to, filter.search)) {
    const std::string status = row.get<std::string>(0);
    const std::int64_t n = row.get<std::int64_t>(1);
    counts[status] = n;
    all += n;
    // The same two statuses are left out as in kFilter's 'open', which keeps this count equal to
    // the open list.
    if (status != "delivered" && status != "returned") open += n;
  }
  counts["all"] = all;
  counts["open"] = open;
  return counts;
}

}  // namespace vorn::areas::repairs
