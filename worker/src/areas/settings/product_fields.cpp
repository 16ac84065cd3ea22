/*
 * Decides which fields the product form shows and under what labels. The shop type gives a base
 * set, and the setting productFields holds only the differences from it, as a "show" and a "hide"
 * list. productFieldSetup puts the two together for the form, productFieldsSave turns a list of
 * visible fields back into differences, and productShopTypeSave swaps the base beneath them. The
 * three share kFields or what is stored through it, which fixes the known fields and their order.
 */
#include <algorithm>
#include <array>

#include "areas/products/product_rules.hpp"
#include "areas/settings/field_labels.hpp"
#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/settings_operations.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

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

// Asked on both sides: shownFields forces these fields on, and the save keeps them out of the
// differences.
bool alwaysShown(std::string_view field) { return products::isAlwaysShown(field); }


std::vector<std::string_view> baseSet(std::string_view shopType) {
  return products::shopTypeFields(shopType);
}

bool contains(const std::vector<std::string_view>& list, std::string_view field) {
  return std::find(list.begin(), list.end(), field) != list.end();
}

// Shown fields for a shop type and the stored differences, in the fixed order.
std::vector<std::string_view> shownFields(std::string_view shopType, std::string_view stored) {
  // Text that doesn't parse, such as the empty text a reset stores, means no differences, so the
  // shop type's set applies unchanged.
  json diff = json::parse(stored, nullptr, /*allow_exceptions=*/false);
  if (!diff.is_object()) diff = json::object();
  auto listed = [&](const char* key, std::string_view field) {
    const json& list = diff.value(key, json::array());
    // A value that is not an array counts as an empty list.
    return list.is_array() && std::find(list.begin(), list.end(), json(field)) != list.end();
  };
  const auto base = baseSet(shopType);
  std::vector<std::string_view> shown;
  for (const auto& [field, name] : kFields) {
    // The order of these three steps sets the priority: "hide" beats "show", and an always-shown
    // field beats both. With brand and warranty in the base, "show" [batch] and "hide" [brand],
    // the result is warranty and batch, plus the always-shown fields.
    bool on = contains(base, field) || listed("show", field);
    if (listed("hide", field) && !alwaysShown(field)) on = false;
    if (alwaysShown(field)) on = true;
    // The views point at the constant texts of kFields, so they stay valid after the parsed JSON
    // is gone.
    if (on) shown.push_back(field);
  }
  return shown;
}

}  // namespace

data::Operation productFieldSetupOperation() {
  return {"productFieldSetup", data::OperationKind::kQuery, {"organization"}, false, "",
          "the product form's fields for the shop type",
          data::SyncRun([](data::OperationContext& ctx, const json&) {
            json current = readSettings(ctx.db(), ctx.orgId());
            const std::string shopType = current["shopType"].get<std::string>();
            json names = readFieldLabels(current["fieldLabels"].get<std::string>());
            json labels = json::object();
            for (const auto& [field, name] : kFields) labels[std::string(field)] = name;
            // These four fields share their names with the bill labels. If the shop calls
            // productBrand "Make", the form's brand field is labelled "Make" too; without an own
            // name the catalogue name set above stays.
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
          })};
}

data::Operation productFieldsSaveOperation() {
  return {"productFieldsSave", data::OperationKind::kCommand, {"organization"}, false,
          "settings.manage", "stores which product fields differ from the shop type",
          data::SyncRun([](data::OperationContext& ctx, const json& args) {
            // A reset wins over a list of visible fields sent with it, which is not looked at.
            if (args.is_object() && args.value("reset", false) == true) {
              shopWrite(ctx, json{{"productFields", ""}});
              return json();
            }
            // A missing list reads as empty, so each base field that may be hidden goes into
            // "hide".
            const json wanted = args.is_object() ? args.value("visible", json::array()) : json::array();
            if (!wanted.is_array()) throw data::DomainError("settings.invalid", "Invalid value for productFields");
            const std::string shopType = readSettings(ctx.db(), ctx.orgId())["shopType"].get<std::string>();
            const auto base = baseSet(shopType);
            json show = json::array();
            json hide = json::array();
            // Walking kFields instead of the given list drops unknown names and repeats. With
            // brand and model in the base and [brand, batch] wanted, "show" gets batch and "hide"
            // gets model; brand matches the base and is not stored.
            for (const auto& [field, name] : kFields) {
              if (alwaysShown(field)) continue;
              const bool want = std::find(wanted.begin(), wanted.end(), json(field)) != wanted.end();
              const bool inBase = contains(base, field);
              if (want && !inBase) show.push_back(field);
              if (!want && inBase) hide.push_back(field);
            }
            shopWrite(ctx, json{{"productFields", json{{"show", show}, {"hide", hide}}.dump()}});
            return json();
          })};
}

// The stored differences now apply to the new base. A "show" entry the new type already includes
// changes nothing, and a "hide" entry it lacks has no effect, but both stay stored until the next
// productFieldsSave works them out again.
data::Operation productShopTypeSaveOperation() {
  return {"productShopTypeSave", data::OperationKind::kCommand, {"organization"}, false,
          "settings.manage", "changes the shop type, keeping the field differences",
          data::SyncRun([](data::OperationContext& ctx, const json& args) {
            shopWrite(ctx, json{{"shopType", args.is_object() ? args.value("template", json()) : json()}});
            return json();
          })};
}

}  // namespace vorn::areas::settings
