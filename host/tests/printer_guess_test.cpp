// The receipt-printer guess over the names the spooler lists.
#include <gtest/gtest.h>

#include "printing/receipts/printer_guess.hpp"

namespace vorn::host {
namespace {

using printing::receipts::looksLikeReceiptPrinter;
using printing::receipts::receiptPrinterGuess;

// Checks two functions: one judges a single printer name, the other picks a printer from a list of
// names. The first test runs a table of names with the expected verdicts, the accepted ones in
// mixed case and with or without a separator. The second test leans on the same verdicts to settle
// when a list yields a name at all.
TEST(PrinterGuess, NamesThatLookLikeReceiptPrinters) {
  struct Case {
    const char* name;
    bool receipt;
  };
  const Case cases[] = {
      {"POS58", true},         {"POS-80C", true},        {"pos", true},
      {"Thermal Receipt", true}, {"XP-58", true},        {"xp80", true},
      {"EPSON TM-T88V", true}, {"TM-m30", true},         {"tm20", true},
      {"Star TSP143", true},   {"RP-80", true},          {"rp326", true},
      {"Rongta", true},        {"BIXOLON SRP", true},    {"Citizen CT-S310", true},
      {"GPrinter", true},      {"Sewoo LK", true},       {"3nStar", true},
      {"Zjiang", true},        {"MUNBYN", true},         {"HOIN", true},
      {"SUNMI", true},         {"Xprinter", true},       {"X-Printer", true},
      // "pos" inside a word is no receipt printer; nor are near misses of the models.
      {"Deposit Laser", false}, {"Positive Office", false}, {"HP LaserJet", false},
      {"XP-", false},          {"TSP", false},           {"RP-A", false},
      {"TMX", false},          {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikeReceiptPrinter(c.name), c.receipt) << c.name;
}

TEST(PrinterGuess, OnlyASingleCandidateIsGuessed) {
  using Names = std::vector<std::string>;
  // "Deposit Laser" holds the letters "pos" but does not count, so one candidate is left and its
  // name comes back as spelled.
  EXPECT_EQ(receiptPrinterGuess(Names{"Office Laser", "POS58", "Deposit Laser"}), "POS58");
  // Two matches are ambiguous, so the answer is nullopt and not the first match.
  EXPECT_EQ(receiptPrinterGuess(Names{"POS58", "POS-80C"}), std::nullopt);
  EXPECT_EQ(receiptPrinterGuess(Names{"Office Laser", "Deposit Laser"}), std::nullopt);
  EXPECT_EQ(receiptPrinterGuess(Names{}), std::nullopt);
}

}  // namespace
}  // namespace vorn::host
