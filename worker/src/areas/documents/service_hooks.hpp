// Documents' own side of the service-work hook points (see fillServiceHooks).
#pragma once

#include "areas/documents/services.hpp"

namespace vorn::areas::documents {

void runBeforeIssueHooks(data::OperationContext& ctx, const ServiceDocument& doc);
void runAfterIssueHooks(data::OperationContext& ctx, const ServiceDocument& doc);
void runAfterEditHooks(data::OperationContext& ctx, const ServiceDocument& doc);
void runAfterVoidHooks(data::OperationContext& ctx, const ServiceDocument& doc);

}  // namespace vorn::areas::documents
