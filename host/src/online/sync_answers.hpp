// The hosted sync service's answers as the worker's sync run receives them: each answer is
// checked field by field and brought to the shape the run relies on; an answer that cannot be
// (a missing shop id, a row without its record id, a negative sequence...) fails with
// "bad_answer", so that nothing half-read reaches the shop's data. Pure functions, any thread.
#pragma once

#include <nlohmann/json.hpp>

namespace vorn::host::online {

// POST /sync/register → {shopId, series, head}
nlohmann::json registerAnswer(const nlohmann::json& answer);
// POST /sync/push → {accepted, seq}
nlohmann::json pushAnswer(const nlohmann::json& answer);
// GET /sync/pull → {rows: [{tbl, id, data, deleted, seq}], next, more}
nlohmann::json pullAnswer(const nlohmann::json& answer);
// GET /sync/counts → {counts, head}
nlohmann::json countsAnswer(const nlohmann::json& answer);
// GET /team → {members: [{id, name, email, role, permissions, status, linked, picture}]}
nlohmann::json teamAnswer(const nlohmann::json& answer);

}  // namespace vorn::host::online
