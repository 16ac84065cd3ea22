// templateSave: the template draft in one write: the print options of bills through the
// shop's settings write (which asks settings.manage and checks each value), then the
// organization's template, hidden list and colour. A refusal leaves everything as it was.
#include "areas/printing/bill_look.hpp"
#include "areas/printing/operations.generated.hpp"
#include "areas/settings/services.hpp"

namespace vorn::areas::printing {

nlohmann::json templateSave(Ctx& ctx, const TemplateSaveArgs& args) {
  const BillLook look = checkedLook(args.template_.value_or(""), args.invoiceTheme.value_or(""),
                                    args.billBlackWhite, args.hidden.value_or(std::vector<std::string>()));
  // The print options of bills that the draft carries (billPrintSettings()); the settings
  // write checks each value.
  nlohmann::json patch = nlohmann::json::object();
  auto carry = [&](const char* key, const auto& value) {
    if (value) patch[key] = *value;
  };
  carry("paidDatewise", args.paidDatewise);
  carry("showTotalQty", args.showTotalQty);
  carry("outstandingMode", args.outstandingMode);
  carry("showAmountInWords", args.showAmountInWords);
  carry("amountWordFormat", args.amountWordFormat);
  carry("amountWordMajor", args.amountWordMajor);
  carry("amountWordMinor", args.amountWordMinor);
  carry("groupByCategory", args.groupByCategory);
  carry("invoiceImagePdf", args.invoiceImagePdf);
  carry("estimateImagePdf", args.estimateImagePdf);
  carry("warrantyOnBill", args.warrantyOnBill);
  return ctx.db().transaction([&] {
    settings::shopWrite(ctx, patch);
    settings::saveOrganization(ctx, {{"billTemplate", look.templateId},
                                     {"billHidden", look.hidden},
                                     {"invoiceTheme", look.theme},
                                     {"billBlackWhite", look.blackWhite}});
    return savedTemplateDraft(ctx);
  });
}

}  // namespace vorn::areas::printing
