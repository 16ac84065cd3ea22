#include "areas/parties/operations.generated.hpp"
#include "areas/parties/share_texts.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// {phone, text}: the document's chat message and its party's phone.
json docWhatsapp(Ctx& ctx, const DocWhatsappArgs& args) {
  json share = documentShare(ctx, args.id);
  if (share.is_null()) throw data::DomainError("document.not_found", "no such document", args.id);
  return share;
}

}  // namespace vorn::areas::parties
