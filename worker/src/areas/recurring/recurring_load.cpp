// recurringLoad: the invoice editor's view for a template, or for a new one.
#include "areas/editor/services.hpp"
#include "areas/recurring/operations.generated.hpp"
#include "areas/recurring/templates.hpp"

namespace vorn::areas::recurring {

using nlohmann::json;

json recurringLoad(Ctx& ctx, const RecurringLoadArgs& args) {
  if (!args.id) return editor::editorView(ctx, "invoice", nullptr, editor::newDocumentDraft(ctx, "invoice"));
  const Template tpl = readTemplate(ctx, *args.id);
  json input = templateInput(tpl.input);
  input["partyId"] = tpl.partyId;
  return editor::editorView(ctx, "invoice", nullptr, editor::draftOfInput(ctx, input, todayOf(ctx)));
}

}  // namespace vorn::areas::recurring
