#include "areas/parties/operations.generated.hpp"
#include "areas/parties/share_texts.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::parties {

using nlohmann::json;

// {phone, text}: the document's chat message and its party's phone.
json docWhatsapp(Ctx& ctx, const Args& args) {
  const std::string id = args.at("id").get<std::string>();
  json share = documentShare(ctx, id);
  if (share.is_null()) throw data::DomainError("document.not_found", "no such document", id);
  return share;
}

}  // namespace vorn::areas::parties
