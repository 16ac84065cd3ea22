/*
 * Turns page input into a product that can be stored, and shop settings into the list of fields a
 * page shows. For a save, mergeInput lays the input over stored or default values, then
 * checkProduct tidies that same struct in place and throws a DomainError at the first broken rule,
 * so a caller has to write the struct after the check, not before. For the settings, shopSettings
 * feeds shopTypeOf and fieldOverrides, and visibleFields combines both in the order of
 * kProductFields. Nothing changes between calls except what setProductTaxes writes to the
 * database.
 */
#include "areas/products/product_rules.hpp"

#include <algorithm>
#include <unicode/utf8.h>

#include "areas/products/product_keys.hpp"
#include "areas/staff/services.hpp"
#include "data/collation.hpp"
#include "data/dates.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using data::Database;
using data::DomainError;
using nlohmann::json;

namespace {

// This is 2^53 - 1: up to here a double holds each whole number exactly, so larger amounts could
// change in a JSON reader that keeps numbers as doubles.
constexpr std::int64_t kSafeMax = 9007199254740991;

// A change of a field: an absent key keeps the stored value.
template <class T>
void overlay(const std::optional<T>& change, T& target) {
  // Where T is itself an optional, a sent null is a present change holding nothing, so it clears
  // the target instead of keeping it.
  if (change) target = *change;
}

// Text that is blank after trimming becomes null, so later code need only test whether a value is
// present: " A1 " gives "A1" and "   " gives none.
std::optional<std::string> trimmedOrNull(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = data::trimText(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the two bytes of "é" count
// as one and the text limits are in code points, not bytes.
std::size_t codePoints(const std::string& text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

bool safeNonNegative(std::int64_t value) { return value >= 0 && value <= kSafeMax; }

void checkWarranty(std::int64_t value, const std::string& unit) {
  // An unknown unit gets the limit -1 and is refused even with a value of 0. For a known unit the
  // limit itself passes: 120 months is accepted, 121 is not.
  const std::int64_t limit = unit == "days" ? 3650 : unit == "months" ? 120 : unit == "years" ? 10 : -1;
  if (limit < 0 || value < 0 || value > limit) {
    throw DomainError("warranty.invalid", "warranty " + std::to_string(value) + " " + unit);
  }
}

// Drops each underscore and raises the letter after it: "sale_rate" becomes "saleRate". The cast
// to unsigned char is needed because toupper is undefined for negative char values.
std::string snakeToCamel(const std::string& name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

}  // namespace

void requireProductChange(data::OperationContext& ctx,
                          std::initializer_list<std::optional<std::string>> partners) {
  try {
    ctx.requirePermission("products.manage");
  } catch (const DomainError&) {
    // The permission is tried first, so the partner link is only looked up for callers who lack
    // it.
    const std::optional<std::string> linked = staff::linkedPartnerId(ctx);
    // An unset partner differs from a set link, so a product without a partner fails here, and so
    // does moving one from the linked partner to another. An empty list would pass for any linked
    // staff member, so a caller must name at least one partner.
    const bool partnersOwn = linked && std::all_of(partners.begin(), partners.end(), [&](const auto& partner) {
      return partner == linked;
    });
    // The bare throw hands on the refusal caught from requirePermission, with its own code.
    if (!partnersOwn) throw;
  }
}

std::optional<ProductValues> loadProduct(Database& db, const std::string& orgId,
                                         const std::string& id) {
  // A product of another organization reads as missing. Archived products are not filtered out, so
  // they load too. The columns are read by name, so their order in the table does not matter.
  auto row = db.get("SELECT * FROM product WHERE id = ?1 AND org_id = ?2", id, orgId);
  if (!row) return std::nullopt;
  ProductValues v;
  v.name = row->get<std::string>("name");
  v.code = row->get<std::optional<std::string>>("code");
  v.barcode = row->get<std::optional<std::string>>("barcode");
  v.unit = row->get<std::string>("unit");
  v.saleRate = row->get<std::int64_t>("sale_rate");
  v.buyRate = row->get<std::int64_t>("buy_rate");
  v.inventoryEnabled = row->get<bool>("inventory_enabled");
  v.allowFraction = row->get<bool>("allow_fraction");
  v.minStock = row->get<std::int64_t>("min_stock");
  v.openingQty = row->get<std::int64_t>("opening_qty");
  v.openingCost = row->get<std::int64_t>("opening_cost");
  v.openingDate = row->get<std::optional<std::string>>("opening_date");
  v.categoryId = row->get<std::optional<std::string>>("category_id");
  v.supplierId = row->get<std::optional<std::string>>("supplier_id");
  v.description = row->get<std::optional<std::string>>("description");
  v.imageUri = row->get<std::optional<std::string>>("image_uri");
  v.brand = row->get<std::optional<std::string>>("brand");
  v.model = row->get<std::optional<std::string>>("model");
  v.specs = row->get<std::optional<std::string>>("specs");
  v.warrantyValue = row->get<std::int64_t>("warranty_value");
  v.warrantyUnit = row->get<std::string>("warranty_unit");
  v.trackSerials = row->get<bool>("track_serials");
  v.batchMode = row->get<std::string>("batch_mode");
  v.trackMadeOn = row->get<bool>("track_made_on");
  v.parentProductId = row->get<std::optional<std::string>>("parent_product_id");
  v.variantSize = row->get<std::optional<std::string>>("variant_size");
  v.variantColour = row->get<std::optional<std::string>>("variant_colour");
  v.kind = row->get<std::string>("kind");
  v.commissionBp = row->get<std::int64_t>("commission_bp");
  v.partnerId = row->get<std::optional<std::string>>("partner_id");
  return v;
}

// Works on its own copy and returns it, so productSave can still compare the result with the
// stored values. The parent, variant size and variant colour are not taken from the input and stay
// as they were in the base.
ProductValues mergeInput(ProductValues v, const ProductInput& input) {
  // A null name, unit or text is an empty one (the checks refuse the first two).
  auto text = [](const std::optional<std::optional<std::string>>& change, std::string& target) {
    if (change) target = change->value_or("");
  };
  text(input.name, v.name);
  overlay(input.code, v.code);
  overlay(input.barcode, v.barcode);
  text(input.unit, v.unit);
  overlay(input.saleRate, v.saleRate);
  overlay(input.buyRate, v.buyRate);
  overlay(input.inventoryEnabled, v.inventoryEnabled);
  overlay(input.allowFraction, v.allowFraction);
  overlay(input.minStock, v.minStock);
  overlay(input.openingQty, v.openingQty);
  overlay(input.openingCost, v.openingCost);
  overlay(input.openingDate, v.openingDate);
  overlay(input.categoryId, v.categoryId);
  overlay(input.supplierId, v.supplierId);
  overlay(input.description, v.description);
  overlay(input.imageUri, v.imageUri);
  overlay(input.brand, v.brand);
  overlay(input.model, v.model);
  overlay(input.specs, v.specs);
  overlay(input.warrantyValue, v.warrantyValue);
  // A null unit ends up empty, and checkWarranty refuses that like any unknown unit. A null batch
  // mode or kind is likewise refused by the lists in checkProduct.
  text(input.warrantyUnit, v.warrantyUnit);
  overlay(input.trackSerials, v.trackSerials);
  text(input.batchMode, v.batchMode);
  overlay(input.trackMadeOn, v.trackMadeOn);
  text(input.kind, v.kind);
  overlay(input.commissionBp, v.commissionBp);
  overlay(input.partnerId, v.partnerId);
  return v;
}

void checkNameFree(Database& db, const std::string& orgId, const std::string& name,
                   const std::optional<std::string>& selfId) {
  // Both sides are folded keys, so names that differ only in what foldName evens out clash. IS NOT
  // is needed because selfId is null on create: with <> the comparison would give NULL and hide
  // each clash.
  if (db.get("SELECT 1 FROM " + productKeysFrom(db) + " k WHERE org_id = ?1 AND active = 1 AND name_key = ?2 "
             "AND product_id IS NOT ?3",
             orgId, data::foldName(name), selfId)) {
    throw DomainError("product.duplicate_name", "a product named " + name + " exists", name);
  }
}

// The values are changed while they are checked, so after a throw they are half tidied and should
// be dropped. Fields reset here, such as a service's warranty, reach the table in their reset
// form.
void checkProduct(Database& db, const std::string& orgId, ProductValues& v,
                  const std::optional<std::string>& selfId) {
  // 1. The owner partner.
  v.partnerId = trimmedOrNull(v.partnerId);
  // On an update the stored partner passes through here as well, so a product whose partner has
  // since been archived cannot be saved until its partner is changed or cleared.
  if (v.partnerId && !db.get("SELECT 1 FROM partner WHERE id = ?1 AND org_id = ?2 AND "
                             "archived_at IS NULL",
                             *v.partnerId, orgId)) {
    throw DomainError("partner.not_found", "partner " + *v.partnerId + " not found");
  }
  // 2. Name, numbers, warranty, texts.
  v.name = data::trimText(v.name);
  if (v.name.empty()) throw DomainError("product.name_required", "the product has no name");
  // Zero is allowed. The upper bound is kSafeMax, so a number that is too large is refused with
  // the same code as a negative one.
  for (std::int64_t n : {v.saleRate, v.buyRate, v.minStock, v.openingQty, v.openingCost}) {
    if (!safeNonNegative(n)) throw DomainError("product.invalid_number", "a negative number", n);
  }
  // Runs before the warranty check, so a service sent with 5000 days is stored with 0 instead of
  // being refused. Its unit must still be a known one.
  if (v.kind == "service") v.warrantyValue = 0;
  checkWarranty(v.warrantyValue, v.warrantyUnit);
  v.brand = trimmedOrNull(v.brand);
  v.model = trimmedOrNull(v.model);
  v.specs = trimmedOrNull(v.specs);
  // Measured after trimming, so outer spaces do not use up the limit; exactly 80 or 1000 code
  // points still pass.
  if ((v.brand && codePoints(*v.brand) > 80) || (v.model && codePoints(*v.model) > 80) ||
      (v.specs && codePoints(*v.specs) > 1000)) {
    throw DomainError("product.text_too_long", "brand, model or specs too long");
  }
  // 3. Tracking and kind.
  if (v.trackSerials && v.allowFraction) {
    throw DomainError("product.serial_needs_whole_qty", "serials need whole quantities");
  }
  if (v.batchMode != "off" && v.batchMode != "track" && v.batchMode != "track_expiry") {
    throw DomainError("product.invalid_batch_mode", "batch mode " + v.batchMode);
  }
  if (v.trackSerials && v.batchMode != "off") {
    throw DomainError("product.serial_or_batch", "serials and batches together");
  }
  if (v.kind != "item" && v.kind != "service") {
    throw DomainError("product.invalid_kind", "kind " + v.kind);
  }
  if (v.commissionBp < 0 || v.commissionBp > 10000) {
    throw DomainError("product.invalid_commission", "commission out of range", v.commissionBp);
  }
  // Tested against the values as sent, before track_made_on is reset below, so a service must
  // arrive with its tracking already off.
  if (v.kind == "service" && (v.trackSerials || v.batchMode != "off" || v.parentProductId)) {
    throw DomainError("product.service_tracking", "a service with tracking or a parent");
  }
  // Comes after the range check, so an item sent with a commission of 20000 is still refused,
  // while one sent with 500 is stored with 0.
  if (v.kind == "item") v.commissionBp = 0;
  // The made-on date belongs to a batch, so its flag cannot stay on once batches are off.
  if (v.batchMode == "off") v.trackMadeOn = false;
  // 4. Fractions, unit, minimum, name and barcode taken.
  if (!v.allowFraction && (v.openingQty % 1000 != 0 || v.minStock % 1000 != 0)) {
    throw DomainError("product.fraction_not_allowed", "fractions not allowed");
  }
  v.unit = data::trimText(v.unit);
  if (v.unit.empty()) throw DomainError("product.unit_required", "the product has no unit");
  // An opening of 0 skips this test, so a product without opening stock may still have a minimum.
  if (v.openingQty > 0 && v.minStock > v.openingQty) {
    throw DomainError("product.min_stock_exceeds_opening", "minimum above opening stock");
  }
  v.openingDate = trimmedOrNull(v.openingDate);
  // The parsed date is dropped, since the column keeps the text; the call matters for what it
  // refuses.
  if (v.openingDate) data::parseIsoDate(*v.openingDate);
  v.categoryId = trimmedOrNull(v.categoryId);
  if (v.categoryId && !db.get("SELECT 1 FROM product_category WHERE id = ?1 AND org_id = ?2",
                              *v.categoryId, orgId)) {
    throw DomainError("category.not_found", "category " + *v.categoryId + " not found");
  }
  v.supplierId = trimmedOrNull(v.supplierId);
  v.code = trimmedOrNull(v.code);
  v.barcode = trimmedOrNull(v.barcode);
  v.description = trimmedOrNull(v.description);
  checkNameFree(db, orgId, v.name, selfId);
  // A scan finds barcodes trimmed and ignoring case, so that is how a clash is refused too.
  if (v.barcode && db.get("SELECT 1 FROM product WHERE org_id = ?1 AND archived_at IS NULL AND "
                          "lower(trim(barcode)) = lower(?2) AND id IS NOT ?3",
                          orgId, *v.barcode, selfId)) {
    throw DomainError("product.duplicate_barcode", "barcode " + *v.barcode + " is taken",
                      *v.barcode);
  }
}

// The old rows go first and a bad rate or tax throws halfway, so this relies on the caller's
// transaction to bring them back. An empty list leaves the product without taxes. The delete goes
// by product id alone, so the caller must already know that the product belongs to the
// organization.
void setProductTaxes(Database& db, const std::string& orgId, const std::string& productId,
                     const std::vector<ProductTax>& taxes) {
  db.run("DELETE FROM product_tax WHERE product_id = ?1", productId);
  for (const ProductTax& tax : taxes) {
    if (tax.rateBp < 0 || tax.rateBp > 10000) {
      throw DomainError("tax.invalid_rate", "tax rate out of range", tax.rateBp);
    }
    if (!db.get("SELECT 1 FROM tax WHERE id = ?1 AND org_id = ?2", tax.taxId, orgId)) {
      throw DomainError("tax.not_found", "tax " + tax.taxId + " not found");
    }
    db.run("INSERT OR REPLACE INTO product_tax (product_id, tax_id, rate_bp) VALUES (?1, ?2, ?3)",
           productId, tax.taxId, tax.rateBp);
  }
}

json shopSettings(Database& db, const std::string& orgId) {
  auto row = db.get("SELECT settings FROM organization WHERE id = ?1", orgId);
  if (!row || row->isNull(0)) return json::object();
  // With exceptions off, bad JSON gives a discarded value, which is not an object and so falls
  // back to {} below.
  json parsed = json::parse(row->get<std::string>(0), nullptr, false);
  return parsed.is_object() ? parsed : json::object();
}

bool isAlwaysShown(std::string_view field) {
  return field == "name" || field == "unit" || field == "saleRate";
}

std::vector<std::string_view> shopTypeFields(std::string_view type) {
  // The fields common to the shop types; "general" and unknown types get just these.
  std::vector<std::string_view> set = {"image",    "name",    "code",  "category",
                                       "unit",     "description", "saleRate", "buyRate",
                                       "taxes",    "barcode", "inventory"};
  auto add = [&set](std::initializer_list<std::string_view> more) {
    set.insert(set.end(), more.begin(), more.end());
  };
  if (type == "grocery") add({"brand", "batch"});
  if (type == "clothing") add({"brand", "specs", "variants"});
  if (type == "hardware") add({"brand", "model", "warranty"});
  if (type == "computer" || type == "mobile") {
    add({"brand", "model", "specs", "warranty", "trackSerials"});
  }
  // The set is filled in no useful order, so it is read back through kProductFields. For
  // "grocery", batch was added last but comes out between buyRate and taxes.
  std::vector<std::string_view> ordered;
  for (std::string_view field : kProductFields) {
    if (std::find(set.begin(), set.end(), field) != set.end()) ordered.push_back(field);
  }
  return ordered;
}

// A missing type, one that is not text and one not in kShopTypes all read as "general", so callers
// get a listed type back.
std::string shopTypeOf(const json& settings) {
  auto found = settings.find("shopType");
  if (found != settings.end() && found->is_string()) {
    const auto type = found->get<std::string>();
    if (std::find(kShopTypes.begin(), kShopTypes.end(), type) != kShopTypes.end()) return type;
  }
  return "general";
}

json fieldOverrides(const json& settings) {
  json result = {{"show", json::array()}, {"hide", json::array()}};
  auto found = settings.find("productFields");
  if (found == settings.end()) return result;
  json value = *found;
  // The setting may be an object or JSON text holding one. Text that does not parse fails the
  // object test below and gives the empty lists.
  if (value.is_string()) value = json::parse(value.get<std::string>(), nullptr, false);
  if (!value.is_object()) return result;
  for (const char* key : {"show", "hide"}) {
    auto list = value.find(key);
    if (list == value.end() || !list->is_array()) continue;
    for (const json& field : *list) {
      // Names not in kProductFields are dropped. Repeats are kept, which does no harm because
      // visibleFields only asks whether a field is listed.
      if (field.is_string() && std::find(kProductFields.begin(), kProductFields.end(),
                                         field.get<std::string>()) != kProductFields.end()) {
        result[key].push_back(field);
      }
    }
  }
  return result;
}

// Hide beats show when a field is in both lists. A grocery shop with show ["model"] and hide
// ["brand", "name"] gains model, loses brand and keeps name, since name is one of the fields that
// cannot be hidden.
std::vector<std::string> visibleFields(const json& settings) {
  const std::vector<std::string_view> base = shopTypeFields(shopTypeOf(settings));
  const json overrides = fieldOverrides(settings);
  auto listed = [](const json& list, std::string_view field) {
    return std::any_of(list.begin(), list.end(), [&](const json& f) { return f == field; });
  };
  std::vector<std::string> visible;
  for (std::string_view field : kProductFields) {
    bool shown = std::find(base.begin(), base.end(), field) != base.end() ||
                 listed(overrides["show"], field);
    if (!isAlwaysShown(field) && listed(overrides["hide"], field)) shown = false;
    if (isAlwaysShown(field)) shown = true;
    if (shown) visible.emplace_back(field);
  }
  return visible;
}

// followParent compares stored names with this result, so a change to the pattern would stop it
// from recognising variants named under the old one. A missing part leaves no comma: "Shirt" with
// only "Blue" gives "Shirt (Blue)".
std::string variantName(const std::string& parent, const std::string& size,
                        const std::string& colour) {
  std::string options = size;
  if (!colour.empty()) options += (options.empty() ? "" : ", ") + colour;
  return parent + " (" + options + ")";
}

json productJson(const data::Row& row) {
  static const std::array<std::string_view, 5> kFlags = {
      "inventory_enabled", "allow_fraction", "track_serials", "track_made_on", "archived"};
  json out = json::object();
  const json all = row.toJson();
  for (int i = 0; i < row.size(); ++i) {
    const std::string& column = row.columnName(i);
    json value = all[column];
    // These columns hold 0 or 1 and the pages expect booleans, so track_serials 1 goes out as
    // trackSerials true. A null flag is not a number and stays null; a new flag column must be
    // added to kFlags or it goes out as a number.
    if (std::find(kFlags.begin(), kFlags.end(), column) != kFlags.end() && value.is_number()) {
      value = value.get<std::int64_t>() != 0;
    }
    out[snakeToCamel(column)] = std::move(value);
  }
  return out;
}

}  // namespace vorn::areas::products
