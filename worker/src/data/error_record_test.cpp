/*
 * Checks the record made for each kind of failure, then sends records back through errorFromWire
 * to see what survives the round trip.
 */
#include "data/error_record.hpp"

#include <gtest/gtest.h>

#include "data/sqlite_error.hpp"

namespace vorn::data {
namespace {

// Takes the error by value and wraps it as its static type E, so the handler chosen in errorToWire
// depends on the type passed here.
template <class E>
nlohmann::json wireOf(E error) {
  return errorToWire(std::make_exception_ptr(std::move(error)));
}

TEST(ErrorRecord, EachKindOfFailure) {
  EXPECT_EQ(wireOf(DomainError("payment.document_not_issued", "Invoice INV-1 is a draft",
                               nlohmann::json{{"number", "INV-1"}})),
            (nlohmann::json{{"code", "payment.document_not_issued"},
                            {"message", "Invoice INV-1 is a draft"},
                            {"details", {{"number", "INV-1"}}}}));
  // The expected record has no details key at all, not a null one.
  EXPECT_EQ(wireOf(DomainError("host.unavailable", "transport.pull")),
            (nlohmann::json{{"code", "host.unavailable"}, {"message", "transport.pull"}}));
  EXPECT_EQ(
      wireOf(SqliteError(SQLITE_CONSTRAINT_TRIGGER, "ledger.append_only")),
      (nlohmann::json{{"code", "SQLITE_CONSTRAINT_TRIGGER"}, {"message", "ledger.append_only"}}));
  EXPECT_EQ(wireOf(std::runtime_error("boom")),
            (nlohmann::json{{"code", "unexpected"}, {"message", "boom"}}));
  // An int does not derive from std::exception, so it reaches the last handler and gets the fixed
  // text.
  EXPECT_EQ(wireOf(42), (nlohmann::json{{"code", "unexpected"}, {"message", "unknown failure"}}));
}

TEST(ErrorRecord, RebuildsTheSameDomainError) {
  // The details here are a JSON string that merely looks like an object; they must come back as
  // that same string, unparsed.
  DomainError original("db.unsafe_settings", "The database settings could not be made safe",
                       "{\"foreignKeys\":0}");
  DomainError rebuilt = errorFromWire(wireOf(original));
  EXPECT_EQ(rebuilt.code(), original.code());
  EXPECT_EQ(rebuilt.message(), original.message());
  EXPECT_EQ(rebuilt.details(), original.details());

  // The SQLite type is not restored: its result-code name becomes the code of a DomainError.
  DomainError sqlite =
      errorFromWire(wireOf(SqliteError(SQLITE_CONSTRAINT_UNIQUE, "UNIQUE failed")));
  EXPECT_EQ(sqlite.code(), "SQLITE_CONSTRAINT_UNIQUE");
  EXPECT_TRUE(sqlite.details().is_null());

  // A bare JSON string has no fields to read, so the code falls back.
  DomainError shapeless = errorFromWire(nlohmann::json("a host failure text"));
  EXPECT_EQ(shapeless.code(), "unexpected");
}

}  // namespace
}  // namespace vorn::data
