// documentListRows and documentsOf: the reads of documents other areas share (reports, the
// dashboard, the reprint of the last till bill): a list's rows without its paging, on the
// list's own filter and row, and the plain documents of a type, status or party.
#include "areas/documents/list_query.hpp"
#include "areas/documents/services.hpp"
#include "areas/documents/source_lines.hpp"
#include "data/collation.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

// Builds the query from the list's own parts, then adds the payment filter, order and limit. The
// placeholders are plain question marks, so each value has to be appended to params in the order
// its mark appears in the text. The filters have to be a JSON object.
json documentListRows(data::OperationContext& ctx, const json& filters) {
  ListInput input;
  input.type = std::string(kindOf(inputText(filters, "type")).type);
  // Asked for the type as kindOf gives it, and before any document is read.
  ctx.requirePermission(permissionFor(input.type, DocAction::kView));
  if (!inputText(filters, "status").empty()) input.status = inputText(filters, "status");
  input.partyId = inputText(filters, "partyId");
  input.productId = inputText(filters, "productId");
  input.from = inputText(filters, "from");
  input.to = inputText(filters, "to");
  input.search = data::foldName(inputText(filters, "search"));
  input.today = inputText(filters, "today").empty() ? todayOf(ctx) : inputText(filters, "today");
  const SqlPart from = listFrom(ctx, input);
  const SqlPart filter = listFilter(ctx, input, {input.type});
  std::vector<json> params = filter.params;
  std::string sql = "SELECT " + listColumns(input) + from.sql + " WHERE " + filter.sql;
  const std::string paymentStatus = inputText(filters, "paymentStatus");
  if (!paymentStatus.empty()) {
    // The cases are tried in order. With a total of 1000, 400 paid is partial, 0 paid is unpaid
    // and 1000 or more is paid; a total of 0 is paid, because the first case already matches.
    // Documents that are not issued drop out once this filter is set.
    sql += " AND d.status = 'issued' AND (CASE WHEN d.total - " + kPaidSql + " <= 0 THEN 'paid' WHEN " + kPaidSql +
           " = 0 THEN 'unpaid' ELSE 'partial' END) = ?";
    params.push_back(paymentStatus);
  }
  sql += " ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC";
  const json limit = filters.value("limit", json());
  // A limit that is absent, negative or not an integer means all rows, while 0 gives none.
  if (limit.is_number_integer() && limit.get<std::int64_t>() >= 0) {
    sql += " LIMIT ?";
    params.push_back(limit);
  }
  json rows = json::array();
  for (const data::Row& row : ctx.db().allWith(sql, data::Bindings{boundParams(params), nullptr})) {
    json record = listRowOf(ctx, row, input.today);
    // These keys are removed so that callers get the row without them; erasing a key that is not
    // there does nothing.
    record.erase("cursor");
    record.erase("extra");
    record.erase("orderLines");
    rows.push_back(std::move(record));
  }
  return rows;
}

// Each filter is bound as null when its text is empty, and the "IS NULL OR" pairs then let every
// document through on that point. The id settles the order of documents created at the same
// moment.
json documentsOf(data::OperationContext& ctx, const json& filters) {
  std::string sql =
      "SELECT id, type, status, number, party_id, issue_date, total, created_at FROM document "
      "WHERE org_id = ?1 AND deleted_at IS NULL AND (?2 IS NULL OR type = ?2) AND (?3 IS NULL OR status = ?3) "
      "AND (?4 IS NULL OR party_id = ?4) ORDER BY created_at DESC, id DESC";
  auto optional = [&](const char* key) {
    const std::string text = inputText(filters, key);
    return text.empty() ? std::optional<std::string>() : std::optional<std::string>(text);
  };
  json rows = json::array();
  for (const data::Row& row : ctx.db().all(sql, ctx.orgId(), optional("type"), optional("status"), optional("partyId"))) {
    rows.push_back({{"id", row.get<std::string>(0)},
                    {"type", row.get<std::string>(1)},
                    {"status", row.get<std::string>(2)},
                    {"number", valueJson(row.value(3))},
                    {"partyId", row.get<std::string>(4)},
                    {"issueDate", row.get<std::string>(5)},
                    {"total", row.get<std::int64_t>(6)},
                    {"createdAt", row.get<std::int64_t>(7)}});
  }
  return rows;
}

// Issued, undeleted documents of one party and type whose progress is open or partial, oldest
// issue date first, so a caller that works through them in order starts with the oldest.
std::vector<OpenDocument> openDocumentsOf(data::OperationContext& ctx, const std::string& type,
                                          const std::string& partyId) {
  kindOf(type);
  const std::string sql =
      "SELECT d.id, d.issue_date, d.total FROM document d WHERE d.org_id = ?1 AND d.party_id = ?2 "
      "AND d.type = ?3 AND d.status = 'issued' AND d.deleted_at IS NULL AND " +
      kProgressSql + " IN ('open', 'partial') ORDER BY d.issue_date, d.created_at, d.id";
  std::vector<OpenDocument> out;
  for (const data::Row& row : ctx.db().all(sql, ctx.orgId(), partyId, type)) {
    out.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::int64_t>(2)});
  }
  return out;
}

}  // namespace vorn::areas::documents
