// The operations of the settings area, one per file beside this header, and the area that
// lists them. Worker thread only.
#pragma once

#include <nlohmann/json.hpp>

#include "data/registry.hpp"

namespace vorn::areas::settings {

data::Operation settingsSaveOperation();
data::Operation organizationSaveOperation();
data::Operation termListOperation();
data::Operation termSaveOperation();
data::Operation termDeleteOperation();
data::Operation customFieldListOperation();
data::Operation customFieldSaveOperation();
data::Operation customFieldDeleteOperation();
data::Operation fieldLabelsOperation();
data::Operation fieldLabelsSaveOperation();
data::Operation buildWarrantyOperation();
data::Operation buildWarrantySaveOperation();
data::Operation partnerCountOperation();
data::Operation productFieldSetupOperation();
data::Operation productFieldsSaveOperation();
data::Operation productShopTypeSaveOperation();

// The organization row as operations answer it: every column but the settings text by its
// lowerCamelCase name, flags as booleans, the hidden lists and bill options parsed.
nlohmann::json organizationView(data::Database& db, const std::string& orgId);

data::Area settingsArea();

}  // namespace vorn::areas::settings
