// What other areas use of the parties area: the walk-in client, and creating and changing a
// party through the same rules as the party form (field checks, names unique per kind among
// active parties). Runs on the data worker thread inside the caller's transaction.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.hpp"
#include "data/operation_context.hpp"

namespace vorn::areas::parties {

// The walk-in client: the organization's first party by creation (`created_at`, then id).
// It is found by its place, never by its name, which the shop may change. Empty only when the
// organization has no party at all.
std::string walkInClient(data::OperationContext& ctx);
// The same rule for organization `orgId` on `db`, for callers that replace or compare the
// shop's data outside an organization's context; none when it has no party.
std::optional<std::string> walkInClient(data::Database& db, const std::string& orgId);
// The same rule as SQL text for a schema ("main" or an attached backup's): a subquery
// answering the walk-in client's id of that schema's oldest organization (null when none).
std::string walkInClientSql(std::string_view schema);
// The index that finds the walk-in client without reading every party. Made at every
// attach, outside the migrations.
inline constexpr std::string_view kPartyCreatedIndexSql =
    "CREATE INDEX IF NOT EXISTS party_org_created_idx ON party (org_id, created_at, id)";
// A party's statement walks its payments in its order (date, creation, id) beside its
// documents (documents' document_party_date_idx); this index holds them so. Made at every
// attach, outside the migrations.
inline constexpr std::string_view kPaymentPartyDateIndexSql =
    "CREATE INDEX IF NOT EXISTS payment_party_date_idx ON payment (party_id, paid_on, created_at, id)";

// Creates a party from form fields with its `kind`; answers the new row.
nlohmann::json createParty(data::OperationContext& ctx, const nlohmann::json& fields);

// Changes the given fields of party `id`; answers the updated row. "party.not_found" when the
// organization has no such party.
nlohmann::json updateParty(data::OperationContext& ctx, const std::string& id,
                           const nlohmann::json& patch);

// The frame of the shop's chat messages (share_texts.hpp): the shop's name, "Dear {party},",
// the body and the system line, cleaned for the chat app; the partner statement uses it too.
std::string framedShareText(data::OperationContext& ctx, const std::optional<std::string>& party,
                            const std::vector<std::string>& body);

}  // namespace vorn::areas::parties
