/*
 * Works out which fields the product form shows and saves the shop's choice of them. The shop type
 * gives a base set, and the `productFields` setting holds only the differences from it, as JSON
 * with a "show" and a "hide" list. productFieldSetup applies the differences to the base, and
 * productFieldsSave does the reverse, turning a wanted list back into differences. Both walk
 * `kFields`, which fixes the order and leaves out any name it does not hold.
 */
#include <algorithm>
#include <array>

#include "areas/products/operations.generated.hpp"
#include "areas/products/product_rules.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::products {

using nlohmann::json;

namespace {

// The product form's fields in their fixed order, with their catalogue names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kFields = {{
    {"image", "Image"},
    {"name", "Name"},
    {"code", "Product Code"},
    {"category", "Category"},
    {"brand", "Brand"},
    {"model", "Model"},
    {"specs", "Specifications"},
    {"unit", "Unit"},
    {"description", "Description"},
    {"saleRate", "Sale Price"},
    {"buyRate", "Purchase Price"},
    {"warranty", "Warranty"},
    {"trackSerials", "Serial Numbers"},
    {"batch", "Batch"},
    {"variants", "Variants"},
    {"taxes", "Taxes"},
    {"barcode", "Barcode"},
    {"inventory", "Inventory"},
}};

bool alwaysShown(std::string_view field) { return isAlwaysShown(field); }


std::vector<std::string_view> baseSet(std::string_view shopType) {
  return shopTypeFields(shopType);
}

bool contains(const std::vector<std::string_view>& list, std::string_view field) {
  return std::find(list.begin(), list.end(), field) != list.end();
}

// Shown fields for a shop type and the stored differences, in the fixed order.
std::vector<std::string_view> shownFields(std::string_view shopType, std::string_view stored) {
  // Text that does not parse gives a discarded value instead of an exception. That is no object,
  // so the differences count as empty and the base set stands.
  json diff = json::parse(stored, nullptr, /*allow_exceptions=*/false);
  if (!diff.is_object()) diff = json::object();
  auto listed = [&](const char* key, std::string_view field) {
    // A list that is missing or is not an array lists nothing.
    const json& list = diff.value(key, json::array());
    return list.is_array() && std::find(list.begin(), list.end(), json(field)) != list.end();
  };
  const auto base = baseSet(shopType);
  std::vector<std::string_view> shown;
  for (const auto& [field, name] : kFields) {
    // The order of the three steps decides: "hide" is applied after "show", so a field in both
    // lists ends hidden, and a field that is always shown comes out on whatever the lists say.
    bool on = contains(base, field) || listed("show", field);
    if (listed("hide", field) && !alwaysShown(field)) on = false;
    if (alwaysShown(field)) on = true;
    if (on) shown.push_back(field);
  }
  return shown;
}

}  // namespace

nlohmann::json productFieldSetup(Ctx& ctx, const ProductFieldSetupArgs&) {
  json current = settings::readSettings(ctx.db(), ctx.orgId());
  const std::string shopType = current["shopType"].get<std::string>();
  json names = settings::readFieldLabels(current["fieldLabels"].get<std::string>());
  json labels = json::object();
  // The catalogue names go in first, so each field has a label even where the shop chose none; the
  // loop below then replaces up to four of them.
  for (const auto& [field, name] : kFields) labels[std::string(field)] = name;
  const std::pair<const char*, const char*> own[] = {{"brand", "productBrand"},
                                                     {"model", "productModel"},
                                                     {"specs", "productSpecs"},
                                                     {"warranty", "productWarranty"}};
  for (const auto& [field, key] : own) {
    if (names.contains(key)) labels[field] = names[key];
  }
  json visible = json::array();
  for (std::string_view field : shownFields(shopType, current["productFields"].get<std::string>()))
    visible.push_back(field);
  return json{{"template", shopType}, {"visible", visible}, {"labels", labels}};
}

nlohmann::json productFieldsSave(Ctx& ctx, const ProductFieldsSaveArgs& args) {
  // A reset returns before the wanted list is read, so a list sent along with it has no effect.
  if (args.reset) {
    settings::shopWrite(ctx, json{{"productFields", ""}});
    return json();
  }
  // A missing list counts as an empty one, which hides each base field that is not always shown.
  const std::vector<std::string> wanted = args.visible.value_or(std::vector<std::string>{});
  const std::string shopType = settings::readSettings(ctx.db(), ctx.orgId())["shopType"].get<std::string>();
  const auto base = baseSet(shopType);
  json show = json::array();
  json hide = json::array();
  for (const auto& [field, name] : kFields) {
    // Fields that are always shown are stored in neither list, even when the wanted list leaves
    // them out.
    if (alwaysShown(field)) continue;
    const bool want = std::find(wanted.begin(), wanted.end(), field) != wanted.end();
    const bool inBase = contains(base, field);
    // With a base of brand and batch and a wanted list of brand and model, "show" gets model and
    // "hide" gets batch. Brand agrees with the base and is not stored, so it goes on following the
    // shop type if that changes.
    if (want && !inBase) show.push_back(field);
    if (!want && inBase) hide.push_back(field);
  }
  settings::shopWrite(ctx, json{{"productFields", json{{"show", show}, {"hide", hide}}.dump()}});
  return json();
}

nlohmann::json productShopTypeSave(Ctx& ctx, const ProductShopTypeSaveArgs& args) {
  // Only the shop type is passed on here. The stored differences are relative to a base set, so
  // they are read against the new type's set from then on.
  settings::shopWrite(ctx, json{{"shopType", args.template_ ? json(*args.template_) : json()}});
  return json();
}

}  // namespace vorn::areas::products
