// The payslip of a pay run: one view read from the run, the worker and the shop, and the
// three forms made from it: the page (A4, A5, Letter, in the bill look), the roll as lines of
// a fixed width (an HTML page for 58 or 80 mm and the receipt printer's blocks) and the chat
// text. The formatting functions are pure; readPayslip runs on the data worker thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/operation_context.hpp"

namespace vorn::areas::staff {

struct PayslipItem {
  std::string label;
  std::string value;
};

struct PayslipView {
  std::string shop;
  std::vector<std::string> shopLines;
  std::string logo;    // a picture address, empty for none
  std::string accent;  // the shop's bill colour
  std::string period;
  std::string heading;
  std::string name;
  std::string payType;
  std::string phone;
  std::vector<PayslipItem> details;
  std::vector<PayslipItem> earnings;
  std::vector<PayslipItem> deductions;
  std::string amountTitle;
  PayslipItem gross;
  PayslipItem totalDeductions;
  std::string net;
  std::string netWords;
  std::vector<PayslipItem> days;
  std::optional<PayslipItem> carried;
  std::vector<std::string> notes;
  std::string stamp;  // "paid" or "void"
};

struct RollLine {
  std::string text;
  bool bold = false;
  bool operator==(const RollLine&) const = default;
};

// The roll's geometry: 32 columns with a label column of 13 for 58 mm, 48 and 16 for 80 mm.
struct RollSize {
  int columns = 32;
  int labelColumn = 13;
  int widthPt = 164;
};
RollSize rollSize(int roll);

// Text cut into lines of at most `width` characters at spaces; a word longer than the width is
// cut. Characters are counted as code points.
std::vector<std::string> wrapText(std::string_view text, int width);

std::vector<RollLine> payslipRollLines(const PayslipView& view, const RollSize& size);
// The roll lines as a page of the roll's width in a monospaced font.
std::string payslipRollHtml(const std::vector<RollLine>& lines, const RollSize& size, const std::string& title);
// The page payslip for "A4", "A5" or "Letter".
std::string payslipPageHtml(const PayslipView& view, const std::string& paper, const std::string& title);

struct PayslipRead {
  nlohmann::json run;  // the "PayRun" shape
  std::string workerName;
  std::string workerPhone;  // trimmed, possibly empty
  std::string fileBase;
  PayslipView view;
  std::vector<std::string> shareBody;  // the chat text's body lines
};
// The payslip of a run of this organization, or none.
std::optional<PayslipRead> readPayslip(data::OperationContext& ctx, const std::string& runId);

}  // namespace vorn::areas::staff
