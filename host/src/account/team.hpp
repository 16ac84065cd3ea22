// The shop's team through the hosted API (owner side: members and invitations), a staff
// member's accepting of an invitation, and the hand-over of the owner PIN waiting in the
// secure store. Every call is authorized by the session; a malformed answer fails
// ApiError("server"). Blocking; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "account/session.hpp"
#include "core/secret_records.hpp"

namespace vorn::host::account {

inline constexpr const char* kOwnerPinKey = "vorn.owner-pin-pending.v1";

// A member or an invitation as the pages get it; ApiError("server") when it breaks the rules.
nlohmann::json readMember(const nlohmann::json& member);
nlohmann::json readInvite(const nlohmann::json& invite);
// An invite code as typed: letters and digits only, upper-cased, at most 8, written
// "XXXX-XXXX"; empty when fewer than 8 remain.
std::string inviteCode(const std::string& typed);

nlohmann::json teamList(AccountSession& session);
nlohmann::json teamInvite(AccountSession& session, const nlohmann::json& body);
nlohmann::json teamResend(AccountSession& session, const std::string& id);
void teamRevoke(AccountSession& session, const std::string& id);
nlohmann::json teamUpdateMember(AccountSession& session, const std::string& id,
                                const nlohmann::json& change);
void teamRemoveMember(AccountSession& session, const std::string& id);
// {ok: true, shop} or {ok: false, code}.
nlohmann::json teamAccept(AccountSession& session, const std::string& typedCode);

// Sends the waiting owner PIN (PUT /shop/pin) when the session is an owner's, then removes
// it; any failure keeps it for the next flush. Answers whether it was sent.
bool flushOwnerPin(AccountSession& session, SecretRecords& records);

}  // namespace vorn::host::account
