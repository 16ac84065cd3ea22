// The `documents` area: every operation of the sales documents in one table. The tax and
// numbering operations of the settings pages live here beside the rules they keep.
#include "areas/documents/operations.hpp"
#include "data/topics.hpp"

namespace vorn::areas::documents {

std::vector<std::string_view> documentTopicList() {
  const auto topics = data::documentTopics();
  return {topics.begin(), topics.end()};
}

data::Area documentsArea() {
  return data::Area{"documents",
                    {
                        loadDocumentOperation(),
                        createDraftOperation(),
                        updateDraftOperation(),
                        dropDraftOperation(),
                        transactionNumbersOperation(),
                        transactionNumbersSaveOperation(),
                        taxListOperation(),
                        taxSaveOperation(),
                        taxArchiveOperation(),
                        taxRestoreOperation(),
                    },
                    nullptr,
                    nullptr};
}

}  // namespace vorn::areas::documents
