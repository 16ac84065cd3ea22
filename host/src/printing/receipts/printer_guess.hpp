// Which of the PC's printers is the receipt printer, from the printers' names alone: the
// name of a thermal printer nearly always carries a maker, a model family or a word like
// "POS" or "Receipt". Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vorn::host::printing::receipts {

// True when the name looks like a receipt printer's, ignoring case. "pos" counts only where
// no letter follows it, so "POS58" and "POS-80C" do and a "Deposit Laser" page printer
// does not.
bool looksLikeReceiptPrinter(const std::string& name);

// The one printer whose name looks like a receipt printer's; none when no name or more
// than one does, since a wrong guess would send ESC/POS bytes to a page printer.
std::optional<std::string> receiptPrinterGuess(const std::vector<std::string>& names);

}  // namespace vorn::host::printing::receipts
