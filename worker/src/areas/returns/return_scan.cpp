// returnScan: what a code scanned on the new-return page points to: a product (the page
// filters the sources by it), a unit's serial number (its one source opens with the unit
// ticked), or a search for the code with a notice.
#include "areas/inventory/services.hpp"
#include "areas/returns/operations.generated.hpp"
#include "areas/returns/return_rules.hpp"
#include "data/domain_error.hpp"
#include "data/paging.hpp"

namespace vorn::areas::returns {

using nlohmann::json;

namespace {

// Where a unit stands, for a serial number no return can take.
std::string unitStatusText(const std::string& serial, const std::string& status, bool atSite) {
  const std::string head = "Serial number " + serial;
  // Being at a site is tested before the status, so it is what the text reports whatever the
  // status says. At the end, a status other than the three named ones reads as void.
  if (atSite) return head + " is at a site.";
  if (status == "in_stock") return head + " is in the shop.";
  if (status == "sold") return head + " is sold.";
  if (status == "faulty") return head + " is faulty.";
  return head + " is void.";
}

// The answer is a search in both cases; the query only decides whether a notice goes with it. A
// document counts as found when it is issued, its number or party name contains the code, and at
// least one line has more quantity than issued returns of this kind took. These are the same
// conditions returnSources lists by, before the page's other filters.
json searchFor(Ctx& ctx, const FormKind& kind, const std::string& code) {
  const std::string pattern = data::likeContains(code);
  const bool found =
      ctx.db()
          .get("SELECT 1 FROM document d LEFT JOIN party p ON p.id = d.party_id "
               "WHERE d.org_id = ?1 AND d.type = ?2 AND d.status = 'issued' AND d.deleted_at IS NULL "
               "AND (d.number LIKE ?3 ESCAPE '!' OR p.name LIKE ?3 ESCAPE '!') "
               "AND EXISTS (SELECT 1 FROM document_line l WHERE l.document_id = d.id AND l.qty > "
               "(SELECT coalesce(sum(r.qty), 0) FROM document_line r JOIN document rd ON rd.id = r.document_id "
               "WHERE r.source_line_id = l.id AND rd.type = ?4 AND rd.status = 'issued' AND rd.deleted_at IS NULL)) "
               "LIMIT 1",
               ctx.orgId(), std::string(kind.sourceType), pattern, std::string(kind.type))
          .has_value();
  return {{"kind", "search"},
          {"code", code},
          {"notice", found ? json(nullptr) : json("Nothing to return was found for " + code + ".")}};
}

}  // namespace

// The code is tried as a product code first, then as a serial number, then as search text. A code
// that matches both a product and a unit is therefore answered as the product.
json returnScan(Ctx& ctx, const ReturnScanArgs& args) {
  const FormKind& kind = formKind(args.kind);
  const std::string_view permission = documents::permissionFor(kind.type, documents::DocAction::kView);
  // An empty permission name means that viewing this kind needs none, so there is nothing to
  // require.
  if (!permission.empty()) ctx.requirePermission(permission);
  const std::string code = args.code;
  auto& db = ctx.db();

  // A product's own code or barcode.
  const std::vector<data::Row> products =
      db.all("SELECT id, name FROM product WHERE org_id = ?1 AND (code = ?2 OR barcode = ?2) ORDER BY name, id LIMIT 2",
             ctx.orgId(), code);
  // The query stops at two rows, which is enough to tell one match from several. Several give a
  // search with a notice, since picking one would filter by a product the user may not have meant.
  if (products.size() > 1) {
    return {{"kind", "search"},
            {"code", code},
            {"notice", "More than one product has the code " + code + ". Find the document by its number or the name."}};
  }
  if (products.size() == 1) {
    return {{"kind", "product"}, {"productId", products[0].get<std::string>(0)}, {"name", products[0].get<std::string>(1)}};
  }

  // A unit's serial number: the sale line it was sold on, or the purchase line it came in on.
  std::string key;
  // A code that cannot be turned into a serial key is not an error of the scan: it may still be a
  // document number or a name, so it goes on to the search.
  try {
    key = inventory::codeKey(inventory::foldSerial(code));
  } catch (const data::DomainError&) {
    return searchFor(ctx, kind, code);
  }
  const std::vector<data::Row> units = db.all(
      "SELECT s.id, s.serial, s.status, s.sold_line_id, s.source_line_id, s.cctv_project_id IS NOT NULL "
      "FROM product_serial s WHERE s.org_id = ?1 AND s.serial_key = ?2 ORDER BY s.id",
      ctx.orgId(), key);
  // More than one unit can share a key, so the query returns a list and each unit in it is tried
  // below.
  if (units.empty()) return searchFor(ctx, kind, code);
  struct Hit {
    std::string sourceId, lineId, serialId;
  };
  std::vector<Hit> hits;
  for (const data::Row& unit : units) {
    const std::string status = unit.get<std::string>(2);
    std::optional<std::string> line;
    // A sale return needs a sold unit and follows the line it was sold on. A purchase return needs
    // a unit in stock or faulty and not at a site, and follows the line it came in on. Either
    // column may be null, which leaves `line` empty and skips the unit.
    if (kind.kind == "sales" && status == "sold") line = unit.get<std::optional<std::string>>(3);
    if (kind.kind == "purchase" && (status == "in_stock" || status == "faulty") && !unit.get<bool>(5)) {
      line = unit.get<std::optional<std::string>>(4);
    }
    if (!line) continue;
    // The line alone is not enough: its document must be issued, not deleted and of the kind's
    // source type. Otherwise the unit adds no hit.
    auto doc = db.get(
        "SELECT d.id FROM document_line l JOIN document d ON d.id = l.document_id "
        "WHERE l.id = ?1 AND d.type = ?2 AND d.status = 'issued' AND d.deleted_at IS NULL",
        *line, std::string(kind.sourceType));
    if (doc) hits.push_back({doc->get<std::string>(0), *line, unit.get<std::string>(0)});
  }
  // Only units that lead to a source count here. Two units with the same serial number, of which
  // one can be returned, still open that one's document directly.
  if (hits.size() > 1) {
    return {{"kind", "refuse"},
            {"text", "Serial number " + code + " is on more than one item. Open the document and tick the unit."}};
  }
  if (hits.size() == 1) {
    return {{"kind", "open"}, {"sourceId", hits[0].sourceId}, {"lineId", hits[0].lineId}, {"serialId", hits[0].serialId}};
  }
  // The empty list was answered earlier, so there is a first unit. When several match and none can
  // be returned, the one with the lowest id supplies the text.
  const data::Row& unit = units.front();
  return {{"kind", "refuse"},
          {"text", unitStatusText(unit.get<std::string>(1), unit.get<std::string>(2), unit.get<bool>(5))}};
}

}  // namespace vorn::areas::returns
