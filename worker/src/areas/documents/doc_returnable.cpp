// docReturnable: whether an invoice or purchase still has something to take back, counting
// the issued returns made of its lines (the return page itself lists the lines).
#include "areas/documents/doc_kinds.hpp"
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/source_lines.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::documents {

using nlohmann::json;

json docReturnable(Ctx& ctx, const DocReturnableArgs& args) {
  const data::Row source = sourceDocument(ctx, args.id);
  const std::string type = source.get<std::string>("type");
  if (type != "invoice" && type != "purchase") {
    throw data::DomainError("return.not_returnable", "A " + std::string(kindOf(type).title) + " cannot be returned");
  }
  bool any = false;
  for (const LineLeft& line : linesLeft(ctx, source.get<std::string>("id"), "sales_return", "purchase_return", false)) {
    any = any || line.remaining() > 0;
  }
  return {{"any", any}};
}

}  // namespace vorn::areas::documents
