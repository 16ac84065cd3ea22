// claimPage: customer claims under the list's filters, by claim date then id, newest first.
#include "areas/warranty/lookups.hpp"
#include "areas/warranty/operations.generated.hpp"

namespace vorn::areas::warranty {

using Opt = std::optional<std::string>;

nlohmann::json claimPage(Ctx& ctx, const ClaimPageArgs& args) {
  const FilterValues f = filterValues(args.filters);
  Opt afterOn, afterId;
  // Both halves of the cursor are set together or not at all; anything but a pair starts at the
  // first page.
  if (args.after.is_array() && args.after.size() == 2) {
    afterOn = args.after[0].get<std::string>();
    afterId = args.after[1].get<std::string>();
  }
  // A build's claims are at most 200, however many a page asks for.
  const std::int64_t limit = f.buildId ? std::min<std::int64_t>(args.limit, 200) : args.limit;
  // The bindings are positional: the filter values come first, and the outcome and page conditions
  // go on from ?10, so a new filter shifts the numbers after it. 'closed' takes in every outcome
  // but 'open', while other values besides 'all' must match exactly. The pair comparison uses the
  // same two columns as the ordering, so claims of one date are neither repeated nor skipped
  // between pages. One row more than the limit is read to learn whether another page follows.
  const auto found = ctx.db().all(
      std::string("SELECT w.id, w.claimed_on, w.outcome, w.outcome_on, w.issue, w.product_id, p.name, w.serial_id, "
                  "s.serial, w.party_id, pa.name, w.build_id, b.number, b.name, w.document_id, d.number, "
                  "w.cover_end_on ") +
          kClaimJoins + "WHERE " + kClaimFilterSql +
          "AND (?10 = 'all' OR (?10 = 'closed' AND w.outcome <> 'open') OR w.outcome = ?10) "
          "AND (?11 IS NULL OR (w.claimed_on, w.id) < (?11, ?12)) "
          "ORDER BY w.claimed_on DESC, w.id DESC LIMIT ?13",
      ctx.orgId(), f.buildId, f.serialId, f.partyId, f.productId, f.documentId, f.from, f.to, f.pattern, args.outcome,
      afterOn, afterId, limit + 1);
  // Keeps a missing value as JSON null, where reading it as a plain string would not do.
  auto text = [](const data::Row& row, int i) {
    return row.isNull(i) ? nlohmann::json(nullptr) : nlohmann::json(row.get<std::string>(i));
  };
  nlohmann::json rows = nlohmann::json::array();
  // Leaves out the extra row: with a limit of 50 and 51 found, 50 go out and "more" is true.
  for (std::size_t i = 0; i < found.size() && static_cast<std::int64_t>(i) < limit; ++i) {
    const data::Row& row = found[i];
    // The cursor holds date then id, the order in which the next call reads them from args.after.
    rows.push_back({{"id", row.get<std::string>(0)},
                    {"claimedOn", row.get<std::string>(1)},
                    {"outcome", row.get<std::string>(2)},
                    {"outcomeOn", text(row, 3)},
                    {"issue", row.get<std::string>(4)},
                    {"productId", text(row, 5)},
                    {"productName", text(row, 6)},
                    {"serialId", text(row, 7)},
                    {"serial", text(row, 8)},
                    {"partyId", row.get<std::string>(9)},
                    {"partyName", row.get<std::string>(10)},
                    {"buildId", text(row, 11)},
                    {"buildNumber", text(row, 12)},
                    {"buildName", text(row, 13)},
                    {"documentId", text(row, 14)},
                    {"documentNumber", text(row, 15)},
                    {"coverEndOn", row.get<std::string>(16)},
                    {"cursor", {row.get<std::string>(1), row.get<std::string>(0)}}});
  }
  return {{"rows", rows}, {"more", static_cast<std::int64_t>(found.size()) > limit}};
}

}  // namespace vorn::areas::warranty
