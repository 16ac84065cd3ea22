/*
 * Reads the stored look of bills into a draft that the pages can edit, and checks a draft that
 * comes back. Reading is forgiving: unknown hidden entries are dropped and an unusable colour
 * becomes the default. Checking is strict and throws a DomainError at the first bad value. Both
 * directions share the same entry list, colour test and templateIdOf, so a rule changed in one of
 * these changes for both.
 */
#include "areas/printing/bill_look.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "areas/printing/bill_style.hpp"
#include "areas/settings/services.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::printing {

using nlohmann::json;

namespace {

// The only names a hidden list may hold; a new one has to be added here before a draft can use it.
constexpr std::array<const char*, 10> kHiddenEntries = {
    "sr", "unit", "qty", "rate", "tax", "incTax", "discount", "signature", "header", "balance"};
// Both the fallback colour and the mark of a shop that follows the app's accent. It is compared
// with lower-case text, so it must stay in lower case.
constexpr const char* kAppTheme = "#3989c6";

// The cast matters: std::tolower is undefined for a negative char.
std::string lowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The length is tested first, so the first character exists when it is read.
bool sixDigitColour(const std::string& text) {
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string lookText(const json& value) {
  return value.is_string() ? value.get<std::string>() : std::string();
}

}  // namespace

const std::vector<std::string>& billPrintSettings() {
  static const std::vector<std::string> keys = {
      "paidDatewise",     "showTotalQty",     "outstandingMode", "showAmountInWords",
      "amountWordFormat", "amountWordMajor",  "amountWordMinor", "groupByCategory",
      "invoiceImagePdf",  "estimateImagePdf", "warrantyOnBill"};
  return keys;
}

json templatePicker() {
  static const std::array<const char*, 16> order = {
      "template10", "template15", "classic",    "template1", "template2", "template4",
      "template5",  "template6",  "template7",  "template8", "template9", "compact",
      "template11", "template12", "template13", "template14"};
  json out = json::array();
  // Counts only the numbered templates. "compact" is twelfth in the list but takes no number, so
  // template11 after it is "Template 12".
  int place = 0;
  for (const char* id : order) {
    const bool compact = std::string_view(id) == "compact";
    out.push_back(
        {{"id", id},
         {"label", compact ? std::string("Compact") : "Template " + std::to_string(++place)}});
  }
  return out;
}

json savedTemplateDraft(data::OperationContext& ctx) {
  const json org = settings::organizationView(ctx.db(), ctx.orgId());
  const json shop = settings::readSettings(ctx.db(), ctx.orgId());
  json hidden = json::array();
  for (const json& entry : org.value("billHidden", json::array()))
    if (entry.is_string() && std::find(kHiddenEntries.begin(), kHiddenEntries.end(),
                                       entry.get<std::string>()) != kHiddenEntries.end())
      hidden.push_back(entry);
  std::string theme = lowerText(lookText(org.value("invoiceTheme", json())));
  json draft = {{"template", templateIdOf(lookText(org.value("billTemplate", json())))},
                {"hidden", hidden},
                {"invoiceTheme", sixDigitColour(theme) ? theme : std::string(kAppTheme)},
                {"billBlackWhite", org.value("billBlackWhite", false) == true}};
  // A setting without a stored value goes into the draft as null, so the draft has every key.
  for (const std::string& key : billPrintSettings()) draft[key] = shop.value(key, json());
  return draft;
}

BillLook checkedLook(const std::string& templateId, const std::string& theme, bool blackWhite,
                     const std::vector<std::string>& hidden) {
  BillLook look;
  look.templateId = templateId;
  // A name is known when templateIdOf gives it back unchanged; the empty name is refused on its
  // own.
  if (look.templateId.empty() || templateIdOf(look.templateId) != look.templateId)
    throw data::DomainError("organization.invalid_template", "Unknown bill template");
  // Lowered before the test, so "#1A2B3C" passes and is kept as "#1a2b3c".
  look.theme = lowerText(theme);
  if (!sixDigitColour(look.theme))
    throw data::DomainError("organization.invalid_theme",
                            "The bill colour must be a colour like #3989c6");
  look.blackWhite = blackWhite;
  for (const std::string& entry : hidden) {
    if (std::find(kHiddenEntries.begin(), kHiddenEntries.end(), entry) == kHiddenEntries.end())
      throw data::DomainError("organization.invalid_section", "Unknown section");
    // Repeats are skipped and the first mention sets the order.
    if (std::find(look.hidden.begin(), look.hidden.end(), entry) == look.hidden.end())
      look.hidden.push_back(entry);
  }
  return look;
}

// "follows" looks at the colour alone, whatever black and white says. An unusable stored colour
// counts as the default and so as following.
json colourState(data::OperationContext& ctx) {
  const json org = settings::organizationView(ctx.db(), ctx.orgId());
  const std::string stored = lowerText(lookText(org.value("invoiceTheme", json())));
  const std::string theme = sixDigitColour(stored) ? stored : std::string(kAppTheme);
  const bool blackWhite = org.value("billBlackWhite", false) == true;
  const std::string accent = lookText(org.value("accent", json()));
  return {{"invoiceTheme", theme},
          {"billBlackWhite", blackWhite},
          {"follows", theme == kAppTheme},
          {"effective", billAccent(blackWhite, stored, accent)},
          {"followColor", billAccent(false, kAppTheme, accent)}};
}

}  // namespace vorn::areas::printing
