// The repair job as the repairs operations share it: reading one, checking what a page sends
// for its fields, its history, its advances and the views the pages and papers read.
// Runs on the data worker thread inside the caller's transaction.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/repairs/shapes.generated.hpp"
#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::repairs {

inline constexpr std::array<std::string_view, 7> kStatuses = {
    "received", "checking", "waiting_approval", "in_progress", "ready", "delivered", "returned"};
inline constexpr std::array<std::string_view, 6> kAccessories = {"charger", "bag",     "power_cable",
                                                                 "battery", "mouse",   "storage"};

bool isStatus(std::string_view status);
// The names the user sees: "Ready for Collection", "Charger", "All-in-One".
std::string statusName(std::string_view status);
std::string accessoryName(std::string_view accessory);
std::string deviceTypeName(std::string_view type);

struct Job {
  std::string id;
  std::string number;
  std::string partyId;
  std::string status;
  std::optional<std::string> technicianId;
  std::optional<std::string> invoiceId;
};
// "repair.not_found" for a job of another shop or one that is gone.
Job readJob(data::OperationContext& ctx, const std::string& id);

std::string todayOf(data::OperationContext& ctx);

// The job's fields as stored, once checked.
struct Fields {
  std::string partyId;
  std::string receivedOn;
  std::string deviceType;
  std::optional<std::string> deviceOther, brand, model, serial, accessories, accessoriesOther, condition,
      faults, workToDo, instructions, photos;
  data::Money estimate = 0;
  // Set when the input names the technician (a staff member, or none).
  std::optional<std::optional<std::string>> technicianId;
};
// Checks the fields of a create or an update; refuses before anything is written.
Fields checkFields(data::OperationContext& ctx, const RepairInput& input);

// One history entry with the acting staff member.
void addEvent(data::OperationContext& ctx, const std::string& jobId, const std::string& status,
              const std::optional<std::string>& note);

// Records an advance of the job's customer for the job: a receipt without a document with the
// next receipt voucher number. "repair.advance_invalid" unless the amount is above 0.
std::string recordAdvance(data::OperationContext& ctx, const Job& job, data::Money amount,
                          const std::optional<std::string>& methodId, const std::optional<std::string>& note);

// Whether any payment was ever taken for the job (reversed ones too), or one stands.
bool hasAdvance(data::OperationContext& ctx, const std::string& jobId, bool standingOnly);

// The stored job as the pages read it (RepairRecord).
nlohmann::json jobRecord(data::OperationContext& ctx, const std::string& id);
// The staff of the shop as {id, name}, by name.
nlohmann::json staffList(data::OperationContext& ctx);
// The active payment methods and the one forms pre-select.
nlohmann::json methodList(data::OperationContext& ctx);

// What every paper of a job shows.
struct JobView {
  std::string number;
  std::string receivedOn;  // in the shop's date format
  std::string customer;
  std::optional<std::string> phone;
  std::string device;
  std::optional<std::string> serial, accessories, condition, faults, workToDo, instructions, technician;
  data::Money estimate = 0;
  data::Money advance = 0;
  int photoCount = 0;
  std::string termsEn;
  std::string termsSi;
};
JobView jobView(data::OperationContext& ctx, const std::string& id);

}  // namespace vorn::areas::repairs
