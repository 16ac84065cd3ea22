// taxSave: creates a tax (id null) or updates one, with its list of rates.
#include <set>

#include "areas/documents/operations.generated.hpp"
#include "areas/documents/taxes.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"
#include "data/values_text.hpp"

namespace vorn::areas::documents {

using data::Database;
using data::DomainError;
using nlohmann::json;

namespace {

std::int64_t checkedRate(const json& value) {
  if (value.is_null()) throw DomainError("tax.rate_required", "A tax needs a rate");
  if (!value.is_number_integer() || value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 10000) {
    throw DomainError("tax.invalid_rate", "A tax rate must be between 0 and 100 percent");
  }
  return value.get<std::int64_t>();
}

std::string checkedName(const json& value) {
  const std::string name(value.is_string() ? data::trimSpace(value.get<std::string>()) : "");
  if (name.empty()) throw DomainError("tax.name_required", "A name is required");
  return name;
}

std::string checkedLevel(const json& value) {
  if (value == "overall" || value == "item") return value.get<std::string>();
  throw DomainError("tax.invalid_level", "A tax applies on the overall invoice or on each item");
}

// The same comparison as the index that keeps active names unique.
void refuseNameClash(Database& db, const std::string& orgId, const std::string& name, const std::string& self,
                     const char* message) {
  if (db.get("SELECT 1 FROM tax WHERE org_id = ?1 AND archived_at IS NULL AND id <> ?3 "
             "AND lower(trim(name)) = lower(trim(?2))",
             orgId, name, self)) {
    throw DomainError("tax.duplicate_name", message + data::quoted(name) + " already exists");
  }
}

std::vector<std::int64_t> givenRates(const json& input) {
  std::vector<std::int64_t> rates;
  for (const json& rate : input.value("rates", json::array())) rates.push_back(checkedRate(rate));
  return rates;
}

void setRateList(Database& db, const std::string& taxId, std::int64_t now, const std::set<std::int64_t>& rates) {
  for (const auto& row : db.all("SELECT id, rate_bp FROM tax_rate WHERE tax_id = ?1", taxId)) {
    if (!rates.contains(row.get<std::int64_t>(1))) db.run("DELETE FROM tax_rate WHERE id = ?1", row.get<std::string>(0));
  }
  for (std::int64_t rate : rates) {
    db.run("INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES (?1, ?2, ?3, ?4) "
           "ON CONFLICT (tax_id, rate_bp) DO NOTHING",
           data::newId(), taxId, rate, now);
  }
}

bool flag(const json& input, const char* key, bool fallback) {
  auto found = input.find(key);
  return found == input.end() || found->is_null() ? fallback : found->get<bool>();
}

}  // namespace

json taxSave(Database& db, const std::string& orgId, std::int64_t now, const json& id, const json& input) {
  if (!input.is_object()) throw DomainError("document.invalid_input", "The tax is an object");
  if (id.is_null()) {
    const std::string name = checkedName(input.value("name", json()));
    const std::int64_t rate = checkedRate(input.value("rateBp", json()));
    refuseNameClash(db, orgId, name, "", "A tax named ");
    const json levelValue = input.value("level", json());
    const std::string level = levelValue.is_null() ? "overall" : checkedLevel(levelValue);
    std::set<std::int64_t> rates{rate};
    for (std::int64_t listed : givenRates(input)) rates.insert(listed);
    const std::string taxId = data::newId();
    db.run("INSERT INTO tax (id, org_id, name, rate_bp, inclusive, withholding, default_checked, level, "
           "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
           taxId, orgId, name, rate, flag(input, "inclusive", false), flag(input, "withholding", false),
           flag(input, "defaultChecked", false), level, now);
    setRateList(db, taxId, now, rates);
    return taxRecord(db, orgId, taxId);
  }

  const std::string taxId = id.get<std::string>();
  auto stored = db.get("SELECT * FROM tax WHERE org_id = ?1 AND id = ?2", orgId, taxId);
  if (!stored) throw DomainError("tax.not_found", "Tax " + taxId + " not found");
  const bool nameGiven = input.contains("name") && !input["name"].is_null();
  const std::string name = nameGiven ? checkedName(input["name"]) : stored->get<std::string>("name");
  const std::int64_t rate = checkedRate(input.value("rateBp", json()));
  if (nameGiven) refuseNameClash(db, orgId, name, taxId, "A tax named ");
  const json levelValue = input.value("level", json());
  const std::string level = levelValue.is_null() ? stored->get<std::string>("level") : checkedLevel(levelValue);
  const std::int64_t oldRate = stored->get<std::int64_t>("rate_bp");

  std::set<std::int64_t> rates{rate};
  if (input.contains("rates") && !input["rates"].is_null()) {
    for (std::int64_t listed : givenRates(input)) rates.insert(listed);
  } else {
    std::set<std::int64_t> old;
    for (const auto& row : db.all("SELECT rate_bp FROM tax_rate WHERE tax_id = ?1", taxId)) {
      old.insert(row.get<std::int64_t>(0));
    }
    // A list of only the old rate follows the rate; a longer list keeps its rates.
    if (!(old.empty() || old == std::set<std::int64_t>{oldRate})) rates.insert(old.begin(), old.end());
  }
  db.run("UPDATE tax SET name = ?3, rate_bp = ?4, inclusive = ?5, withholding = ?6, default_checked = ?7, "
         "level = ?8, updated_at = ?9, version = version + 1 WHERE org_id = ?1 AND id = ?2",
         orgId, taxId, name, rate, flag(input, "inclusive", stored->get<bool>("inclusive")),
         flag(input, "withholding", stored->get<bool>("withholding")),
         flag(input, "defaultChecked", stored->get<bool>("default_checked")), level, now);
  setRateList(db, taxId, now, rates);
  return taxRecord(db, orgId, taxId);
}

nlohmann::json taxSave(Ctx& ctx, const Args& args) {
  return ctx.db().transaction([&] {
    return taxSave(ctx.db(), ctx.orgId(), ctx.now(), args.value("id", json()),
                   args.value("input", json()));
  });
}

}  // namespace vorn::areas::documents
