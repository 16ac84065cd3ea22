// returnLoad: a return, or a delivery note made from an invoice, as the document editor opens
// it (the editor's own view of the stored document), with per source line what it may take
// at most, the serial numbers it may tick and the batches the source line took.
#include <map>
#include <set>

#include "areas/editor/services.hpp"
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

json returnLoad(Ctx& ctx, const ReturnLoadArgs& args) {
  const FormKind& kind = formKind(args.kind);
  const StoredForm form = storedForm(ctx, args.id, &kind);
  const std::string_view permission = documents::permissionFor(kind.type, documents::DocAction::kView);
  if (!permission.empty()) ctx.requirePermission(permission);
  if (form.status == "void") throw data::DomainError("document.void_immutable", "A void document cannot be changed");

  auto head = ctx.db().get(
      "SELECT s.number, p.name FROM document d JOIN document s ON s.id = d.source_document_id "
      "LEFT JOIN party p ON p.id = d.party_id WHERE d.id = ?1",
      form.id);
  json view = editor::storedEditorView(ctx, documents::readDocument(ctx, form.id));
  const std::map<std::string, LineLimit> limits = lineLimits(ctx, kind, form.sourceId, &form.id);

  // The serial numbers and batches of the source's lines, each read once for the whole source.
  const bool stockBack = kind.type != "delivery_note";
  const std::set<std::string> tracked = stockBack ? serialLines(ctx, form.sourceId) : std::set<std::string>{};
  std::map<std::string, json> batchesOf;
  if (stockBack) {
    for (const data::Row& row : ctx.db().all(
             "SELECT lb.line_id, b.id, b.batch_no, b.expiry_on, lb.qty FROM document_line s "
             "JOIN document_line_batch lb ON lb.line_id = s.id JOIN product_batch b ON b.id = lb.batch_id "
             "WHERE s.document_id = ?1 ORDER BY lb.line_id, b.expiry_on, b.batch_no, b.id",
             form.sourceId)) {
      json& batches = batchesOf[row.get<std::string>(0)];
      if (batches.is_null()) batches = json::array();
      batches.push_back({{"batchId", row.get<std::string>(1)},
                         {"batchNo", row.get<std::string>(2)},
                         {"expiryOn", orNull(row.get<std::optional<std::string>>(3))},
                         {"qty", row.get<std::int64_t>(4)}});
    }
  }

  // One entry per source line the form's lines come from, in the order they first appear.
  json lines = json::array();
  std::set<std::string> listed;
  for (const json& line : view["initial"]["lines"]) {
    const std::string source = line.value("sourceLineId", std::string());
    if (source.empty() || !listed.insert(source).second) continue;
    auto limit = limits.find(source);
    json serials = json::array();
    json batches = json::array();
    if (tracked.contains(source)) {
      for (const auto& [id, label] : returnableSerials(ctx, kind, source, &form.id))
        serials.push_back({{"id", id}, {"label", label}});
    }
    if (auto found = batchesOf.find(source); found != batchesOf.end()) batches = std::move(found->second);
    lines.push_back({{"sourceLineId", source},
                     {"sold", limit == limits.end() ? 0 : limit->second.sold},
                     {"limit", limit == limits.end() ? 0 : limit->second.limit},
                     {"serials", std::move(serials)},
                     {"batches", std::move(batches)}});
  }
  return {{"kind", std::string(kind.kind)},
          {"sourceId", form.sourceId},
          {"sourceNumber", orNull(head->get<std::optional<std::string>>(0))},
          {"partyName", orNull(head->get<std::optional<std::string>>(1))},
          {"view", std::move(view)},
          {"lines", std::move(lines)}};
}

}  // namespace vorn::areas::returns
