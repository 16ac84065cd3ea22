// repairPaper: a job's customer receipt or job card as a page of one paper size.
#include "areas/repairs/operations.generated.hpp"
#include "areas/repairs/papers.hpp"

namespace vorn::areas::repairs {

nlohmann::json repairPaper(Ctx& ctx, const RepairPaperArgs& args) {
  const JobView job = jobView(ctx, args.id);
  const std::string base = (args.doc == "receipt" ? "Repair Receipt " : "Job Card ") + job.number;
  return {{"html", paperHtml(ctx, job, args.doc, args.paper)}, {"fileName", base}};
}

}  // namespace vorn::areas::repairs
