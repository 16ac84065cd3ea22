/*
 * Reads the shop's saved terms for the editor, unchanged from the settings area's list.
 */
#include "areas/editor/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::editor {

nlohmann::json editorTerms(Ctx& ctx, const EditorTermsArgs&) { return settings::listTerms(ctx.db(), ctx.orgId()); }

}  // namespace vorn::areas::editor
