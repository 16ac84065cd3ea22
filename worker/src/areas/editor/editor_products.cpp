/*
 * Reads products, stock owners and serial numbers from the database for the editor's line
 * operations. Product lookups run one shared column list per id, and a row mapper turns each row
 * into JSON by column position, so the list and the mapper must change together. Stock owners
 * combine the shop's own holding with those of partners, while serial lookups produce a sentence
 * ready to show. Nothing is cached between calls; each one queries through the context it is
 * given.
 */
#include "areas/editor/editor_products.hpp"

#include <algorithm>
#include <map>

#include "areas/partner_stock/services.hpp"
#include "data/database.hpp"

namespace vorn::areas::editor {

using nlohmann::json;

namespace {

// The columns every editor product is read from; `p` is the product.
constexpr const char* kColumns =
    "p.id, p.name, p.code, p.barcode, p.unit, p.sale_rate, p.buy_rate, p.commission_bp, p.kind, "
    "p.inventory_enabled, p.track_serials, p.batch_mode, p.track_made_on, "
    "(SELECT pa.id FROM partner pa WHERE pa.id = p.partner_id AND pa.archived_at IS NULL), "
    "EXISTS (SELECT 1 FROM product v WHERE v.parent_product_id = p.id AND v.archived_at IS NULL), "
    "COALESCE((SELECT SUM(m.qty) FROM stock_movement m WHERE m.product_id = p.id "
    "AND m.voided_at IS NULL), 0)";

// Indexes follow the order of kColumns, starting at 0, so a column inserted in the middle shifts
// every later read. Batch settings and the on-hand quantity count only while the product keeps
// stock: with inventory off, a stored "track" is answered as "off" and onHand as 0, whatever the
// movements add up to. An archived partner gives a null ownerPartnerId, because the subquery skips
// it.
json productOf(const data::Row& row) {
  const bool keepsStock = row.get<bool>(9);
  const std::string batchMode = row.get<std::string>(11);
  const bool batched = keepsStock && (batchMode == "track" || batchMode == "track_expiry");
  return {{"id", row.get<std::string>(0)},
          {"name", row.get<std::string>(1)},
          {"code", orNull(row.get<std::optional<std::string>>(2))},
          {"barcode", orNull(row.get<std::optional<std::string>>(3))},
          {"unit", orNull(row.get<std::optional<std::string>>(4))},
          {"saleRate", row.get<std::int64_t>(5)},
          {"buyRate", orNull(row.get<std::optional<std::int64_t>>(6))},
          {"commissionBp", row.get<std::int64_t>(7)},
          {"kind", row.get<std::string>(8) == "service" ? "service" : "item"},
          {"inventoryEnabled", keepsStock},
          {"trackSerials", row.get<bool>(10)},
          {"batchMode", batched ? batchMode : "off"},
          {"trackMadeOn", batched && row.get<bool>(12)},
          {"variantParent", row.get<bool>(14)},
          {"ownerPartnerId", orNull(row.get<std::optional<std::string>>(13))},
          {"onHand", keepsStock ? row.get<std::int64_t>(15) : 0}};
}

}  // namespace

// Answers follow the order in which ids first appear, without repeats: b, a, b gives b, a. Ids
// that are unknown, archived or from another organisation are dropped, so the result can be
// shorter than the input and must be matched by id, not by position.
std::vector<json> lineProducts(data::OperationContext& ctx, const std::vector<std::string>& ids) {
  std::map<std::string, json> found;
  for (const std::string& id : ids) {
    if (found.contains(id)) continue;
    auto row = ctx.db().get(std::string("SELECT ") + kColumns +
                                " FROM product p WHERE p.id = ?1 AND p.org_id = ?2 AND p.archived_at IS NULL",
                            id, ctx.orgId());
    if (row) found.emplace(id, productOf(*row));
  }
  std::vector<json> out;
  for (const std::string& id : ids) {
    auto it = found.find(id);
    if (it != found.end() && std::none_of(out.begin(), out.end(), [&](const json& p) { return p["id"] == id; })) {
      out.push_back(it->second);
    }
  }
  return out;
}

std::optional<json> lineProduct(data::OperationContext& ctx, const std::string& id) {
  auto found = lineProducts(ctx, std::vector<std::string>{id});
  if (found.empty()) return std::nullopt;
  return found.front();
}

// Archived partners count too, since the query does not filter them out.
bool shopHasPartners(data::OperationContext& ctx) {
  return ctx.db().get("SELECT 1 FROM partner WHERE org_id = ?1 LIMIT 1", ctx.orgId()).has_value();
}

// Gives an empty array when the product is unknown here or keeps no stock. Otherwise the shop
// comes first, marked by a null partnerId and listed even with nothing available, followed by
// partners holding more than zero. With the shop at 0 and partners at 4 and 0, the answer has two
// entries.
json stockOwners(data::OperationContext& ctx, const std::string& productId) {
  json owners = json::array();
  auto keeps = ctx.db().get("SELECT inventory_enabled FROM product WHERE id = ?1 AND org_id = ?2", productId,
                            ctx.orgId());
  if (!keeps || !keeps->get<bool>(0)) return owners;
  owners.push_back({{"partnerId", nullptr}, {"name", nullptr}, {"available", partner_stock::shopHolding(ctx, productId)}});
  for (const partner_stock::PartnerHolding& holding : partner_stock::partnerHoldings(ctx, productId)) {
    if (holding.available <= 0) continue;
    auto name = ctx.db().get("SELECT name FROM partner WHERE id = ?1", holding.partnerId);
    owners.push_back({{"partnerId", holding.partnerId},
                      {"name", name ? json(name->get<std::string>(0)) : json()},
                      {"available", holding.available}});
  }
  return owners;
}

// The order of the checks decides the wording: sold and faulty win over a linked project, and a
// linked project wins over in_stock. An unknown serial gives an empty string.
std::string serialStatusText(data::OperationContext& ctx, const std::string& serialId) {
  auto row = ctx.db().get(
      "SELECT s.serial, p.name, s.status, c.number FROM product_serial s JOIN product p ON p.id = s.product_id "
      "LEFT JOIN cctv_project c ON c.id = s.cctv_project_id WHERE s.id = ?1 AND s.org_id = ?2",
      serialId, ctx.orgId());
  if (!row) return "";
  const std::string head = "Serial number " + row->get<std::string>(0) + " (" + row->get<std::string>(1) + ")";
  const std::string status = row->get<std::string>(2);
  if (status == "sold") return head + " is already sold.";
  if (status == "faulty") return head + " is marked faulty.";
  // The LEFT JOIN leaves this column null when no project is linked. The number may be stored as
  // text or as an integer, so the held type is tested before reading.
  if (!row->isNull(3)) {
    const data::Value& number = row->value(3);
    const std::string text = std::holds_alternative<std::string>(number)
                                 ? std::get<std::string>(number)
                                 : std::to_string(row->get<std::int64_t>(3));
    return head + " is at a CCTV site, project " + text + ".";
  }
  if (status == "in_stock") return head + " is already in the shop.";
  return head + " was removed from stock.";
}

}  // namespace vorn::areas::editor
