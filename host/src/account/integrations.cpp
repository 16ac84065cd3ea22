/*
 * Lists, saves, verifies and removes integrations through the session's authorized calls. Answers
 * are rebuilt field by field, so only checked, known keys reach the page, and an answer of the
 * wrong shape is thrown as "server". Input to a save is checked before the call and refused as
 * "bad_request". Ids are percent-encoded because they become part of the path.
 */
#include "account/integrations.hpp"

namespace vorn::host::account {

using nlohmann::json;

namespace {

constexpr std::size_t kKeyValueMax = 4000;

bool integrationTextSet(const json& v) { return v.is_string() && !v.get<std::string>().empty(); }
bool textOrNothing(const json& v) { return v.is_string() || v.is_null(); }
bool integrationStatus(const json& v) { return v == "connected" || v == "failed" || v == "none"; }

// The object test must come first, since value() throws its own error on anything else. A missing
// secret counts as false and a missing or null placeholder becomes "", but a secret that is
// present and not a boolean, null included, is refused. The label may be empty; the key may not.
json readKeyField(const json& f) {
  if (!f.is_object() || !integrationTextSet(f.value("key", json())) || !f.value("label", json()).is_string())
    throw ApiError("server");
  const json secret = f.value("secret", json(false));
  const json placeholder = f.value("placeholder", json());
  if (!secret.is_boolean() || !textOrNothing(placeholder)) throw ApiError("server");
  return {{"key", f["key"]},
          {"label", f["label"]},
          {"secret", secret},
          {"placeholder", placeholder.is_string() ? placeholder : json("")}};
}

}  // namespace

// One bad field refuses the whole integration, and through integrationsList the whole list. A
// missing hint or checkedAt comes out as null.
json readIntegration(const json& i) {
  if (!i.is_object() || !integrationTextSet(i.value("id", json())) || !integrationTextSet(i.value("name", json())))
    throw ApiError("server");
  const json fields = i.value("fields", json());
  const json status = i.value("status", json());
  const json hint = i.value("hint", json());
  const json checked = i.value("checkedAt", json());
  if (!fields.is_array() || !integrationStatus(status) || !textOrNothing(hint) ||
      !(checked.is_number() || checked.is_null()))
    throw ApiError("server");
  json out = {{"id", i["id"]},     {"name", i["name"]}, {"fields", json::array()},
              {"status", status},  {"hint", hint},      {"checkedAt", checked}};
  for (const json& f : fields) out["fields"].push_back(readKeyField(f));
  return out;
}

json integrationsList(AccountSession& session) {
  const json answer = session.authorized("GET", "/integrations", nullptr);
  const json list = answer.value("integrations", json());
  // An empty array passes and gives an empty list; a missing one reads as null and is refused.
  if (!list.is_array()) throw ApiError("server");
  json out = {{"integrations", json::array()}};
  for (const json& i : list) out["integrations"].push_back(readIntegration(i));
  return out;
}

// Every pair is checked before anything is sent, so one bad value stops the whole save. The limit
// counts bytes, not characters: 4000 passes, 4001 does not. An empty value is allowed, an empty
// key is not.
void integrationSave(AccountSession& session, const std::string& id, const json& values) {
  if (!values.is_object() || values.empty()) throw ApiError("bad_request");
  for (const auto& [key, value] : values.items()) {
    if (key.empty() || !value.is_string() || value.get<std::string>().size() > kKeyValueMax)
      throw ApiError("bad_request");
  }
  const json body = {{"values", values}};
  session.authorized("PUT", "/integrations/" + percentEncode(id), &body);
}

json integrationVerify(AccountSession& session, const std::string& id) {
  const json body = json::object();
  const json answer =
      session.authorized("POST", "/integrations/" + percentEncode(id) + "/verify", &body);
  const json integration = answer.value("integration", json());
  if (!integration.is_object() || !integrationStatus(integration.value("status", json())))
    throw ApiError("server");
  return {{"status", integration["status"]}};
}

void integrationRemove(AccountSession& session, const std::string& id) {
  session.authorized("DELETE", "/integrations/" + percentEncode(id), nullptr);
}

}  // namespace vorn::host::account
