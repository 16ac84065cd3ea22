// returnChoose: an issued invoice or purchase as the choose dialog shows it, each line with
// what is left to return and the serial numbers it may take back.
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::returns {

using data::DomainError;
using nlohmann::json;

// Reads only. The checks go from permission to existence to status, and the last one, whether
// anything is left to return, has to wait until the lines are read.
json returnChoose(Ctx& ctx, const ReturnChooseArgs& args) {
  const FormKind& kind = formKind(args.kind);
  const std::string_view permission = documents::permissionFor(kind.type, documents::DocAction::kView);
  // An empty permission name means that viewing this type needs none.
  if (!permission.empty()) ctx.requirePermission(permission);
  auto source = ctx.db().get(
      "SELECT d.type, d.status, d.number, d.issue_date, p.name FROM document d LEFT JOIN party p ON p.id = d.party_id "
      "WHERE d.org_id = ?1 AND d.id = ?2 AND d.deleted_at IS NULL",
      ctx.orgId(), args.id);
  // A document of another type than the kind returns from is answered as if it did not exist.
  if (!source || source->get<std::string>(0) != kind.sourceType) {
    throw DomainError("document.not_found", "This document no longer exists.");
  }
  if (source->get<std::string>(1) != "issued") {
    throw DomainError("return.not_returnable", "This type of document cannot be returned.");
  }
  // No return exists yet, hence the null; returnLoad passes its own form's id here.
  const std::map<std::string, LineLimit> limits = lineLimits(ctx, kind, args.id, nullptr);
  json lines = json::array();
  bool any = false;
  // A line without a product joins to null, which coalesce turns into 0, not a service.
  for (const data::Row& row : ctx.db().all(
           "SELECT l.id, l.description, l.unit, l.rate, coalesce(p.kind = 'service', 0) FROM document_line l "
           "LEFT JOIN product p ON p.id = l.product_id WHERE l.document_id = ?1 ORDER BY l.line_no",
           args.id)) {
    const std::string lineId = row.get<std::string>(0);
    // Throws when a line has no entry, so lineLimits must cover every line this query reads.
    const LineLimit& limit = limits.at(lineId);
    // One line with something left is enough; used-up lines are still listed, with 0 available.
    any = any || limit.limit > 0;
    json serials = json::array();
    for (const auto& [id, label] : returnableSerials(ctx, kind, lineId, nullptr))
      serials.push_back({{"id", id}, {"label", label}});
    lines.push_back({{"lineId", lineId},
                     {"description", row.get<std::string>(1)},
                     {"unit", orNull(row.get<std::optional<std::string>>(2))},
                     {"rate", row.get<std::int64_t>(3)},
                     {"service", row.get<bool>(4)},
                     {"sold", limit.sold},
                     {"available", limit.limit},
                     {"serials", std::move(serials)}});
  }
  // A document without lines ends here too.
  if (!any) throw DomainError("return.not_returnable", "This type of document cannot be returned.");
  return {{"id", args.id},
          {"number", orNull(source->get<std::optional<std::string>>(2))},
          {"issueDate", source->get<std::string>(3)},
          {"partyName", orNull(source->get<std::optional<std::string>>(4))},
          {"lines", std::move(lines)}};
}

}  // namespace vorn::areas::returns
