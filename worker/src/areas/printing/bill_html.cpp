// billHtml: a bill as a printable page with the names its saved files take.
#include "areas/printing/bill_model.hpp"
#include "areas/printing/bill_page.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/printing/roll_blocks.hpp"
#include "areas/printing/services.hpp"

namespace vorn::areas::printing {

using nlohmann::json;

// The page and its file names come from one reading of the model, so they cannot disagree.
json billPage(data::OperationContext& ctx, const std::string& id) {
  const json model = billModel(ctx, id);
  // With no title, " INV-1" is trimmed to "INV-1"; with no number, the trailing space goes
  // instead.
  std::string title = model.value("title", std::string()) + " " + model.value("number", std::string());
  while (!title.empty() && title.back() == ' ') title.pop_back();
  while (!title.empty() && title.front() == ' ') title.erase(title.begin());
  return {{"html", renderBillPage(model)}, {"fileTitle", title}, {"fileBase", model.value("number", std::string())}};
}

// Uses the same model as the page, so both forms of a bill start from the same data.
json billRoll(data::OperationContext& ctx, const std::string& id) { return rollBlocks(billModel(ctx, id)); }

json billHtml(Ctx& ctx, const BillHtmlArgs& args) { return billPage(ctx, args.id); }

}  // namespace vorn::areas::printing
