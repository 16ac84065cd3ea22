// returnSources: one page of the issued invoices or purchases that still have something to
// return, newest first (or by total), filtered by party, product, dates and a search of the
// number and party name.
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "data/paging.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

// The SQL text and its parameters grow side by side. The placeholders are plain `?`, bound by
// position, so each added condition must push its values at the same point and in the same order
// as they appear in the text.
json returnSources(Ctx& ctx, const ReturnSourcesArgs& args) {
  const FormKind& kind = formKind(args.kind);
  const std::string_view permission = documents::permissionFor(kind.type, documents::DocAction::kView);
  if (!permission.empty()) ctx.requirePermission(permission);
  // Any sort other than "total", or none, means newest first.
  const bool byTotal = args.sort && *args.sort == "total";

  std::vector<data::Param> params = {data::Param(std::string_view(ctx.orgId())),
                                     data::Param(std::string_view(kind.sourceType)),
                                     data::Param(std::string_view(kind.type))};
  // One line with something left keeps the document in the list. With lines of 2000 and 1000 of
  // which 2000 and 400 were returned, the second still has 600 left and the document stays. Draft
  // returns do not reduce this, as only issued ones are summed.
  std::string sql =
      "SELECT d.id, d.number, d.issue_date, d.party_id, p.name, d.total, d.created_at FROM document d "
      "LEFT JOIN party p ON p.id = d.party_id "
      "WHERE d.org_id = ? AND d.type = ? AND d.status = 'issued' AND d.deleted_at IS NULL "
      "AND EXISTS (SELECT 1 FROM document_line l WHERE l.document_id = d.id AND l.qty > "
      "(SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document rd ON rd.id = r.document_id "
      "WHERE r.source_line_id = l.id AND rd.type = ? AND rd.status = 'issued' AND rd.deleted_at IS NULL))";
  if (args.partyId) {
    sql += " AND d.party_id = ?";
    params.emplace_back(std::string_view(*args.partyId));
  }
  if (args.productId) {
    sql += " AND EXISTS (SELECT 1 FROM document_line pl WHERE pl.document_id = d.id AND pl.product_id = ?)";
    params.emplace_back(std::string_view(*args.productId));
  }
  // An empty date counts as no bound, like an absent one. Both bounds include their own day.
  if (args.from && !args.from->empty()) {
    sql += " AND d.issue_date >= ?";
    params.emplace_back(std::string_view(*args.from));
  }
  if (args.to && !args.to->empty()) {
    sql += " AND d.issue_date <= ?";
    params.emplace_back(std::string_view(*args.to));
  }
  // Declared outside the block so that the text the two parameters view still exists when the
  // query runs; afterKey and afterId below are placed likewise.
  const std::string pattern = data::likeContains(args.search);
  if (!args.search.empty()) {
    sql += " AND (d.number LIKE ? ESCAPE '!' OR p.name LIKE ? ESCAPE '!')";
    params.emplace_back(std::string_view(pattern));
    params.emplace_back(std::string_view(pattern));
  }
  // Keyset: (date or total, created_at, id), all descending.
  std::string afterKey;
  std::string afterId;
  if (args.after.is_object()) {
    // The three values compare from left to right: after total 500, created_at 10, id "b" come
    // lower totals, then total 500 with an earlier created_at, then equal pairs with a smaller id.
    // The columns must match the ORDER BY below, or pages would skip or repeat rows.
    sql += byTotal ? " AND (d.total, d.created_at, d.id) < (?, ?, ?)"
                   : " AND (d.issue_date, d.created_at, d.id) < (?, ?, ?)";
    const json& k = args.after.at("k");
    // The key is text when sorting by date and a number when sorting by total, so a cursor fits
    // only the sort order it was made under.
    if (k.is_string()) {
      afterKey = k.get<std::string>();
      params.emplace_back(std::string_view(afterKey));
    } else {
      params.emplace_back(k.get<std::int64_t>());
    }
    params.emplace_back(args.after.at("c").get<std::int64_t>());
    afterId = args.after.at("i").get<std::string>();
    params.emplace_back(std::string_view(afterId));
  }
  sql += byTotal ? " ORDER BY d.total DESC, d.created_at DESC, d.id DESC LIMIT ?"
                 : " ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT ?";
  // One row more than the page holds is asked for, 51 for a limit of 50, and pageOf receives the
  // rows together with the limit. The cast comes before the addition, so the sum is made in 64
  // bits.
  params.emplace_back(static_cast<std::int64_t>(args.limit) + 1);

  // Each row's members are put in one by one: an object built from a braced list first
  // makes every member a two-element array and copies it over, several times the work.
  std::vector<json> rows;
  rows.reserve(static_cast<std::size_t>(args.limit) + 1);
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{params, nullptr})) {
    std::string id = row.get<std::string>(0);
    json cursor = json::object();
    cursor.emplace("c", row.get<std::int64_t>(6));
    // The id is copied here and moved into `out` afterwards; swapping the two would leave the
    // cursor with a moved-from string.
    cursor.emplace("i", id);
    // The key must be the column the list is sorted by, since the next request compares against
    // it.
    if (byTotal) {
      cursor.emplace("k", row.get<std::int64_t>(5));
    } else {
      cursor.emplace("k", row.get<std::string>(2));
    }
    json out = json::object();
    out.emplace("id", std::move(id));
    out.emplace("number", orNull(row.get<std::optional<std::string>>(1)));
    out.emplace("issueDate", row.get<std::string>(2));
    out.emplace("partyId", row.get<std::string>(3));
    out.emplace("partyName", orNull(row.get<std::optional<std::string>>(4)));
    out.emplace("total", row.get<std::int64_t>(5));
    out.emplace("cursor", std::move(cursor));
    rows.push_back(std::move(out));
  }
  return data::pageOf(std::move(rows), args.limit);
}

}  // namespace vorn::areas::returns
