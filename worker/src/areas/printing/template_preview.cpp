// templatePreview: a made-up bill, never read from the shop's records, drawn in the draft's
// template, colour and hidden list with the shop's saved bill options, so the settings
// pages show the choice before it is saved.
#include <algorithm>

#include "areas/printing/bill_look.hpp"
#include "areas/printing/bill_page.hpp"
#include "areas/printing/bill_style.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::printing {

using nlohmann::json;

namespace {

// A row of the totals or payments block. The flags come in the order strong, rule, tint, so the
// Balance row's `true, false, true` makes it strong and tinted with no rule.
json sampleRow(const std::string& label, const std::string& value, bool strong = false,
               bool rule = false, bool tint = false) {
  return {{"label", label}, {"value", value}, {"strong", strong}, {"rule", rule}, {"tint", tint}};
}

// The quantity goes in twice, as a count of thousandths and as the text to print, so 2000 goes
// with "2.00". Nothing is worked out here: the caller has to pass figures that agree, as 2.00 at
// Rs 280.00 gives Rs 560.00. The amount also fills `net` and the rate fills `unitRate`, since the
// sample lines carry no discount.
json sampleLine(const char* sr, const std::string& description, std::int64_t qty,
                const char* qtyText, const char* rate, const char* amount,
                const std::vector<std::string>& details) {
  return {{"sr", sr},          {"extra", json::array()}, {"description", description},
          {"qty", qty},        {"qtyText", qtyText},     {"unit", "Pcs"},
          {"rate", rate},      {"amount", amount},       {"net", amount},
          {"unitRate", rate},  {"discountText", ""},     {"warrantyShort", ""},
          {"details", details}};
}

}  // namespace

// Two sources meet in the model: the draft, through checkedLook, sets the template, the hidden
// entries and the bill colour, while the saved organization gives the bill options, the app accent
// and the signing name.
json templatePreview(Ctx& ctx, const TemplatePreviewArgs& args) {
  const TemplateDraftInput& draft = args.draft;
  // This is the call templateSave makes with its own arguments, so a draft is read by one rule in
  // the preview and in the save. Values missing from the draft go in as empty text or an empty
  // list.
  const BillLook look = checkedLook(draft.template_.value_or(""), draft.invoiceTheme.value_or(""),
                                    draft.billBlackWhite, draft.hidden.value_or(std::vector<std::string>()));
  // Looks in the checked list, not in the draft's own, so the model follows what checkedLook let
  // through.
  auto hidden = [&](const char* entry) {
    return std::find(look.hidden.begin(), look.hidden.end(), entry) != look.hidden.end();
  };
  const json org = settings::organizationView(ctx.db(), ctx.orgId());
  const json appAccent = org.value("accent", json());
  std::string signedBy;
  // The person's name comes before the shop's. A missing, null or blank value is passed over, and
  // when both are blank the name stays empty. templateState picks its `signedBy` in the same
  // order.
  for (const char* key : {"personName", "name"}) {
    const json& value = org.value(key, json());
    if (value.is_string() &&
        value.get<std::string>().find_first_not_of(" \t\r\n") != std::string::npos) {
      signedBy = value.get<std::string>();
      break;
    }
  }

  // The figures are fixed texts that must agree by hand: 560 + 100 = 660 on the totals, and 660 -
  // 200 = 460 on the balance. A change to one needs the others changed too. Hidden entries act in
  // three ways: the header and column entries become false flags, "balance" empties the payments,
  // and "signature" turns the signed name to null. The second line repeats the text after its line
  // break in `details`.
  json model = {
      {"title", "Invoice"},
      {"number", "INV1"},
      {"date", "01-11-2026"},
      {"dueDate", nullptr},
      {"template", look.templateId},
      {"options", org.value("billOptions", json::object())},
      {"accent", billAccent(look.blackWhite, look.theme,
                            appAccent.is_string() ? appAccent.get<std::string>() : "")},
      {"logo", nullptr},
      {"business",
       {{"name", "Sample Company"},
        {"lines", {"12 Temple Road, Colombo 03", "Phone: 011 234 5678"}}}},
      {"showHeader", !hidden("header")},
      {"columns",
       {{"sr", !hidden("sr")},
        {"unit", !hidden("unit")},
        {"qty", !hidden("qty")},
        {"rate", !hidden("rate")}}},
      {"partyLabel", "Bill To"},
      {"client", {{"name", "Sample Client"}, {"lines", {"45 Lake Drive, Kandy"}}}},
      {"shipTo", nullptr},
      {"names",
       {{"terms", "Please Note"}, {"bank", "Banking Details"}, {"signature", "Signature"}}},
      {"heads",
       {{"sr", "#"},
        {"item", "Product"},
        {"qty", "Qty"},
        {"rate", "Rate"},
        {"amount", "Amount"},
        {"due", "Due Date :"}}},
      {"extra", json::array()},
      {"lines",
       {sampleLine("1", "Sample Item", 2000, "2.00", "Rs 280.00", "Rs 560.00", {}),
        sampleLine("2", "Sample Item\nSecond line of the description", 1000, "1.00", "Rs 100.00",
                   "Rs 100.00", {"Second line of the description"})}},
      {"totals",
       {sampleRow("Sub Total", "Rs 660.00"), sampleRow("Total", "Rs 660.00", false, true),
        sampleRow("Grand Total", "Rs 660.00", true)}},
      {"payments", hidden("balance") ? json::array()
                                     : json{sampleRow("(-) Paid", "Rs 200.00"),
                                            sampleRow("Balance", "Rs 460.00", true, false, true)}},
      {"received", json::array()},
      {"totalRow", nullptr},
      {"outstanding", nullptr},
      {"amountInWords", nullptr},
      {"customFields", json::array()},
      {"note", nullptr},
      {"terms", "Goods once sold are not taken back.\nPlease keep this bill for warranty claims."},
      {"headNote", nullptr},
      {"footNote", nullptr},
      {"bank", nullptr},
      {"payableTo", nullptr},
      {"otherDetails", nullptr},
      {"thankYou", "Thank you for your business."},
      {"signature", nullptr},
      {"signedName", hidden("signature") ? json() : json(signedBy)},
      {"image", nullptr},
      {"cancelled", false},
      {"paidStamp", false},
      {"thermal", nullptr},
  };
  return {{"html", renderBillPage(model)}};
}

}  // namespace vorn::areas::printing
