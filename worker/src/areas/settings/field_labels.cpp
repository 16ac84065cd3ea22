/*
 * Holds the default bill labels and lays the shop's own names over them. The setting is the text
 * of a JSON object from label key to name, with only the names that differ from the defaults.
 * Reading and saving both walk the table rather than the input, so a key outside the table is
 * ignored. fieldLabels joins table and stored names for the settings screen, while readFieldLabels
 * gives just the stored names to callers that have their own defaults.
 */
#include "areas/settings/field_labels.hpp"

#include "areas/settings/settings_catalogue.hpp"
#include "areas/settings/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

// The size 40 stands here and in the header and must match the entries: one too many won't
// compile, one too few leaves an entry with an empty key. The keys are also the keys of the stored
// names, so renaming one loses the name a shop gave it. The table is static, which keeps the
// returned reference valid for the life of the program.
const std::array<FieldLabel, 40>& fieldLabelTable() {
  static constexpr std::array<FieldLabel, 40> table = {{
    {"invoice", "Invoice", ""},
    {"estimate", "Estimate", ""},
    {"purchase", "Purchase Record", "Purchase"},
    {"purchase_order", "Purchase Order", ""},
    {"sale_order", "Sale Order", ""},
    {"delivery_note", "Delivery Note", ""},
    {"credit_note", "Credit Note", ""},
    {"sales_return", "Sales Return", ""},
    {"purchase_return", "Purchase Return", ""},
    {"item", "Product", ""},
    {"qty", "Qty", ""},
    {"rate", "Rate", ""},
    {"amount", "Amount", ""},
    {"signature", "Signature", ""},
    {"receipt", "Receipt", "Payment Receipt"},
    {"terms", "Please Note", ""},
    {"billTo", "Bill To", ""},
    {"shipTo", "Ship To", ""},
    {"supplier", "Purchase From", "Supplier"},
    {"orderTo", "Order To", "Supplier"},
    {"dueOn", "Due Date :", "Due"},
    {"discount", "Discount", ""},
    {"subtotal", "Base Amount", "Base Amount"},
    {"subtotalLine", "Subtotal", ""},
    {"shipping", "Shipping", "Shipping Charges"},
    {"adjustment", "Adjustment", ""},
    {"paid", "Paid", ""},
    {"balance", "Balance", ""},
    {"payableTo", "Payable To", ""},
    {"bank", "Banking Details", ""},
    {"otherDetails", "Other Details", ""},
    {"totalLine", "Total", ""},
    {"productCode", "Product Code", ""},
    {"total", "Grand Total", "Grand Total"},
    {"thankYou", "Thank you for your business.", ""},
    {"outstanding", "Total Outstanding Payment", ""},
    {"productBrand", "Brand", ""},
    {"productModel", "Model", ""},
    {"productSpecs", "Specifications", ""},
    {"productWarranty", "Warranty", ""},
  }};
  return table;
}

json readFieldLabels(std::string_view stored) {
  // With exceptions off, broken text gives a discarded value, which is not an object, so it reads
  // as no own names instead of throwing.
  json parsed = json::parse(stored, nullptr, /*allow_exceptions=*/false);
  json out = json::object();
  if (!parsed.is_object()) return out;
  for (const FieldLabel& label : fieldLabelTable()) {
    auto found = parsed.find(std::string(label.key));
    if (found == parsed.end() || !found->is_string()) continue;
    // Cleaned again on reading, so the length limit holds whatever the stored text contains.
    std::string name = data::firstCodePoints(data::trimText(found->get<std::string>()), kFieldLabelMax);
    if (!name.empty()) out[std::string(label.key)] = name;
  }
  return out;
}

nlohmann::json fieldLabels(Ctx& ctx, const FieldLabelsArgs&) {
  json names = readFieldLabels(
      readSettings(ctx.db(), ctx.orgId())["fieldLabels"].get<std::string>());
  json fields = json::array();
  for (const FieldLabel& label : fieldLabelTable()) {
    const std::string key(label.key);
    // An empty name means the shop has set none; the default travels beside it in "original".
    fields.push_back({{"key", key},
                      {"original", label.original},
                      {"name", names.value(key, std::string())}});
  }
  return json{{"fields", fields}, {"max", kFieldLabelMax}};
}

// The map is built afresh and replaces the stored one, so a key left out of the names goes back to
// its default.
nlohmann::json fieldLabelsSave(Ctx& ctx, const FieldLabelsSaveArgs& args) {
  json kept = json::object();
  for (const FieldLabel& label : fieldLabelTable()) {
    const std::string key(label.key);
    if (!args.names) continue;
    auto given = args.names->find(key);
    if (given == args.names->end()) continue;
    std::string name = data::trimText(given->second);
    // For "purchase", both "Purchase Record" and "Purchase" count as unchanged and are not stored,
    // while "Buying" is. The comparison is exact, so "purchase" in small letters is kept as an own
    // name.
    if (name.empty() || name == label.original || name == label.base) continue;
    kept[key] = data::firstCodePoints(name, kFieldLabelMax);
  }
  shopWrite(ctx, json{{"fieldLabels", kept.empty() ? std::string() : kept.dump()}});
  return json();
}

}  // namespace vorn::areas::settings
