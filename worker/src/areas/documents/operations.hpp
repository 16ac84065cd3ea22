// The operations of the `documents` area, one per file, each named after its operation;
// documents_area.cpp lists them in one table. Built once with the registry; they run on
// the worker thread.
#pragma once

#include <string_view>
#include <vector>

#include "data/registry.hpp"

namespace vorn::areas::documents {

data::Area documentsArea();

// The one topic list of every command that creates, changes or removes documents.
std::vector<std::string_view> documentTopicList();

data::Operation createDraftOperation();
data::Operation updateDraftOperation();
data::Operation dropDraftOperation();
data::Operation loadDocumentOperation();
data::Operation transactionNumbersOperation();
data::Operation transactionNumbersSaveOperation();
data::Operation taxListOperation();
data::Operation taxSaveOperation();
data::Operation taxArchiveOperation();
data::Operation taxRestoreOperation();

}  // namespace vorn::areas::documents
