// documentColourSave: the bill colour and the black-and-white choice, checked as every
// save of the organization's bill fields is.
#include "areas/printing/bill_look.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::printing {

nlohmann::json documentColourSave(Ctx& ctx, const DocumentColourSaveArgs& args) {
  const BillLook look = checkedLook("classic", args.invoiceTheme, args.billBlackWhite, {});
  settings::saveOrganization(ctx,
                             {{"invoiceTheme", look.theme}, {"billBlackWhite", look.blackWhite}});
  return nullptr;
}

}  // namespace vorn::areas::printing
