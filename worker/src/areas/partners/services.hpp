// What other areas use of the partners: a partner's name and state, its account (as the
// partner pages compute it) and the one write of the partner ledger, money paid to or
// received from a partner. Runs on the data worker thread inside the caller's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "data/money.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::partners {

struct PartnerBrief {
  std::string id;
  std::string name;
  bool archived = false;
};

// The organization's partner of that id, archived or not; none when it has no such partner.
std::optional<PartnerBrief> partnerBrief(data::OperationContext& ctx, const std::string& id);

// The partner's account over all time, in the PartnerAccount shape.
nlohmann::json partnerAccountJson(data::OperationContext& ctx, const std::string& partnerId);

// One settlement entry of the partner ledger.
struct PartnerEntryInput {
  std::string partnerId;
  std::string way;        // "paid_to_partner" or "received_from_partner"
  nlohmann::json amount;  // checked here: a safe whole amount above 0
  std::string on;
  std::optional<std::string> methodId;
  std::optional<std::string> note;
  std::optional<std::string> slipUri;
};

// Records the entry and answers its id. Needs `partners.manage`; refuses a bad date
// ("date.invalid"), an amount that is not a whole amount above 0 or another way
// ("payment.invalid_amount"), a missing or archived partner ("partner.not_found") and a
// payment mode of no method of the organization ("payment.method_not_found"). Empty
// texts are stored as null.
std::string recordPartnerEntry(data::OperationContext& ctx, const PartnerEntryInput& entry);

}  // namespace vorn::areas::partners
