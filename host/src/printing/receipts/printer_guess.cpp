/*
 * Matches printer names against one pattern of makers, model families and words, and gives a name
 * back only when exactly one in the list matches; the command runs the same guess on the blocking
 * pool and answers JSON null for none.
 */
#include "printing/receipts/printer_guess.hpp"

#include <memory>
#include <regex>

#include "core/blocking_pool.hpp"
#include "printing/receipts/commands.generated.hpp"

namespace vorn::host::printing::receipts {

bool looksLikeReceiptPrinter(const std::string& name) {
  static const std::regex words(
      "pos(?![a-z])|receipt|thermal|xprinter|x-printer|rongta|bixolon|citizen|gprinter|sewoo|3nstar|"
      "zjiang|munbyn|hoin|sunmi|xp-?[0-9]|tm-?[a-z]?[0-9]|tsp[0-9]|rp-?[0-9]",
      std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
  return std::regex_search(name, words);
}

std::optional<std::string> receiptPrinterGuess(const std::vector<std::string>& names) {
  std::optional<std::string> guess;
  for (const std::string& name : names) {
    if (!looksLikeReceiptPrinter(name)) continue;
    // A second match ends the search with no answer, even when it repeats the first name, so a
    // list holding the same match twice gives none.
    if (guess) return std::nullopt;
    guess = name;
  }
  return guess;
}

// { names: [text] } → the guessed name, or null.
void receiptPrinterGuessCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const std::vector<std::string> list = receiptPrinterGuessArgs(call).names;
    auto guess = receiptPrinterGuess(list);
    out.json(guess ? nlohmann::json(*guess) : nlohmann::json(nullptr));
  });
}

}  // namespace vorn::host::printing::receipts
