/*
 * Rewrites the number, dates and note of one batch. The stored row is read first, together with
 * the product's batch mode, and supplies what the caller left out. The checks run before the
 * single UPDATE at the end, so a refusal leaves the row as it was.
 */
#include "areas/inventory/lot_args.hpp"
#include "areas/inventory/lots.hpp"
#include "areas/inventory/operations.generated.hpp"
#include "data/dates.hpp"

namespace vorn::areas::inventory {

namespace {

// Null or blank: none; else a valid date.
std::optional<std::string> dateField(const std::optional<std::string>& given) {
  if (!given) return std::nullopt;
  std::string trimmed(data::trimSpace(*given));
  if (trimmed.empty()) return std::nullopt;
  data::parseIsoDate(trimmed);
  return trimmed;
}

}  // namespace

// The number when given (else the stored one), both dates as given, and the note when given.
nlohmann::json batchUpdate(Ctx& ctx, const BatchUpdateArgs& args) {
  auto& db = ctx.db();
  const std::string& id = args.id;
  auto batch = db.get("SELECT b.product_id, b.batch_no, b.expiry_on, b.made_on, b.note, p.batch_mode "
                      "FROM product_batch b JOIN product p ON p.id = b.product_id WHERE b.org_id = ?1 AND b.id = ?2",
                      ctx.orgId(), id);
  if (!batch) throw data::DomainError("batch.not_found", "batch " + id + " not found");
  const std::string productId = batch->get<std::string>(0);
  std::string batchNo = batch->get<std::string>(1);
  if (const auto& typed = args.batchNo) {
    batchNo = foldCodeText(*typed);
    if (batchNo.empty()) throw data::DomainError("batch.required", "Enter the batch number");
    std::size_t characters = 0;
    // UTF-8 continuation bytes (10xxxxxx) are skipped, so an accented letter stored in two bytes
    // counts as one character.
    for (unsigned char c : batchNo) characters += (c & 0xC0) != 0x80;
    if (characters > 40) throw data::DomainError("batch.too_long", "batch number over 40");
    // The batch's own id is excluded, so saving it again under its present number is not a
    // duplicate.
    if (db.get("SELECT 1 FROM product_batch WHERE product_id = ?1 AND batch_key = ?2 AND id <> ?3", productId,
               codeKey(batchNo), id)) {
      throw data::DomainError("batch.duplicate", "the product has a batch with that number", batchNo);
    }
  }
  // An omitted date clears the stored one, unlike an omitted number or note, so a caller must send
  // both dates back to keep them.
  const auto expiry = dateField(args.expiryOn);
  const auto made = dateField(args.madeOn);
  if (batch->get<std::string>(5) == "track_expiry" && !expiry) {
    throw data::DomainError("batch.expiry_required", "Enter the expiry date of this batch", batchNo);
  }
  // ISO dates compare correctly as text; equal dates pass.
  if (expiry && made && *made > *expiry) throw data::DomainError("batch.made_after_expiry", "made on after expiry");
  const auto note = args.note ? storedNote(args.note) : batch->get<std::optional<std::string>>(4);
  db.run("UPDATE product_batch SET batch_no = ?2, batch_key = ?3, expiry_on = ?4, made_on = ?5, note = ?6, "
         "updated_at = ?7 WHERE id = ?1",
         id, batchNo, codeKey(batchNo), expiry, made, note, ctx.now());
  return nullptr;
}

}  // namespace vorn::areas::inventory
