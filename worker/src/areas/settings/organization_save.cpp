/*
 * Saves the given organisation fields and returns the row in the shape callers read.
 * organizationSave works in two stages: it first checks and normalises the arguments, then updates
 * one column at a time, so a refused value stops the save before anything is written. An argument
 * that was not given leaves its column alone. The two field tables tie arguments to columns for
 * values that need no check of their own. organizationView turns the row into camel-case JSON, and
 * normalizeBillOptions serves both directions, so stored bill options are cleaned on reading as
 * well.
 */
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "areas/settings/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::settings {

using nlohmann::json;

namespace {

using OrgArgs = OrganizationSaveArgs;

// The two optionals tell three cases apart: an empty outer one means the argument was not given,
// an empty inner one means it was given as null and clears the column, and otherwise the text is
// stored.
struct TextField {
  std::optional<std::optional<std::string>> OrgArgs::*member;
  std::string_view column;  // the organization column
};

// A flag has one optional only, as it can be left out but not cleared. The name must equal
// camel(column), because organizationView uses it to find the value it has just stored under that
// key.
struct FlagField {
  std::string_view name;  // the argument
  std::optional<bool> OrgArgs::*member;
  std::string_view column;
};

// These texts are stored as given. Name, email and phone are handled apart in organizationSave
// because they have checks.
constexpr std::array<TextField, 9> kTexts = {{{&OrgArgs::personName, "person_name"},
                                              {&OrgArgs::address, "address"},
                                              {&OrgArgs::taxId, "tax_id"},
                                              {&OrgArgs::website, "website"},
                                              {&OrgArgs::logoPath, "logo_path"},
                                              {&OrgArgs::signaturePath, "signature_path"},
                                              {&OrgArgs::defaultHeadNote, "default_head_note"},
                                              {&OrgArgs::defaultFootNote, "default_foot_note"},
                                              {&OrgArgs::bankDetails, "bank_details"}}};
constexpr std::array<FlagField, 6> kFlags = {
    {{"allowNegativeStock", &OrgArgs::allowNegativeStock, "allow_negative_stock"},
     {"paidStampEnabled", &OrgArgs::paidStampEnabled, "paid_stamp_enabled"},
     {"onboarded", &OrgArgs::onboarded, "onboarded"},
     {"posMode", &OrgArgs::posMode, "pos_mode"},
     {"billBlackWhite", &OrgArgs::billBlackWhite, "bill_black_white"},
     {"barcodeEnabled", &OrgArgs::barcodeEnabled, "barcode_enabled"}}};

// Entries allowed in form_hidden; kBillParts does the same for bill_hidden.
const std::vector<std::string_view> kSections = {"signature", "image", "terms", "note",
                                                 "custom_fields"};
const std::vector<std::string_view> kBillParts = {"sr",  "unit",    "qty",       "rate",   "tax",
                                                  "incTax", "discount", "signature", "header",
                                                  "balance"};
const std::vector<std::string_view> kTemplates = {
    "classic",    "template1",  "template2",  "template4",  "template5",  "template6",
    "template7",  "template8",  "template9",  "template10", "compact",    "template11",
    "template12", "template13", "template14", "template15"};
const std::vector<std::string_view> kAccents = {"blue", "red", "green", "black", "lime"};
const std::vector<std::string_view> kScanners = {"camera", "bluetooth", "ask"};
// Used for the overall fontStep and for the size of each font part.
const std::vector<std::string_view> kFontSteps = {"xs", "s", "m", "l", "xl", "xxl"};
const std::vector<std::string_view> kFontParts = {
    "company", "companyInfo", "title",     "party", "number", "date",
    "tableHead", "tableBody", "totals", "notes", "bank",   "signature"};

// A missing option arrives here as null and simply fails the test, so callers need no separate
// check for presence or type.
bool oneOf(const std::vector<std::string_view>& list, const json& value) {
  return value.is_string() &&
         std::find(list.begin(), list.end(), value.get_ref<const std::string&>()) != list.end();
}

bool oneOf(const std::vector<std::string_view>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// "default_head_note" becomes "defaultHeadNote": each underscore is dropped and raises the letter
// after it.
std::string camel(std::string_view column) {
  std::string out;
  bool upper = false;
  for (char c : column) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // toupper is undefined for negative values, so the character goes through unsigned char first.
    out.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    upper = false;
  }
  return out;
}

bool validEmail(const std::string& e) {
  if (std::any_of(e.begin(), e.end(), [](unsigned char c) { return std::isspace(c); })) return false;
  // Exactly one "@" also means the searches below are sure to find it.
  if (std::count(e.begin(), e.end(), '@') != 1) return false;
  const std::string domain = e.substr(e.find('@') + 1);
  const std::size_t dot = domain.find('.');
  return e.find('@') > 0 && dot != std::string::npos && dot > 0 && dot + 1 < domain.size();
}

// Only digits count towards the minimum of seven: "+(12) 345-67" passes with exactly seven,
// "123-456" has six and fails. A character outside the allowed marks fails at once.
bool validPhone(const std::string& p) {
  int digits = 0;
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c != '+' && c != '-' && c != '(' && c != ')' && c != ' ') {
      return false;
    }
  }
  return digits >= 7;
}

// A hidden list: each entry from `allowed`, stored once, in the order given.
std::string hiddenList(const std::vector<std::string>& given, const std::vector<std::string_view>& allowed) {
  // One unknown entry refuses the whole list. ["note", "terms", "note"] is stored as
  // ["note","terms"], and an empty list as "[]", which hides nothing.
  json out = json::array();
  for (const std::string& item : given) {
    if (!oneOf(allowed, item)) throw data::DomainError("organization.invalid_section", "Unknown section");
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  }
  return out.dump();
}

// Callers test isfinite first, since clamp would pass a NaN through unchanged.
double unit(double value) { return std::clamp(value, 0.0, 1.0); }

}  // namespace

// Keeps only the valid parts of bill options; numbers are clamped to 0..1.
json normalizeBillOptions(const json& given) {
  json out = json::object();
  if (!given.is_object()) return out;
  // Invalid choices are dropped, not replaced; the defaults come in only when organizationView
  // reads the options.
  if (oneOf(kFontSteps, given.value("fontStep", json()))) out["fontStep"] = given["fontStep"];
  const std::vector<std::string_view> logo = {"left", "center", "right"};
  const std::vector<std::string_view> company = {"right", "center", "custom"};
  if (oneOf(logo, given.value("logoAlign", json()))) out["logoAlign"] = given["logoAlign"];
  if (oneOf(company, given.value("companyAlign", json()))) out["companyAlign"] = given["companyAlign"];
  for (const char* number : {"borderTone", "companyOffset", "topSpace"}) {
    auto found = given.find(number);
    // Text and other non-numbers are left out, while a number out of range is kept and clamped:
    // 1.7 becomes 1 and -0.2 becomes 0.
    if (found != given.end() && found->is_number() && std::isfinite(found->get<double>())) {
      out[number] = unit(found->get<double>());
    }
  }
  json fonts = json::object();
  if (auto found = given.find("fonts"); found != given.end() && found->is_object()) {
    for (const auto& [part, entry] : found->items()) {
      if (!oneOf(kFontParts, json(part)) || !entry.is_object()) continue;
      json kept = json::object();
      if (oneOf(kFontSteps, entry.value("size", json()))) kept["size"] = entry["size"];
      for (const char* flag : {"bold", "italic", "underline"}) {
        // Only a JSON true is kept. A false is left out, as a missing flag means the same.
        if (entry.value(flag, json()) == true) kept[flag] = true;
      }
      // A part with no valid size and no flag set would say nothing, so it is dropped.
      if (!kept.empty()) fonts[part] = kept;
    }
  }
  out["fonts"] = fonts;
  return out;
}

// Selects the whole row, so a new column shows up in the view under its camel-case name unless it
// is skipped here as "settings" is.
json organizationView(data::Database& db, const std::string& orgId) {
  auto row = db.get("SELECT * FROM organization WHERE id = ?1", orgId);
  if (!row) throw data::DomainError("organization.not_found", "Organisation " + orgId + " not found");
  json out = row->toJson();
  json view = json::object();
  for (auto& [column, value] : out.items()) {
    if (column == "settings") continue;
    view[camel(column)] = value;
  }
  // The flags come from the database as numbers; 1 becomes true, and 0 or null becomes false.
  for (const FlagField& flag : kFlags) view[std::string(flag.name)] = view[std::string(flag.name)] == 1;
  for (const char* list : {"formHidden", "billHidden"}) {
    // Text that doesn't parse, or parses to something other than an array, reads as an empty list.
    json parsed = json::parse(view.value(list, std::string("[]")), nullptr, false);
    view[list] = parsed.is_array() ? parsed : json::array();
  }
  json options = json::parse(view.value("billOptions", std::string("{}")), nullptr, false);
  json normal = normalizeBillOptions(options);
  // The defaults are laid down first and the valid stored options put over them, so the view has a
  // value for each option. Stored {"topSpace": 0.3} gives 0.3 there, with fontStep "m" and the
  // rest as listed here.
  json read = {{"fontStep", "m"},      {"borderTone", 200.0 / 255.0}, {"logoAlign", "left"},
               {"companyAlign", "custom"}, {"companyOffset", 0},        {"topSpace", 0},
               {"fonts", json::object()}};
  read.update(normal);
  view["billOptions"] = read;
  return view;
}

// Keep new checks above the first call of set. The updates are separate statements, and a check
// among them could throw after some columns had been written.
json organizationSave(Ctx& ctx, const OrganizationSaveArgs& args) {
  data::Database& db = ctx.db();
  const std::string& orgId = ctx.orgId();
  auto row = db.get("SELECT name FROM organization WHERE id = ?1", orgId);
  if (!row) throw data::DomainError("organization.not_found", "Organisation " + orgId + " not found");

  // Starts from the stored name, so a save without a name keeps it. A name given as null or blanks
  // ends up empty and is refused.
  std::string name = row->get<std::string>(0);
  if (args.name) name = *args.name ? data::trimText(**args.name) : "";
  if (name.empty()) {
    throw data::DomainError("organization.name_required", "A business name is required");
  }
  // Null and empty text skip the format check, so the address can be cleared; the phone below
  // works the same way.
  if (args.email && *args.email && !(*args.email)->empty() && !validEmail(**args.email)) {
    throw data::DomainError("party.invalid_email", "Invalid email: " + **args.email);
  }
  if (args.phone && *args.phone && !(*args.phone)->empty() && !validPhone(**args.phone)) {
    throw data::DomainError("party.invalid_phone", "Invalid phone: " + **args.phone);
  }
  if (args.billTemplate && !oneOf(kTemplates, *args.billTemplate)) {
    throw data::DomainError("organization.invalid_template", "Unknown bill template");
  }
  std::string theme;
  if (args.invoiceTheme) {
    theme = *args.invoiceTheme;
    // The length is tested first, so the loop sees six characters after the "#" and stops at the
    // first that is not a hex digit. "#3989C6" passes and is stored as "#3989c6"; "#fff" is
    // refused.
    bool ok = theme.size() == 7 && theme[0] == '#';
    for (std::size_t i = 1; ok && i < theme.size(); ++i) {
      ok = std::isxdigit(static_cast<unsigned char>(theme[i])) != 0;
      theme[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(theme[i])));
    }
    if (!ok) {
      throw data::DomainError("organization.invalid_theme",
                              "The invoice theme must be a colour like #3989c6");
    }
  }
  if (args.accent && !oneOf(kAccents, *args.accent)) {
    throw data::DomainError("organization.invalid_accent", "Unknown accent: " + json(*args.accent).dump());
  }
  if (args.barcodeScanner && !oneOf(kScanners, *args.barcodeScanner)) {
    throw data::DomainError("organization.invalid_scanner",
                            "Unknown scanner: " + json(*args.barcodeScanner).dump());
  }
  // Built here and not at the update because hiddenList can throw. The optional keeps "not given"
  // apart from an empty list, which is written.
  std::optional<std::string> formHidden;
  std::optional<std::string> billHidden;
  if (args.formHidden) formHidden = hiddenList(*args.formHidden, kSections);
  if (args.billHidden) billHidden = hiddenList(*args.billHidden, kBillParts);
  std::optional<std::string> billOptions;
  // Null counts as not given. An object replaces the stored options as a whole, so an option left
  // out of it returns to its default.
  if (!args.billOptions.is_null()) {
    if (!args.billOptions.is_object()) {
      throw data::DomainError("organization.invalid_bill_options", "The bill options are not valid");
    }
    billOptions = normalizeBillOptions(args.billOptions).dump();
  }

  // Every check passed: write the given fields.
  auto set = [&](std::string_view column, data::Param value) {
    // A column name can't be a bound parameter, so it is joined into the statement. Pass only
    // constants from this file as the column; the value itself is bound.
    db.runWith("UPDATE organization SET " + std::string(column) + " = ?2 WHERE id = ?1",
               data::Bindings{std::vector<data::Param>{std::string_view(orgId), value}, nullptr});
  };
  // Null is written as SQL NULL, while empty text stays empty text.
  auto setText = [&](std::string_view column, const std::optional<std::string>& value) {
    if (value) {
      set(column, std::string_view(*value));
    } else {
      set(column, nullptr);
    }
  };
  set("name", std::string_view(name));
  if (args.email) setText("email", *args.email);
  if (args.phone) setText("phone", *args.phone);
  for (const TextField& field : kTexts) {
    // Tests the outer optional only; the inner one goes on to setText, which writes NULL when it
    // is empty.
    if (const auto& value = args.*field.member) setText(field.column, *value);
  }
  for (const FlagField& flag : kFlags) {
    if (const auto& value = args.*flag.member) set(flag.column, *value ? 1 : 0);
  }
  if (args.billTemplate) set("bill_template", std::string_view(*args.billTemplate));
  if (args.invoiceTheme) set("invoice_theme", std::string_view(theme));
  if (args.accent) set("accent", std::string_view(*args.accent));
  if (args.barcodeScanner) set("barcode_scanner", std::string_view(*args.barcodeScanner));
  if (formHidden) set("form_hidden", std::string_view(*formHidden));
  if (billHidden) set("bill_hidden", std::string_view(*billHidden));
  if (billOptions) set("bill_options", std::string_view(*billOptions));
  // The version rises by one per save, however many columns changed, and also when no field was
  // given.
  db.run("UPDATE organization SET updated_at = ?2, version = version + 1 WHERE id = ?1", orgId,
         ctx.now());
  return organizationView(db, orgId);
}

}  // namespace vorn::areas::settings
