// repairByNumber: the job a scanned code names, its number compared without case.
#include "areas/repairs/operations.generated.hpp"

namespace vorn::areas::repairs {

using nlohmann::json;

// Finds a job of this shop by its trimmed number; a blank code and an unknown one both give null.
// Should numbers differ only in case, the earliest created job is returned.
json repairByNumber(Ctx& ctx, const RepairByNumberArgs& args) {
  const auto begin = args.code.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return nullptr;
  // For " R-12" and a line end, begin is 1 and the last kept position 4, so four characters
  // remain.
  const std::string code = args.code.substr(begin, args.code.find_last_not_of(" \t\r\n") - begin + 1);
  auto row = ctx.db().get(
      "SELECT id, number FROM repair_job WHERE org_id = ?1 AND lower(number) = lower(?2) ORDER BY created_at, id "
      "LIMIT 1",
      ctx.orgId(), code);
  if (!row) return nullptr;
  return {{"id", row->get<std::string>(0)}, {"number", row->get<std::string>(1)}};
}

}  // namespace vorn::areas::repairs
