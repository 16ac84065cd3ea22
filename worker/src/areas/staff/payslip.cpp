// payslip: a pay run's payslip as a page (A4, A5, Letter) or a roll page (T58, T80), with its
// file name and the chat text to share it; none for a run this shop does not have.
#include "areas/parties/services.hpp"
#include "areas/staff/operations.generated.hpp"
#include "areas/staff/payslip_view.hpp"

namespace vorn::areas::staff {

using nlohmann::json;

json payslip(Ctx& ctx, const PayslipArgs& args) {
  const std::optional<PayslipRead> slip = readPayslip(ctx, args.id);
  if (!slip) return nullptr;
  const std::string& title = slip->view.heading;
  std::string html;
  if (args.paper == "T58" || args.paper == "T80") {
    const RollSize size = rollSize(args.paper == "T80" ? 80 : 58);
    html = payslipRollHtml(payslipRollLines(slip->view, size), size, title);
  } else {
    html = payslipPageHtml(slip->view, args.paper, title);
  }
  return {{"run", slip->run},
          {"workerName", slip->workerName},
          {"html", html},
          {"fileBase", slip->fileBase},
          {"whatsapp",
           {{"phone", slip->workerPhone.empty() ? json() : json(slip->workerPhone)},
            {"text", parties::framedShareText(ctx, slip->workerName, slip->shareBody)}}}};
}

}  // namespace vorn::areas::staff
