// buildPaymentPage: the payments of a build's sale invoice, newest first, searched by
// voucher number, note or method name. A build that is not sold has none.
#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"

namespace vorn::areas::builds {

using nlohmann::json;

// Returns one page of the payments made against the document a build was sold with. loadBuild
// finds the build, its soldDocumentId selects the payments, and a single fixed statement applies
// search and cursor, each switched off by its own parameter. Every row carries the cursor that the
// caller sends back as `after` to get the next page.
json buildPaymentPage(Ctx& ctx, const BuildPaymentPageArgs& args) {
  const StoredBuild build = loadBuild(ctx, args.id);
  json rows = json::array();
  if (!build.soldDocumentId) return {{"rows", rows}, {"more", false}};

  const auto first = args.search.find_first_not_of(" \t");
  // A blank search becomes an empty string, which turns the search condition off. The pattern %%
  // alone would not do: LIKE on NULL is not true, so payments without voucher, note and method
  // name would vanish.
  const std::string search =
      first == std::string::npos ? "" : args.search.substr(first, args.search.find_last_not_of(" \t") - first + 1);
  std::string like = "%";
  for (char c : search) {
    // Escapes wildcards with the ! named in the ESCAPE clauses: a_b becomes %a!_b%.
    if (c == '%' || c == '_' || c == '!') like += '!';
    like += c;
  }
  like += "%";
  // The cursor is [paid_on, created_at, id] of the last row shown.
  const bool paged = args.after.is_array() && args.after.size() == 3;
  // The fallback values are only there to be bound; without a cursor, ?5 is 0 and the comparison
  // with them does not count.
  const std::string afterOn = paged ? args.after[0].get<std::string>() : "";
  const std::int64_t afterAt = paged ? args.after[1].get<std::int64_t>() : 0;
  const std::string afterId = paged ? args.after[2].get<std::string>() : "";
  bool more = false;
  for (const data::Row& row : ctx.db().all(
           "SELECT p.id, p.paid_on, p.amount, p.kind, m.name, p.voucher_no, p.note, p.reversed_at IS NOT NULL, "
           "p.created_at FROM payment p LEFT JOIN payment_method m ON m.id = p.method_id WHERE p.org_id = ?1 AND "
           "p.document_id = ?2 AND (?3 = '' OR p.voucher_no LIKE ?4 ESCAPE '!' OR p.note LIKE ?4 ESCAPE '!' OR "
           "m.name LIKE ?4 ESCAPE '!') AND (?5 = 0 OR (p.paid_on, p.created_at, p.id) < (?6, ?7, ?8)) "
           "ORDER BY p.paid_on DESC, p.created_at DESC, p.id DESC LIMIT ?9",
           ctx.orgId(), *build.soldDocumentId, search, like, paged, afterOn, afterAt, afterId, args.limit + 1)) {
    // One row beyond the limit is fetched only to learn whether another page exists.
    if (static_cast<std::int64_t>(rows.size()) == args.limit) {
      more = true;
      break;
    }
    // For columns that may be NULL, which become JSON null. The method name is one of them because
    // of the left join.
    auto text = [&](int i) { return row.isNull(i) ? json() : json(row.get<std::string>(i)); };
    rows.push_back({{"id", row.get<std::string>(0)},
                    {"paidOn", row.get<std::string>(1)},
                    {"amount", row.get<std::int64_t>(2)},
                    {"kind", row.get<std::string>(3)},
                    {"methodName", text(4)},
                    {"voucherNo", text(5)},
                    {"note", text(6)},
                    {"reversed", row.get<bool>(7)},
                    {"cursor", json::array({row.get<std::string>(1), row.get<std::int64_t>(8), row.get<std::string>(0)})}});
  }
  return {{"rows", rows}, {"more", more}};
}

}  // namespace vorn::areas::builds
