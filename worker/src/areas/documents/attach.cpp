// What the documents area keeps beside the migrated schema, made at every attach of a
// database (open, restore, import) on the worker thread.
#include "areas/documents/list_query.hpp"
#include "areas/documents/operations.generated.hpp"
#include "areas/documents/services.hpp"

namespace vorn::areas::documents {

void onAttach(data::Database& db) {
  db.exec(kStockLineIndexSql);
  db.exec(kVoucherIndexSql);
  db.exec(kOnHandIndexSql);
  db.exec(kPartyDateIndexSql);
  registerListFunctions(db);
}

}  // namespace vorn::areas::documents
