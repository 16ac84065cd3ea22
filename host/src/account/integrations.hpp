// The shop's own service accounts (pictures, e-mail) connected through the hosted API: the
// list with each one's fields and status, saving its keys (the service checks them before
// it keeps them), checking the saved keys again, and removing them. The keys travel from the
// page to the API once and are never kept or logged here. Every call is authorized by the
// session; an answer that breaks the shape fails ApiError("server"). Blocking; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "account/session.hpp"

namespace vorn::host::account {

// One integration as the pages get it: {id, name, fields: [{key, label, secret,
// placeholder}], status: "connected" | "failed" | "none", hint, checkedAt}.
nlohmann::json readIntegration(const nlohmann::json& integration);

// {integrations: [...]}.
nlohmann::json integrationsList(AccountSession& session);
// `values` is an object of texts; anything else fails ApiError("bad_request") before any call.
void integrationSave(AccountSession& session, const std::string& id,
                     const nlohmann::json& values);
// {status}: what the service found when it tried the saved keys.
nlohmann::json integrationVerify(AccountSession& session, const std::string& id);
void integrationRemove(AccountSession& session, const std::string& id);

}  // namespace vorn::host::account
