// The repair job's shared parts: reading, field checks, history, advances and views.
#include "areas/repairs/jobs.hpp"

#include <algorithm>

#include "areas/documents/services.hpp"
#include "areas/payment_methods/services.hpp"
#include "areas/payments/services.hpp"
#include "areas/settings/services.hpp"
#include "data/dates.hpp"
#include "data/display_format.hpp"
#include "data/domain_error.hpp"
#include "data/ids.hpp"

namespace vorn::areas::repairs {

using data::DomainError;
using nlohmann::json;

namespace {

// Trimmed of blanks and line breaks at both ends; empty text is none.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  // Once a first character that is no blank is found there is also a last one, so `end` needs no
  // check. Two blanks, "ab" and a line break give begin 2 and end 3, so 2 characters are kept.
  if (!text) return std::nullopt;
  const auto begin = text->find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  const auto end = text->find_last_not_of(" \t\r\n");
  return text->substr(begin, end - begin + 1);
}

// An absent value becomes JSON null, so the record keeps its key either way.
json textOrNull(const data::Row& row, int index) {
  auto value = row.get<std::optional<std::string>>(index);
  return value ? json(*value) : json();
}

// Text that does not parse, or is no array, reads as an empty list, so callers can loop over or
// count the result unchecked.
json listOf(const std::optional<std::string>& stored) {
  if (!stored) return json::array();
  json parsed = json::parse(*stored, nullptr, false);
  return parsed.is_array() ? parsed : json::array();
}

}  // namespace

bool isStatus(std::string_view status) {
  return std::find(kStatuses.begin(), kStatuses.end(), status) != kStatuses.end();
}

// A code not listed here comes back as it is, so a new status shows its raw code until it is given
// a name.
std::string statusName(std::string_view status) {
  if (status == "received") return "Received";
  if (status == "checking") return "Checking";
  if (status == "waiting_approval") return "Waiting for Approval";
  if (status == "in_progress") return "Repair in Progress";
  if (status == "ready") return "Ready for Collection";
  if (status == "delivered") return "Delivered";
  if (status == "returned") return "Returned without repair";
  return std::string(status);
}

std::string accessoryName(std::string_view accessory) {
  if (accessory == "charger") return "Charger";
  if (accessory == "bag") return "Bag";
  if (accessory == "power_cable") return "Power Cable";
  if (accessory == "battery") return "Battery";
  if (accessory == "mouse") return "Mouse";
  if (accessory == "storage") return "Storage";
  return std::string(accessory);
}

// Unlike the two functions above, this hides an unknown code behind "Other". jobView handles the
// type "other" itself so that the typed text can be shown.
std::string deviceTypeName(std::string_view type) {
  if (type == "laptop") return "Laptop";
  if (type == "desktop") return "Desktop";
  if (type == "all_in_one") return "All-in-One";
  if (type == "printer") return "Printer";
  if (type == "monitor") return "Monitor";
  if (type == "phone") return "Phone";
  return "Other";
}

Job readJob(data::OperationContext& ctx, const std::string& id) {
  auto row = ctx.db().get(
      "SELECT id, number, party_id, status, technician_id, invoice_document_id FROM repair_job "
      "WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  if (!row) throw DomainError("repair.not_found", "This repair job no longer exists.");
  // The values fill Job by position, so the SELECT's columns and Job's fields must stay in the
  // same order.
  return {row->get<std::string>(0), row->get<std::string>(1), row->get<std::string>(2), row->get<std::string>(3),
          row->get<std::optional<std::string>>(4), row->get<std::optional<std::string>>(5)};
}

std::string todayOf(data::OperationContext& ctx) { return data::todayIso(data::FixedClock(ctx.now())); }

// Turns the raw input into the values to store, writing nothing itself. The first failed check
// decides the error, in the order photos, date, estimate, customer, technician; the texts after
// them are tidied, not refused.
Fields checkFields(data::OperationContext& ctx, const RepairInput& input) {
  auto& db = ctx.db();
  Fields fields;
  const std::vector<std::string> photos = input.photos.value_or(std::vector<std::string>{});
  if (photos.size() > 20) {
    throw DomainError("repair.too_many_photos", "This repair job has the most photos it can hold.");
  }
  // A missing or blank date means today. The parsed result below is dropped: that call is there
  // only to check the text.
  fields.receivedOn = trimmed(input.receivedOn).value_or(todayOf(ctx));
  data::parseIsoDate(fields.receivedOn);
  if (input.estimate < 0) {
    throw DomainError("repair.invalid_move", "The estimate must be 0 or more.");
  }
  fields.estimate = input.estimate;
  const std::optional<std::string> party = trimmed(input.partyId);
  if (!party) throw DomainError("repair.party_required", "Choose a customer for the repair job.");
  if (!db.get("SELECT 1 FROM party WHERE id = ?1 AND org_id = ?2 AND kind = 'client'", *party, ctx.orgId())) {
    throw DomainError("repair.party_not_found", "This customer no longer exists.");
  }
  fields.partyId = *party;
  // A technician is optional: a blank id leaves the field empty without an error, and only a real
  // one is looked up among this shop's staff.
  if (input.technicianId) {
    const std::optional<std::string> technician = trimmed(*input.technicianId);
    if (technician && !db.get("SELECT 1 FROM staff WHERE id = ?1 AND org_id = ?2", *technician, ctx.orgId())) {
      throw DomainError("repair.technician_not_found", "This technician is not a staff member of the shop.");
    }
    fields.technicianId = technician;
  }

  fields.deviceType = input.deviceType;
  // Text typed for an unlisted device is dropped when the type is anything but "other", so it is
  // not stored beside a listed type.
  fields.deviceOther = input.deviceType == "other" ? trimmed(input.deviceOther) : std::nullopt;
  fields.brand = trimmed(input.brand);
  fields.model = trimmed(input.model);
  fields.serial = trimmed(input.serial);
  // Unknown codes and repeats are dropped without an error, and the order of first mention is
  // kept: bag, charger, bag becomes bag, charger.
  json accessories = json::array();
  for (const std::string& accessory : input.accessories.value_or(std::vector<std::string>{})) {
    const bool known = std::find(kAccessories.begin(), kAccessories.end(), accessory) != kAccessories.end();
    if (known && std::find(accessories.begin(), accessories.end(), accessory) == accessories.end()) {
      accessories.push_back(accessory);
    }
  }
  // Lists are stored as JSON text, which listOf reads back. An empty one leaves the field unset,
  // and listOf turns that into an empty list again.
  if (!accessories.empty()) fields.accessories = accessories.dump();
  fields.accessoriesOther = trimmed(input.accessoriesOther);
  fields.condition = trimmed(input.condition);
  fields.faults = trimmed(input.faults);
  fields.workToDo = trimmed(input.workToDo);
  fields.instructions = trimmed(input.instructions);
  if (!photos.empty()) fields.photos = json(photos).dump();
  return fields;
}

// Adds one entry to the history and leaves the job row alone, so a caller that changes the status
// must store it separately. The status may also be the unchanged one, as when a voided invoice is
// let go and only the note is new.
void addEvent(data::OperationContext& ctx, const std::string& jobId, const std::string& status,
              const std::optional<std::string>& note) {
  ctx.db().run(
      "INSERT INTO repair_job_event (id, org_id, job_id, status, note, \"by\", at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      data::newId(), ctx.orgId(), jobId, status, trimmed(note), ctx.currentStaffId(), ctx.now());
}

// An advance is an incoming receipt that carries the job's id. Nothing is written on the job
// itself: hasAdvance and jobView find the money through that id.
std::string recordAdvance(data::OperationContext& ctx, const Job& job, data::Money amount,
                          const std::optional<std::string>& methodId, const std::optional<std::string>& note) {
  if (amount <= 0) throw DomainError("repair.advance_invalid", "Enter an advance above 0.");
  // A chosen method must belong to the shop and not be archived; without a choice the automatic
  // one is used, with no such check here.
  std::optional<std::string> method = methodId;
  if (method) {
    if (!ctx.db().get("SELECT 1 FROM payment_method WHERE id = ?1 AND org_id = ?2 AND archived_at IS NULL",
                      *method, ctx.orgId())) {
      throw DomainError("payment.method_not_found", "Payment method not found");
    }
  } else {
    method = payment_methods::automaticPaymentMethod(ctx);
  }
  payments::PaymentRow row;
  row.partyId = job.partyId;
  row.direction = "in";
  row.kind = "receipt";
  row.methodId = method;
  row.amount = amount;
  row.paidOn = todayOf(ctx);
  // The number is taken after the checks above, so an advance refused there uses none up.
  row.voucherNo = documents::nextVoucherNumber(ctx.db(), ctx.orgId(), "in");
  row.note = trimmed(note);
  row.repairJobId = job.id;
  row.createdAt = ctx.now();
  return payments::postPayment(ctx, row);
}

// Without standingOnly a reversed advance still counts: a job whose only advance was reversed
// answers true, and false with it. One matching row settles the answer, hence the limit.
bool hasAdvance(data::OperationContext& ctx, const std::string& jobId, bool standingOnly) {
  return ctx.db()
      .get(std::string("SELECT 1 FROM payment WHERE repair_job_id = ?1") +
               (standingOnly ? " AND reversed_at IS NULL" : "") + " LIMIT 1",
           jobId)
      .has_value();
}

json jobRecord(data::OperationContext& ctx, const std::string& id) {
  // The values below are read by their position in this list, 0 to 24, so a column added in the
  // middle shifts every index after it.
  auto row = ctx.db().get(
      "SELECT id, number, party_id, received_on, device_type, device_other, brand, model, serial, accessories, "
      "accessories_other, condition, faults, work_to_do, instructions, technician_id, estimate, approved_amount, "
      "status, invoice_document_id, delivered_on, photos, created_at, updated_at, version "
      "FROM repair_job WHERE id = ?1 AND org_id = ?2",
      id, ctx.orgId());
  if (!row) throw DomainError("repair.not_found", "This repair job no longer exists.");
  // No approved amount is passed on as null, which pages can tell from an approved 0.
  const auto approved = row->get<std::optional<std::int64_t>>(17);
  return {{"id", row->get<std::string>(0)},
          {"number", row->get<std::string>(1)},
          {"partyId", row->get<std::string>(2)},
          {"receivedOn", row->get<std::string>(3)},
          {"deviceType", row->get<std::string>(4)},
          {"deviceOther", textOrNull(*row, 5)},
          {"brand", textOrNull(*row, 6)},
          {"model", textOrNull(*row, 7)},
          {"serial", textOrNull(*row, 8)},
          {"accessories", listOf(row->get<std::optional<std::string>>(9))},
          {"accessoriesOther", textOrNull(*row, 10)},
          {"condition", textOrNull(*row, 11)},
          {"faults", textOrNull(*row, 12)},
          {"workToDo", textOrNull(*row, 13)},
          {"instructions", textOrNull(*row, 14)},
          {"technicianId", textOrNull(*row, 15)},
          {"estimate", row->get<std::int64_t>(16)},
          {"approvedAmount", approved ? json(*approved) : json()},
          {"status", row->get<std::string>(18)},
          {"invoiceDocumentId", textOrNull(*row, 19)},
          {"deliveredOn", textOrNull(*row, 20)},
          {"photos", listOf(row->get<std::optional<std::string>>(21))},
          {"createdAt", row->get<std::int64_t>(22)},
          {"updatedAt", row->get<std::int64_t>(23)},
          {"version", row->get<std::int64_t>(24)}};
}

json staffList(data::OperationContext& ctx) {
  // Starting from an array makes a shop without staff answer an empty list and not null.
  json out = json::array();
  for (const data::Row& row : ctx.db().all(
           "SELECT id, name FROM staff WHERE org_id = ?1 ORDER BY lower(name), id", ctx.orgId())) {
    out.push_back({{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}});
  }
  return out;
}

json methodList(data::OperationContext& ctx) {
  json methods = json::array();
  // Archived methods are left out, in line with recordAdvance, which refuses them.
  for (const data::Row& row : ctx.db().all(
           "SELECT id, name, kind FROM payment_method WHERE org_id = ?1 AND archived_at IS NULL "
           "ORDER BY lower(name), id",
           ctx.orgId())) {
    methods.push_back(
        {{"id", row.get<std::string>(0)}, {"name", row.get<std::string>(1)}, {"kind", row.get<std::string>(2)}});
  }
  const std::optional<std::string> preselected = payment_methods::preselectedPaymentMethod(ctx);
  return {{"methods", methods}, {"defaultMethodId", preselected ? json(*preselected) : json()}};
}

JobView jobView(data::OperationContext& ctx, const std::string& id) {
  // The customer is an inner join, so a job without its party row would be reported missing, while
  // one without a technician still comes through with no name. The advance sums the payments not
  // reversed: 500 and 300 with the 300 reversed gives 500, and no payments give 0.
  auto row = ctx.db().get(
      "SELECT j.number, j.received_on, p.name, p.phone, j.device_type, j.device_other, j.brand, j.model, j.serial, "
      "j.accessories, j.accessories_other, j.condition, j.faults, j.work_to_do, j.instructions, s.name, j.estimate, "
      "j.photos, (SELECT coalesce(sum(amount), 0) FROM payment WHERE repair_job_id = j.id AND reversed_at IS NULL) "
      "FROM repair_job j JOIN party p ON p.id = j.party_id LEFT JOIN staff s ON s.id = j.technician_id "
      "WHERE j.id = ?1 AND j.org_id = ?2",
      id, ctx.orgId());
  if (!row) throw DomainError("repair.not_found", "This repair job no longer exists.");
  JobView view;
  view.number = row->get<std::string>(0);
  view.receivedOn = data::formatDateText(row->get<std::string>(1));
  view.customer = row->get<std::string>(2);
  view.phone = trimmed(row->get<std::optional<std::string>>(3));
  const std::string type = row->get<std::string>(4);
  // The type "other" shows the typed text, or "Other" when there is none. Brand and model follow
  // when present: a printer with no brand and the model X200 reads "Printer X200".
  std::string device = type == "other" ? row->get<std::optional<std::string>>(5).value_or("Other") : deviceTypeName(type);
  for (int column : {6, 7}) {
    if (auto part = row->get<std::optional<std::string>>(column)) device += " " + *part;
  }
  view.device = device;
  view.serial = row->get<std::optional<std::string>>(8);
  std::string accessories;
  // Listed accessories come first, then the free text, with a comma only between parts: charger,
  // bag and the text "blue case" give "Charger, Bag, blue case". With none at all the field stays
  // unset.
  for (const json& accessory : listOf(row->get<std::optional<std::string>>(9))) {
    accessories += (accessories.empty() ? "" : ", ") + accessoryName(accessory.get<std::string>());
  }
  if (auto other = row->get<std::optional<std::string>>(10)) accessories += (accessories.empty() ? "" : ", ") + *other;
  if (!accessories.empty()) view.accessories = accessories;
  view.condition = row->get<std::optional<std::string>>(11);
  view.faults = row->get<std::optional<std::string>>(12);
  view.workToDo = row->get<std::optional<std::string>>(13);
  view.instructions = row->get<std::optional<std::string>>(14);
  view.technician = row->get<std::optional<std::string>>(15);
  view.estimate = row->get<std::int64_t>(16);
  view.photoCount = static_cast<int>(listOf(row->get<std::optional<std::string>>(17)).size());
  view.advance = row->get<std::int64_t>(18);
  const json settings = settings::readSettings(ctx.db(), ctx.orgId());
  // A missing or blank setting falls back to the sentence here, while the second text has no
  // default and stays empty.
  view.termsEn = trimmed(settings.value("repairTermsEn", std::string())).value_or(
      "We shall not be held responsible for any equipment entrusted to us that remains uncollected after 30 days.");
  view.termsSi = trimmed(settings.value("repairTermsSi", std::string())).value_or("");
  return view;
}

}  // namespace vorn::areas::repairs
