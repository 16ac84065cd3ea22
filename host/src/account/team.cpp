/*
 * Sends the team requests through the session and rebuilds members and invitations field by field,
 * so fields not named here do not reach the caller. readMember() and readInvite() are the shared
 * gate for lists and single answers, and a broken entry raises ApiError("server"). Most calls let
 * an ApiError pass to the caller; teamAccept() turns it into a result with a code, and
 * flushOwnerPin() into false.
 */
#include "account/team.hpp"

#include <cctype>

namespace vorn::host::account {

using nlohmann::json;

namespace {

// The type is tested first because get<std::string>() throws the JSON library's own error on any
// other type, not an ApiError.
bool filledText(const json& v) { return v.is_string() && !v.get<std::string>().empty(); }
bool staffRole(const json& v) { return v == "manager" || v == "cashier" || v == "accountant"; }

json permissionsOf(const json& list) {
  // The membership reader keeps the names the pages know; a member's list follows the same rule.
  json probe = {{"id", "x"},
                {"role", "staff"},
                {"memberId", "x"},
                {"staffRole", "cashier"},
                {"permissions", list.is_array() ? list : json::array()}};
  return readMembership(probe)["permissions"];
}

json object(const json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_object()) throw ApiError("server");
  return *it;
}

}  // namespace

// Strict on all fields but the permissions: an absent field reads as null, which is accepted for
// the email alone. The object test comes first because value() throws on other types.
json readMember(const json& m) {
  if (!m.is_object() || !filledText(m.value("id", json())) || !filledText(m.value("name", json())))
    throw ApiError("server");
  const json email = m.value("email", json());
  const json role = m.value("role", json());
  const json status = m.value("status", json());
  if (!(email.is_string() || email.is_null()) || !staffRole(role) ||
      (status != "active" && status != "suspended") || !m.value("linked", json()).is_boolean())
    throw ApiError("server");
  return {{"id", m["id"]},
          {"name", m["name"]},
          {"email", email},
          {"role", role},
          {"permissions", permissionsOf(m.value("permissions", json()))},
          {"status", status},
          {"linked", m["linked"]}};
}

// More lenient than readMember(): the name may be empty, an unknown role becomes "cashier", and a
// missing expiresAt becomes 0 and sentAt null. Only a bad id, name or email fails.
json readInvite(const json& i) {
  if (!i.is_object() || !filledText(i.value("id", json())) || !i.value("name", json()).is_string())
    throw ApiError("server");
  const json email = i.value("email", json());
  if (!(email.is_string() || email.is_null())) throw ApiError("server");
  const json role = i.value("role", json());
  const json expires = i.value("expiresAt", json());
  const json sent = i.value("sentAt", json());
  return {{"id", i["id"]},
          {"name", i["name"]},
          {"email", email},
          {"role", staffRole(role) ? role : json("cashier")},
          {"expiresAt", expires.is_number() ? expires : json(0)},
          {"sentAt", sent.is_number() ? sent : json()}};
}

// "abcd 12-34" gives "ABCD-1234". Characters after the eighth letter or digit are ignored, so a
// longer text is cut, not refused.
std::string inviteCode(const std::string& typed) {
  std::string code;
  // Read as unsigned because std::isalnum is undefined for negative values, which bytes from 0x80
  // up can be as plain char.
  for (unsigned char c : typed) {
    if (code.size() == 8) break;
    if (std::isalnum(c) && c < 0x80) code.push_back(static_cast<char>(std::toupper(c)));
  }
  if (code.size() < 8) return "";
  return code.substr(0, 4) + "-" + code.substr(4);
}

json teamList(AccountSession& session) {
  const json answer = session.authorized("GET", "/team", nullptr);
  const json members = answer.value("members", json());
  // Missing invites count as an empty list, while missing members read as null and fail below. One
  // malformed entry fails the whole list.
  const json invites = answer.value("invites", json::array());
  if (!members.is_array() || !invites.is_array()) throw ApiError("server");
  json out = {{"members", json::array()}, {"invites", json::array()}};
  for (const json& m : members) out["members"].push_back(readMember(m));
  for (const json& i : invites) out["invites"].push_back(readInvite(i));
  return out;
}

json teamInvite(AccountSession& session, const json& body) {
  const json answer = session.authorized("POST", "/team/invites", &body);
  const json code = answer.value("code", json());
  // With "show" the code has to be in the answer, or the call fails; otherwise a missing code is
  // passed on as null.
  if (body.value("deliver", "") == "show" && !filledText(code)) throw ApiError("server");
  return {{"invite", readInvite(object(answer, "invite"))},
          {"code", code.is_string() ? code : json()}};
}

json teamResend(AccountSession& session, const std::string& id) {
  const json body = json::object();
  const json answer =
      session.authorized("POST", "/team/invites/" + percentEncode(id) + "/resend", &body);
  return {{"invite", readInvite(object(answer, "invite"))}};
}

void teamRevoke(AccountSession& session, const std::string& id) {
  session.authorized("DELETE", "/team/invites/" + percentEncode(id), nullptr);
}

json teamUpdateMember(AccountSession& session, const std::string& id, const json& change) {
  const json answer = session.authorized("PATCH", "/team/members/" + percentEncode(id), &change);
  return {{"member", readMember(object(answer, "member"))}};
}

void teamRemoveMember(AccountSession& session, const std::string& id) {
  session.authorized("DELETE", "/team/members/" + percentEncode(id), nullptr);
}

json teamAccept(AccountSession& session, const std::string& typedCode) {
  const std::string code = inviteCode(typedCode);
  // An incomplete code is answered here without a request to the API.
  if (code.empty()) return {{"ok", false}, {"code", "invite_invalid"}};
  try {
    const json body = {{"code", code}};
    const json answer = session.authorized("POST", "/team/accept", &body);
    const json shop = readMembership(answer.value("shop", json()));
    // Thrown inside the try, so an unexpected answer also comes back as ok false with a code. The
    // session learns of the shop only after this check.
    if (!shop.is_object() || shop["role"] != "staff") throw ApiError("server");
    session.joinedShop(shop);
    return {{"ok", true}, {"shop", shop}};
  } catch (const ApiError& e) {
    return {{"ok", false}, {"code", e.code()}};
  }
}

bool flushOwnerPin(AccountSession& session, SecretRecords& records) {
  const std::optional<std::string> pin = records.get(kOwnerPinKey);
  // A missing or empty PIN, or a session that is not an owner's, ends here with nothing sent and
  // nothing removed.
  if (!pin || pin->empty()) return false;
  if (session.role() != "owner") return false;
  try {
    const json body = {{"pin", *pin}};
    session.authorized("PUT", "/shop/pin", &body);
  } catch (const ApiError&) {
    return false;
  }
  // A PIN queued again while this one was on its way stays for the next flush.
  if (records.get(kOwnerPinKey) == pin) records.remove(kOwnerPinKey);
  // True means the PIN read above was sent, even when a newer one is still queued.
  return true;
}

}  // namespace vorn::host::account
