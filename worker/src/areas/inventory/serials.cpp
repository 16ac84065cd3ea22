// Serial numbers: the folded text, registration (duplicates, revival, the cap to stock),
// the history events and the check that keeps serials in stock within on hand.
#include <algorithm>
#include <set>

#include "areas/inventory/lots.hpp"
#include "areas/inventory/serial_keys.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::inventory {

using data::DomainError;
using data::Quantity;

namespace {

// Counted in characters, not bytes. The message in foldSerial spells the number out, so the two
// have to change together.
constexpr std::size_t kSerialMax = 64;

// Cuts only where a character starts: bytes of the form 10xxxxxx continue the one before and are
// not counted. With count 1, "éa" (C3 A9 61) counts C3, skips A9 and stops at 61, which leaves the
// two bytes of "é".
std::string firstCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// Counts the bytes that start a UTF-8 character, so "é" is one although it takes two bytes.
std::size_t serialCharacters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

}  // namespace

// Both checks run on the folded text, since that is what the callers store: input that folds to
// nothing is refused as empty. A refusal for length quotes just the first 24 characters.
std::string foldSerial(std::string_view text) {
  std::string serial = foldCodeText(text);
  if (serial.empty()) throw DomainError("serial.empty", "A serial number cannot be empty");
  if (serialCharacters(serial) > kSerialMax) {
    throw DomainError("serial.too_long", "A serial number is at most 64 characters", firstCharacters(serial, 24));
  }
  return serial;
}

// occurredOn is the date the caller gives, while created_at comes from the context's clock, so a
// backdated event still shows when it was written.
void serialEvent(data::OperationContext& ctx, const std::string& serialId, const std::string& kind,
                 const std::string& occurredOn, const std::optional<std::string>& note,
                 const std::optional<std::string>& documentId, const std::optional<std::string>& lineId,
                 const std::optional<std::string>& partyId) {
  ctx.db().run("INSERT INTO serial_event (id, org_id, serial_id, kind, document_id, document_line_id, party_id, "
               "occurred_on, note, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
               data::newId(), ctx.orgId(), serialId, kind, documentId, lineId, partyId, occurredOn, note, ctx.now());
}

// Sorts every text into fresh or duplicate first and writes afterwards, so the refusals thrown
// here come before any row changes. Without refuseDuplicates the repeats are handed back in the
// result and the rest still registers.
RegisteredSerials registerSerials(data::OperationContext& ctx, const std::string& productId,
                                  const std::vector<std::string>& texts, const SerialRegistration& how) {
  auto& db = ctx.db();
  auto product = db.get("SELECT track_serials, inventory_enabled FROM product WHERE org_id = ?1 AND id = ?2",
                        ctx.orgId(), productId);
  if (!product) throw DomainError("serial.unknown_product", "product " + productId + " not found");
  if (!product->get<bool>(0)) throw DomainError("serial.not_tracked", "product is not tracked by serial number");

  struct Fresh {
    std::string serial;
    std::string key;
    std::optional<std::string> revive;  // the id of a void serial brought back
  };
  std::vector<Fresh> fresh;
  RegisteredSerials out;
  std::set<std::string> seen;
  for (const std::string& text : texts) {
    std::string serial = foldSerial(text);
    std::string key = codeKey(serial);
    // Compares keys rather than texts, so two spellings with one key count as a repeat within the
    // same call, before the database is asked.
    if (!seen.insert(key).second) {
      out.duplicates.push_back(serial);
      continue;
    }
    auto stored = db.get("SELECT id, status, cctv_project_id FROM product_serial "
                         "WHERE org_id = ?1 AND product_id = ?2 AND serial_key = ?3",
                         ctx.orgId(), productId, key);
    if (!stored) {
      fresh.push_back({std::move(serial), std::move(key), std::nullopt});
    } else if (stored->get<std::string>(1) == "void" && !stored->get<std::optional<std::string>>(2)) {
      // A void serial is brought back under its old id, but only when no project is linked to it;
      // otherwise it falls through to the duplicates.
      fresh.push_back({std::move(serial), std::move(key), stored->get<std::string>(0)});
    } else {
      out.duplicates.push_back(serial);
    }
  }
  if (how.refuseDuplicates && !out.duplicates.empty()) {
    std::string first;
    for (std::size_t i = 0; i < out.duplicates.size() && i < 3; ++i) first += (i ? ", " : "") + out.duplicates[i];
    throw DomainError("serial.duplicate", "serial numbers already registered", first);
  }
  // Quantities are in thousandths of a unit and the division drops a part unit: 5500 on hand gives
  // 5, and with 3 serials in stock 2 more fit and a third is refused. Duplicates take no room, as
  // only fresh ones are counted.
  if (how.capToStock && product->get<bool>(1) && !fresh.empty()) {
    const Quantity wholeUnits = onHandOf(ctx, productId) / 1000;
    const std::int64_t inStock = serialsInStock(db, productId);
    if (static_cast<std::int64_t>(fresh.size()) > wholeUnits - inStock) {
      throw DomainError("serial.exceeds_stock", "more serial numbers than units in stock");
    }
  }
  for (const Fresh& serial : fresh) {
    std::string id;
    if (serial.revive) {
      id = *serial.revive;
      // Keeping the id keeps the earlier history attached. The sale columns are cleared so that
      // the serial no longer points at its old line or buyer; serial_key stays, because the row
      // was found by it.
      db.run("UPDATE product_serial SET serial = ?2, status = 'in_stock', source = ?3, source_line_id = ?4, "
             "received_on = ?5, partner_id = ?7, sold_line_id = NULL, sold_on = NULL, party_id = NULL, "
             "updated_at = ?6 WHERE id = ?1",
             id, serial.serial, how.source, how.sourceLineId, how.receivedOn, ctx.now(), how.partnerId);
    } else {
      id = data::newId();
      db.run("INSERT INTO product_serial (id, org_id, product_id, serial, serial_key, status, source, source_line_id, "
             "received_on, partner_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, 'in_stock', ?6, ?7, ?8, ?10, "
             "?9, ?9)",
             id, ctx.orgId(), productId, serial.serial, serial.key, how.source, how.sourceLineId, how.receivedOn,
             ctx.now(), how.partnerId);
    }
    serialEvent(ctx, id, "received", how.receivedOn, how.note, how.documentId, how.sourceLineId, how.partyId);
    out.added.push_back(std::move(id));
  }
  return out;
}

void checkSerialCounts(data::OperationContext& ctx, const std::vector<std::string>& productIds) {
  const std::string counts = serialCountsFrom(ctx.db());
  for (const std::string& productId : productIds) {
    auto row = ctx.db().get(
        "SELECT p.name, COALESCE((SELECT in_stock FROM " + counts + " c WHERE c.product_id = p.id), 0) "
        "FROM product p WHERE p.id = ?1 AND p.org_id = ?2 AND p.track_serials AND p.inventory_enabled",
        productId, ctx.orgId());
    if (!row) continue;
    // Serials are scaled up instead of stock being divided, so part units are compared exactly: 3
    // serials against 2500 on hand is 3000 > 2500 and refused. Fewer serials than units passes.
    if (row->get<std::int64_t>(1) * 1000 > onHandOf(ctx, productId)) {
      throw DomainError("serial.required", "Pick the serial numbers of the units", row->get<std::string>(0));
    }
  }
}

}  // namespace vorn::areas::inventory
