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

// Checks a tax's input, writes the tax row and its set of rates, and answers the record as stored.
// taxSave inserts when no id is given and otherwise updates, keeping the stored value of fields
// left out; the rate is the exception and is required both times. Either path gathers the rates in
// a set that includes the tax's own rate, and setRateList brings the stored list in line with it.
std::int64_t checkedRate(const std::optional<std::int64_t>& value) {
  if (!value) throw DomainError("tax.rate_required", "A tax needs a rate");
  // Rates are in hundredths of a percent, so 1800 is 18 percent; both 0 and 10000 are accepted.
  if (*value < 0 || *value > 10000) {
    throw DomainError("tax.invalid_rate", "A tax rate must be between 0 and 100 percent");
  }
  return *value;
}

// A missing name and one of only spaces are refused alike, and the trimmed form is what gets
// stored.
std::string checkedName(const std::optional<std::string>& value) {
  const std::string name(data::trimSpace(value.value_or("")));
  if (name.empty()) throw DomainError("tax.name_required", "A name is required");
  return name;
}

std::string checkedLevel(const std::string& value) {
  if (value == "overall" || value == "item") return value;
  throw DomainError("tax.invalid_level", "A tax applies on the overall invoice or on each item");
}

// The same comparison as the index that keeps active names unique.
void refuseNameClash(Database& db, const std::string& orgId, const std::string& name, const std::string& self,
                     const char* message) {
  // Archived taxes do not block a name, which is why taxRestore has to repeat this comparison.
  // Leaving out self lets a tax be saved again under its own name.
  if (db.get("SELECT 1 FROM tax WHERE org_id = ?1 AND archived_at IS NULL AND id <> ?3 "
             "AND lower(trim(name)) = lower(trim(?2))",
             orgId, name, self)) {
    throw DomainError("tax.duplicate_name", message + data::quoted(name) + " already exists");
  }
}

// A missing list gives an empty result, and one rate out of range refuses the whole save.
std::vector<std::int64_t> givenRates(const TaxInput& input) {
  std::vector<std::int64_t> rates;
  for (std::int64_t rate : input.rates.value_or(std::vector<std::int64_t>{})) rates.push_back(checkedRate(rate));
  return rates;
}

// Changes only what differs, so a rate that stays keeps its row, id and creation time. With 500
// and 1000 stored and 1000 and 1800 wanted, 500 is deleted, 1000 is left alone and 1800 is
// inserted.
void setRateList(Database& db, const std::string& taxId, std::int64_t now, const std::set<std::int64_t>& rates) {
  for (const auto& row : db.all("SELECT id, rate_bp FROM tax_rate WHERE tax_id = ?1", taxId)) {
    if (!rates.contains(row.get<std::int64_t>(1))) db.run("DELETE FROM tax_rate WHERE id = ?1", row.get<std::string>(0));
  }
  for (std::int64_t rate : rates) {
    // Rates already stored are offered again here, and the conflict clause is what skips them.
    db.run("INSERT INTO tax_rate (id, tax_id, rate_bp, created_at) VALUES (?1, ?2, ?3, ?4) "
           "ON CONFLICT (tax_id, rate_bp) DO NOTHING",
           data::newId(), taxId, rate, now);
  }
}

}  // namespace

json taxSave(Database& db, const std::string& orgId, std::int64_t now, const std::optional<std::string>& id,
             const TaxInput& input) {
  if (!id) {
    const std::string name = checkedName(input.name);
    const std::int64_t rate = checkedRate(input.rateBp);
    refuseNameClash(db, orgId, name, "", "A tax named ");
    const std::string level = input.level ? checkedLevel(*input.level) : "overall";
    // Starting from the tax's own rate keeps it in the list even if the input leaves it out, and
    // the set merges duplicates.
    std::set<std::int64_t> rates{rate};
    for (std::int64_t listed : givenRates(input)) rates.insert(listed);
    const std::string taxId = data::newId();
    db.run("INSERT INTO tax (id, org_id, name, rate_bp, inclusive, withholding, default_checked, level, "
           "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
           taxId, orgId, name, rate, input.inclusive.value_or(false), input.withholding.value_or(false),
           input.defaultChecked.value_or(false), level, now);
    setRateList(db, taxId, now, rates);
    return taxRecord(db, orgId, taxId);
  }

  const std::string& taxId = *id;
  auto stored = db.get("SELECT * FROM tax WHERE org_id = ?1 AND id = ?2", orgId, taxId);
  if (!stored) throw DomainError("tax.not_found", "Tax " + taxId + " not found");
  const bool nameGiven = input.name.has_value();
  const std::string name = nameGiven ? checkedName(input.name) : stored->get<std::string>("name");
  const std::int64_t rate = checkedRate(input.rateBp);
  // Checked only when a name was sent; otherwise the stored name is written back unchanged.
  if (nameGiven) refuseNameClash(db, orgId, name, taxId, "A tax named ");
  const std::string level = input.level ? checkedLevel(*input.level) : stored->get<std::string>("level");
  const std::int64_t oldRate = stored->get<std::int64_t>("rate_bp");

  std::set<std::int64_t> rates{rate};
  // A list that is given replaces the stored one, even when empty: an empty list with rate 1800
  // leaves just 1800.
  if (input.rates) {
    for (std::int64_t listed : givenRates(input)) rates.insert(listed);
  } else {
    // Changing the rate from 500 to 1800 turns a stored list of 500 into 1800 alone, while a list
    // of 500 and 1000 becomes 500, 1000 and 1800.
    std::set<std::int64_t> old;
    for (const auto& row : db.all("SELECT rate_bp FROM tax_rate WHERE tax_id = ?1", taxId)) {
      old.insert(row.get<std::int64_t>(0));
    }
    // A list of only the old rate follows the rate; a longer list keeps its rates.
    if (!(old.empty() || old == std::set<std::int64_t>{oldRate})) rates.insert(old.begin(), old.end());
  }
  db.run("UPDATE tax SET name = ?3, rate_bp = ?4, inclusive = ?5, withholding = ?6, default_checked = ?7, "
         "level = ?8, updated_at = ?9, version = version + 1 WHERE org_id = ?1 AND id = ?2",
         orgId, taxId, name, rate, input.inclusive.value_or(stored->get<bool>("inclusive")),
         input.withholding.value_or(stored->get<bool>("withholding")),
         input.defaultChecked.value_or(stored->get<bool>("default_checked")), level, now);
  setRateList(db, taxId, now, rates);
  // Read back after the writes, so the answer carries the raised version and the final rates.
  return taxRecord(db, orgId, taxId);
}

// The tax row and its rates are separate statements, so they run in one transaction here; a caller
// of the other overload has to provide its own.
nlohmann::json taxSave(Ctx& ctx, const TaxSaveArgs& args) {
  return ctx.db().transaction([&] { return taxSave(ctx.db(), ctx.orgId(), ctx.now(), args.id, args.input); });
}

}  // namespace vorn::areas::documents
