// buildSave: a new build, or a draft build saved again with its parts replaced whole. Every
// argument is checked and the build priced before anything is written.
#include <algorithm>
#include <charconv>
#include <map>
#include <set>

#include "areas/builds/build_records.hpp"
#include "areas/builds/operations.generated.hpp"
#include "areas/settings/services.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::builds {

using data::DomainError;
using nlohmann::json;

namespace {

// Validates a submitted build completely, prices it, and then writes the build row and its part
// rows. For an existing build the stored version and parts are loaded first, so that a stale save
// is refused and matching parts can keep their id and description. Each submitted part becomes a
// CheckedPart, and these feed both the trial pricing and the final inserts. Writing starts only
// once the checks and the pricing have passed.
constexpr std::size_t kMaxNameLength = 200;

std::string trimmedText(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  // Both positions are inclusive, hence the + 1: in "  ab " the first is 2 and the last is 3,
  // giving a length of 2.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<std::string> trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string t = trimmedText(*text);
  if (t.empty()) return std::nullopt;
  return t;
}

// Counts UTF-8 characters by skipping continuation bytes (those of the form 10xxxxxx), so a
// two-byte "é" counts once and the name limit does not depend on the script used.
std::size_t characters(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The extras as stored: trimmed non-blank texts, one picture at most, null when nothing is set.
json extrasOf(const std::optional<BuildExtras>& extras) {
  if (!extras) return nullptr;
  json out = json::object();
  auto text = [&](const char* key, const std::optional<std::string>& value) {
    if (auto t = trimmedOrNull(value)) out[key] = *t;
  };
  text("terms", extras->terms);
  text("headNote", extras->headNote);
  text("footNote", extras->footNote);
  text("signature", extras->signature);
  // The picture's size, description and PDF setting are stored only together with a picture;
  // without one they are dropped.
  if (extras->images && !extras->images->empty()) {
    out["images"] = json::array({extras->images->front()});
    out["imageShowOnPdf"] = extras->imageShowOnPdf;
    out["imageSize"] = extras->imageSize.value_or("small");
    text("imageDescription", extras->imageDescription);
  }
  if (extras->customFields) {
    json fields = json::array();
    for (const documents::CustomValue& field : *extras->customFields) {
      const std::string value = trimmedText(field.value);
      // A custom field with a blank value is dropped even if it has a label, while a blank label
      // with a value is kept.
      if (!value.empty()) fields.push_back({{"label", trimmedText(field.label)}, {"value", value}});
    }
    if (!fields.empty()) out["customFields"] = fields;
  }
  // An object with no keys is turned into null, so the column has one form for "nothing set".
  if (out.empty()) return nullptr;
  return out;
}

struct CheckedPart {
  std::string id;
  // Points into the caller's args, which must outlive this struct; within buildSave they do.
  const BuildPartInput* input = nullptr;
  std::string description;
  std::optional<documents::Discount> discount;
  std::optional<Warranty> warranty;
  json taxes;
  // Stays null when nothing was picked, which the insert turns into an empty column.
  json serialPicks;
};

}  // namespace

json buildSave(Ctx& ctx, const BuildSaveArgs& args) {
  data::Database& db = ctx.db();
  const BuildInput& in = args.input;

  std::optional<StoredBuild> stored;
  std::map<std::string, StoredPart> storedParts;
  if (args.id) {
    stored = loadBuild(ctx, *args.id);
    if (stored->status != "draft") throw DomainError("build.locked", "Only a draft build can change; this one has an estimate or invoice, or is cancelled.");
    // The version is compared only when the caller sends one; without it the save replaces
    // whatever is stored.
    if (args.expectedVersion && *args.expectedVersion != stored->version) {
      throw DomainError("build.changed", "This build was changed on another screen; open it again.");
    }
    for (StoredPart& part : loadParts(ctx, stored->id)) storedParts.emplace(part.id, std::move(part));
  }

  const std::string name = trimmedText(in.name);
  if (name.empty()) throw DomainError("build.name_required", "Enter a build name.");
  if (characters(name) > kMaxNameLength) throw DomainError("build.name_too_long", "The build name is too long.");
  // The result is not used; the call is here for its check of the date.
  data::parseIsoDate(in.builtOn);
  // With no warranty given, the shop's default applies. The check below then covers both sources.
  const auto [warrantyValue, warrantyUnit] =
      in.warranty ? std::pair<std::int64_t, std::string>{in.warranty->value, in.warranty->unit} : shopBuildWarranty(ctx);
  checkWarranty(warrantyValue, warrantyUnit);
  if (in.partyId && !db.get("SELECT 1 FROM party WHERE id = ?1 AND org_id = ?2 AND kind = 'client'", *in.partyId,
                            ctx.orgId())) {
    throw DomainError("build.party_not_found", "This client no longer exists.", *in.partyId);
  }
  if (in.builtBy && !db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2", *in.builtBy, ctx.orgId())) {
    throw DomainError("build.builder_not_found", "This builder no longer exists.", *in.builtBy);
  }

  std::vector<CheckedPart> parts;
  std::set<std::string> usedIds;
  for (const BuildPartInput& part : in.parts) {
    // A price of 0 is allowed, a quantity of 0 is not.
    if (part.qty <= 0 || part.unitPrice < 0 || part.unitPrice > kMaxBuildMoney) {
      throw DomainError("build.invalid_part", "This part is not valid.");
    }
    auto product = db.get(
        "SELECT name, archived_at IS NOT NULL, allow_fraction, kind = 'service', track_serials FROM product "
        "WHERE id = ?1 AND org_id = ?2",
        part.productId, ctx.orgId());
    if (!product) throw DomainError("build.part_product_not_found", "A product of this build no longer exists.");
    const StoredPart* before = nullptr;
    if (part.id) {
      auto found = storedParts.find(*part.id);
      // An id counts only if it belongs to this build and no earlier part in the list has claimed
      // it. A second part with the same id is treated as new and gets a fresh id, so the inserts
      // cannot collide.
      if (found != storedParts.end() && !usedIds.contains(*part.id)) before = &found->second;
    }
    // Keeping the same product lets a part stay although the product is archived now, and
    // preserves the description stored earlier instead of taking the product's current name.
    const bool sameProduct = before && before->productId == part.productId;
    if (product->get<bool>(1) && !sameProduct) {
      throw DomainError("build.part_product_archived", "A product of this build is archived.");
    }
    // Unless the product allows fractions, the quantity must be whole units: 2000 passes, 1500
    // does not.
    if (!product->get<bool>(2) && part.qty % 1000 != 0) {
      throw DomainError("build.invalid_qty", "Enter a part quantity above 0.");
    }
    CheckedPart checked;
    checked.input = &part;
    checked.id = before ? before->id : data::newId();
    usedIds.insert(checked.id);
    checked.description = sameProduct ? before->description : product->get<std::string>(0);
    checked.discount = discountOfJson(part.discount);
    // A warranty sent for a service is ignored without a check, so the part is stored without one.
    if (part.warranty && !product->get<bool>(3)) {
      checkWarranty(part.warranty->value, part.warranty->unit);
      checked.warranty = part.warranty;
    }
    // An absent list leaves taxes null, so the product's taxes apply. An empty list is stored as
    // such and means no taxes, which is how partTaxIds reads it.
    if (part.taxIds) {
      std::set<std::string> distinct;
      json ids = json::array();
      for (const std::string& taxId : *part.taxIds) {
        if (!db.get("SELECT 1 FROM tax WHERE id = ?1 AND org_id = ?2", taxId, ctx.orgId())) {
          throw DomainError("build.part_tax_not_found", "A tax of this part no longer exists.", taxId);
        }
        if (distinct.insert(taxId).second) ids.push_back(taxId);
      }
      checked.taxes = {{"ids", ids}};
      if (part.taxRates && !part.taxRates->empty()) {
        json rates = json::object();
        for (const auto& [taxId, bp] : *part.taxRates) {
          // A rate for a tax the part does not carry is ignored, not refused.
          if (!distinct.contains(taxId)) continue;
          // A tax chosen for the whole invoice takes only its own or a listed rate, as its
          // invoice would; a tax chosen item by item takes any rate (the pricing checks 0..100 %).
          if (db.get("SELECT 1 FROM tax WHERE id = ?1 AND level = 'overall' AND rate_bp <> ?2 AND NOT EXISTS "
                     "(SELECT 1 FROM tax_rate WHERE tax_id = tax.id AND rate_bp = ?2)",
                     taxId, bp)) {
            throw DomainError("tax.rate_not_listed", "This tax cannot be used at that rate.", taxId);
          }
          rates[taxId] = bp;
        }
        if (!rates.empty()) checked.taxes["rates"] = rates;
      }
    }
    if (part.serialIds && !part.serialIds->empty()) {
      // Serial numbers in stock of this product, one per whole unit; extra picks are dropped.
      const std::size_t room = static_cast<std::size_t>(part.qty / 1000);
      json picks = json::array();
      std::set<std::string> seen;
      for (const std::string& serialId : *part.serialIds) {
        // Leaving the loop before the stock check means surplus ids are never looked up, so an
        // unavailable one among them does not fail the save.
        if (picks.size() >= room) break;
        if (!seen.insert(serialId).second) continue;
        // The pick must be in stock now and of this very product. It is only noted on the part;
        // the serial's own status does not change here.
        if (!db.get("SELECT 1 FROM product_serial WHERE id = ?1 AND org_id = ?2 AND product_id = ?3 AND "
                    "status = 'in_stock'",
                    serialId, ctx.orgId(), part.productId)) {
          throw DomainError("serial.unavailable",
                            "This serial number is not in stock, so it cannot be sold. Pick another one.", serialId);
        }
        picks.push_back(serialId);
      }
      if (!picks.empty()) checked.serialPicks = picks;
    }
    parts.push_back(std::move(checked));
  }

  // The prices must work out before anything is written.
  StoredBuild priced;
  // These stored-style records live in memory only, so that pricingInputOf can serve unsaved
  // input. Just the fields it needs are filled in.
  priced.manualTotal = in.manualTotal;
  const std::optional<documents::Discount> buildDiscount = discountOfJson(in.discount);
  std::vector<StoredPart> pricedParts;
  for (const CheckedPart& part : parts) {
    StoredPart p;
    p.productId = part.input->productId;
    p.qty = part.input->qty;
    p.rate = part.input->unitPrice;
    p.taxes = part.taxes;
    pricedParts.push_back(std::move(p));
  }
  PricingInput pricing = pricingInputOf(ctx, priced, pricedParts);
  pricing.buildDiscount = buildDiscount;
  // Discounts are already in the form pricing takes, so they are set directly. Index i matches
  // because pricingInputOf keeps the order of pricedParts.
  for (std::size_t i = 0; i < parts.size(); ++i) pricing.parts[i].discount = parts[i].discount;
  // The priced result is not kept; the call is made so that a build that cannot be priced fails
  // here.
  priceBuildParts(pricing);
  // Taxes on the whole invoice and taxes item by item never meet on one bill: the sale would
  // refuse this build's invoice, so its save refuses it first.
  std::set<std::string> levels;
  // pricing.taxes holds each tax once across the parts, including taxes that came from a product
  // rather than from the input.
  for (const documents::TotalsTax& tax : pricing.taxes) {
    if (auto level = db.get("SELECT level FROM tax WHERE id = ?1", tax.id)) levels.insert(level->get<std::string>(0));
  }
  if (levels.size() > 1) {
    throw DomainError("document.tax_levels_mixed",
                      "A build cannot have taxes on the overall invoice and on each item both");
  }

  const std::optional<std::string> discountKind =
      buildDiscount ? std::optional<std::string>(buildDiscount->kind == documents::DiscountKind::kPercent ? "percent"
                                                                                                           : "amount")
                    : std::nullopt;
  const std::int64_t discountValue = buildDiscount ? buildDiscount->value.value : 0;
  const json extras = extrasOf(in.extras);
  // Null extras leave the column empty instead of storing the text "null".
  const std::optional<std::string> extrasText = extras.is_null() ? std::nullopt : std::optional(extras.dump());
  const std::optional<std::string> note = trimmedOrNull(in.note);

  std::string id;
  if (stored) {
    id = stored->id;
    // Number, status and creator are left as they were. Raising version makes a save from another
    // screen that still holds the old one fail.
    db.run("UPDATE pc_build SET name = ?2, party_id = ?3, built_on = ?4, note = ?5, extras = ?6, manual_total = ?7, "
           "discount_kind = ?8, discount_value = ?9, warranty_value = ?10, warranty_unit = ?11, "
           "show_part_prices = ?12, built_by = ?13, updated_at = ?14, version = version + 1 WHERE id = ?1",
           id, name, in.partyId, in.builtOn, note, extrasText, in.manualTotal, discountKind, discountValue,
           warrantyValue, warrantyUnit, in.showPartPrices, in.builtBy, ctx.now());
    // The old rows must go before the inserts below, because matched parts are written again under
    // the same ids.
    db.run("DELETE FROM pc_build_part WHERE build_id = ?1", id);
  } else {
    id = data::newId();
    // Taken after the checks, so a save they refuse does not reach the number sequence.
    const documents::TakenNumber number = documents::nextDocumentNumber(db, ctx.orgId(), "pc_build");
    db.run("INSERT INTO pc_build (id, org_id, seq, number, name, party_id, status, built_on, note, extras, "
           "manual_total, discount_kind, discount_value, warranty_value, warranty_unit, show_part_prices, built_by, "
           "created_by, created_at, updated_at, version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'draft', ?7, ?8, ?9, ?10, "
           "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?18, 1)",
           id, ctx.orgId(), number.seq, number.number, name, in.partyId, in.builtOn, note, extrasText,
           in.manualTotal, discountKind, discountValue, warrantyValue, warrantyUnit, in.showPartPrices, in.builtBy,
           ctx.currentStaffId(), ctx.now());
  }
  std::int64_t position = 0;
  for (const CheckedPart& part : parts) {
    const std::optional<documents::Discount>& d = part.discount;
    // Positions start at 1 and follow the submitted order, which loadParts later sorts by.
    db.run("INSERT INTO pc_build_part (id, build_id, position, product_id, description, qty, rate, warranty_value, "
           "warranty_unit, note, discount_kind, discount_value, taxes, serial_picks) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
           "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
           part.id, id, ++position, part.input->productId, part.description, part.input->qty,
           part.input->unitPrice, part.warranty ? std::optional(part.warranty->value) : std::nullopt,
           part.warranty ? std::optional(part.warranty->unit) : std::nullopt, trimmedOrNull(part.input->note),
           d ? std::optional<std::string>(d->kind == documents::DiscountKind::kPercent ? "percent" : "amount")
             : std::nullopt,
           d ? d->value.value : 0, part.taxes.is_null() ? std::nullopt : std::optional(part.taxes.dump()),
           part.serialPicks.is_null() ? std::nullopt : std::optional(part.serialPicks.dump()));
  }
  return {{"id", id}};
}

}  // namespace vorn::areas::builds
