// Reading a build, pricing it from its stored parts, and the build status rule.
#include "areas/builds/build_records.hpp"

#include <charconv>
#include <set>

#include "areas/settings/services.hpp"

#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::builds {

using data::DomainError;
using nlohmann::json;

namespace {

// Turns stored build rows into typed values and works out where a build stands from the documents
// made from it. loadBuild and loadParts read the rows; pricingInputOf then combines them with
// discountOf, partTaxIds and the tax table into the input that pricing takes. Separately,
// refreshBuildStatus asks saleInvoiceOf for a live sale, falls back to an issued estimate, and
// writes the result to the build row. Problems a caller must report leave as DomainError, while a
// shop warranty setting that cannot be used quietly becomes the default. Everything reads and
// writes through the caller's OperationContext, and queries that take a shop id get it from there.
json jsonOrNull(const std::optional<std::string>& text) {
  if (!text || text->empty()) return nullptr;
  // With exceptions turned off, malformed text yields a discarded value instead of a throw. That
  // value is neither an object nor an array, so the type checks in loadParts and partTaxIds treat
  // it like an absent one.
  return json::parse(*text, nullptr, false);
}

}  // namespace

// The shop's default build warranty: "<1 to 4 digits> <unit>" within its unit's limit, else
// 3 months.
std::pair<std::int64_t, std::string> shopBuildWarranty(data::OperationContext& ctx) {
  const json stored = settings::readSettings(ctx.db(), ctx.orgId()).value("buildWarranty", json());
  const std::pair<std::int64_t, std::string> fallback{3, "months"};
  if (!stored.is_string()) return fallback;
  const std::string text = stored.get<std::string>();
  const std::size_t blank = text.find(' ');
  // The blank's position equals the number of digits: "12 months" gives 2. A limit of 4 keeps the
  // value at 9999 or less, so the conversion below cannot overflow.
  if (blank == std::string::npos || blank == 0 || blank > 4) return fallback;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < blank; ++i) {
    // Checked by hand because from_chars would accept a leading minus and would stop silently at
    // the first non-digit, reading "1x" as 1.
    if (text[i] < '0' || text[i] > '9') return fallback;
  }
  std::from_chars(text.data(), text.data() + blank, value);
  // The unit is everything after the first blank, so a second blank becomes part of it and
  // checkWarranty refuses the unit.
  const std::string unit = text.substr(blank + 1);
  try {
    checkWarranty(value, unit);
  } catch (const DomainError&) {
    // A bad setting must not block a caller that merely wants a default: "130 months" is over the
    // 120 limit and ends up as 3 months.
    return fallback;
  }
  return {value, unit};
}

std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

StoredBuild loadBuild(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(
      "SELECT id, number, name, party_id, status, built_on, note, extras, manual_total, discount_kind, "
      "discount_value, warranty_value, warranty_unit, show_part_prices, built_by, version, sold_document_id, "
      "sold_on, sold_price FROM pc_build WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  if (!row) throw DomainError("build.not_found", "This build no longer exists.", id);
  StoredBuild b;
  // Columns are read by their place in the SELECT list, so a column added in the middle shifts
  // every index after it.
  b.id = row->get<std::string>(0);
  b.number = row->get<std::string>(1);
  b.name = row->get<std::string>(2);
  b.partyId = row->get<std::optional<std::string>>(3);
  b.status = row->get<std::string>(4);
  b.builtOn = row->get<std::string>(5);
  b.note = row->get<std::optional<std::string>>(6);
  b.extras = jsonOrNull(row->get<std::optional<std::string>>(7));
  b.manualTotal = row->get<std::optional<std::int64_t>>(8);
  b.discountKind = row->get<std::optional<std::string>>(9);
  b.discountValue = row->get<std::int64_t>(10);
  b.warrantyValue = row->get<std::int64_t>(11);
  b.warrantyUnit = row->get<std::string>(12);
  b.showPartPrices = row->get<bool>(13);
  b.builtBy = row->get<std::optional<std::string>>(14);
  b.version = row->get<std::int64_t>(15);
  b.soldDocumentId = row->get<std::optional<std::string>>(16);
  b.soldOn = row->get<std::optional<std::string>>(17);
  b.soldPrice = row->get<std::optional<std::int64_t>>(18);
  return b;
}

// Filters by build id alone, not by shop. Pass an id that loadBuild has already accepted for this
// shop, as buildSave does.
std::vector<StoredPart> loadParts(data::OperationContext& ctx, const std::string& buildId) {
  std::vector<StoredPart> parts;
  for (const data::Row& row : ctx.db().all(
           "SELECT id, position, product_id, description, qty, rate, warranty_value, warranty_unit, note, "
           "discount_kind, discount_value, taxes, serial_picks FROM pc_build_part WHERE build_id = ?1 "
           "ORDER BY position",
           buildId)) {
    StoredPart p;
    p.id = row.get<std::string>(0);
    p.position = row.get<std::int64_t>(1);
    p.productId = row.get<std::string>(2);
    p.description = row.get<std::string>(3);
    p.qty = row.get<std::int64_t>(4);
    p.rate = row.get<std::int64_t>(5);
    p.warrantyValue = row.get<std::optional<std::int64_t>>(6);
    p.warrantyUnit = row.get<std::optional<std::string>>(7);
    p.note = row.get<std::optional<std::string>>(8);
    p.discountKind = row.get<std::optional<std::string>>(9);
    p.discountValue = row.get<std::int64_t>(10);
    p.taxes = jsonOrNull(row.get<std::optional<std::string>>(11));
    const json picks = jsonOrNull(row.get<std::optional<std::string>>(12));
    // Null or unreadable picks leave the list empty, and entries that are not strings are skipped
    // rather than refused.
    if (picks.is_array()) {
      for (const json& pick : picks) {
        if (pick.is_string()) p.serialPicks.push_back(pick.get<std::string>());
      }
    }
    parts.push_back(std::move(p));
  }
  return parts;
}

std::optional<documents::Discount> discountOf(const std::optional<std::string>& kind, std::int64_t value) {
  if (!kind) return std::nullopt;
  // Any kind other than "percent" is taken as an amount. buildSave writes just "percent" or
  // "amount", so a new kind would need a change in both places.
  return documents::Discount{*kind == "percent" ? documents::DiscountKind::kPercent : documents::DiscountKind::kAmount,
                             documents::InputNumber::of(value)};
}

std::optional<documents::Discount> discountOfJson(const std::optional<json>& value) {
  if (!value) return std::nullopt;
  return documents::discountFromJson(*value);
}

std::vector<std::string> partTaxIds(data::OperationContext& ctx, const StoredPart& part) {
  std::vector<std::string> ids;
  // A stored list wins even when it is empty: {"ids": []} means the part has no taxes, while null
  // means the product's taxes apply.
  if (part.taxes.is_object()) {
    for (const json& id : part.taxes.value("ids", json::array())) ids.push_back(id.get<std::string>());
    return ids;
  }
  // Archived taxes are left out here, but a part's own list above keeps its ids whether or not
  // they have been archived since.
  for (const data::Row& row :
       ctx.db().all("SELECT t.id FROM product_tax pt JOIN tax t ON t.id = pt.tax_id WHERE pt.product_id = ?1 "
                    "AND t.archived_at IS NULL ORDER BY t.created_at, t.id",
                    part.productId)) {
    ids.push_back(row.get<std::string>(0));
  }
  return ids;
}

PricingInput pricingInputOf(data::OperationContext& ctx, const StoredBuild& build,
                            const std::vector<StoredPart>& parts) {
  PricingInput input;
  input.manualTotal = build.manualTotal;
  input.buildDiscount = discountOf(build.discountKind, build.discountValue);
  // Shared across the parts so that a tax is looked up and listed once. Two parts with the same
  // tax give one entry in input.taxes, while both keep the id in their own taxIds.
  std::set<std::string> seen;
  for (const StoredPart& part : parts) {
    PricingPart p;
    p.qty = part.qty;
    p.unitPrice = part.rate;
    p.discount = discountOf(part.discountKind, part.discountValue);
    p.taxIds = partTaxIds(ctx, part);
    // Rate overrides exist only beside a part's own tax list; a part using its product's taxes
    // gets none.
    if (part.taxes.is_object() && part.taxes.contains("rates") && part.taxes["rates"].is_object()) {
      for (const auto& [taxId, bp] : part.taxes["rates"].items()) {
        p.taxRates.emplace_back(taxId, documents::InputNumber::of(bp.get<std::int64_t>()));
      }
    }
    for (const std::string& taxId : p.taxIds) {
      if (!seen.insert(taxId).second) continue;
      auto tax = ctx.db().get("SELECT rate_bp, inclusive, withholding FROM tax WHERE id = ?1 AND org_id = ?2",
                              taxId, ctx.orgId());
      if (!tax) throw DomainError("build.part_tax_not_found", "A tax of this part no longer exists.", taxId);
      input.taxes.push_back({taxId, tax->get<std::int64_t>(0), tax->get<bool>(1), tax->get<bool>(2)});
    }
    // Parts stay in the order given. buildSave relies on this when it sets discounts by index.
    input.parts.push_back(std::move(p));
  }
  return input;
}

void checkWarranty(std::int64_t value, const std::string& unit) {
  // An unknown unit gets the limit -1, which no value can meet, so the one range check below also
  // refuses bad units. Zero is accepted for the known units; 10 years passes and 11 does not.
  const std::int64_t limit = unit == "days" ? 3650 : unit == "months" ? 120 : unit == "years" ? 10 : -1;
  if (value < 0 || value > limit) {
    throw DomainError("warranty.invalid", "Enter a warranty that is a whole number within the limit of its unit.");
  }
}

// One line with something left is enough to keep the invoice as the sale: 2000 sold with 1000
// returned still counts, 2000 returned does not. Draft returns take nothing off. The id ends the
// sort order so that equal dates still give one fixed answer.
std::optional<std::string> saleInvoiceOf(data::OperationContext& ctx, const std::string& buildId,
                                         const std::string& other) {
  // A build line is fully returned when issued sales returns took at least its quantity.
  auto row = ctx.db().get(
      "SELECT d.id FROM document d WHERE d.org_id = ?1 AND d.type = 'invoice' AND d.status = 'issued' "
      "AND d.deleted_at IS NULL AND d.id <> ?3 AND EXISTS (SELECT 1 FROM document_line l WHERE "
      "l.document_id = d.id AND l.build_id = ?2 AND l.qty > coalesce((SELECT sum(r.qty) FROM document_line r "
      "JOIN document rd ON rd.id = r.document_id WHERE r.source_line_id = l.id AND rd.type = 'sales_return' "
      "AND rd.status = 'issued' AND rd.deleted_at IS NULL), 0)) "
      "ORDER BY d.issue_date DESC, d.created_at DESC, d.id DESC LIMIT 1",
      ctx.orgId(), buildId, other);
  if (!row) return std::nullopt;
  return row->get<std::string>(0);
}

void refreshBuildStatus(data::OperationContext& ctx, const std::string& buildId) {
  auto stored = ctx.db().get(
      "SELECT status, sold_document_id, sold_on, sold_price FROM pc_build WHERE id = ?1 AND org_id = ?2", buildId,
      ctx.orgId());
  // Void is final here: it is never recomputed from documents. A missing build is ignored rather
  // than reported.
  if (!stored || stored->get<std::string>(0) == "void") return;
  // Status is rebuilt from nothing on each call, so a sold build whose lines were all returned
  // drops back to estimated or draft and loses its sale fields.
  std::string status = "draft";
  std::optional<std::string> soldDocument, soldOn;
  std::optional<Money> soldPrice;
  if (auto sale = saleInvoiceOf(ctx, buildId)) {
    status = "sold";
    soldDocument = sale;
    soldOn = ctx.db().get("SELECT issue_date FROM document WHERE id = ?1", *sale)->get<std::string>(0);
    // The price is net of line discounts and covers the build's lines on that invoice, including
    // quantities returned since. An aggregate without GROUP BY always gives a row, so the result
    // can be dereferenced.
    soldPrice = ctx.db()
                    .get("SELECT coalesce(sum(amount - discount), 0) FROM document_line WHERE document_id = ?1 "
                         "AND build_id = ?2",
                         *sale, buildId)
                    ->get<std::int64_t>(0);
  } else if (ctx.db().get("SELECT 1 FROM document d WHERE d.org_id = ?1 AND d.type = 'estimate' AND "
                          "d.status = 'issued' AND d.deleted_at IS NULL AND EXISTS (SELECT 1 FROM document_line l "
                          "WHERE l.document_id = d.id AND l.build_id = ?2)",
                          ctx.orgId(), buildId)) {
    status = "estimated";
  }
  // Skipping an unchanged row matters because the write raises version, and buildSave refuses a
  // save whose expected version no longer matches.
  if (status == stored->get<std::string>(0) && soldDocument == stored->get<std::optional<std::string>>(1) &&
      soldOn == stored->get<std::optional<std::string>>(2) &&
      soldPrice == stored->get<std::optional<std::int64_t>>(3)) {
    return;
  }
  ctx.db().run(
      "UPDATE pc_build SET status = ?2, sold_document_id = ?3, sold_on = ?4, sold_price = ?5, "
      "version = version + 1, updated_at = ?6 WHERE id = ?1",
      buildId, status, soldDocument, soldOn, soldPrice, ctx.now());
}

}  // namespace vorn::areas::builds
