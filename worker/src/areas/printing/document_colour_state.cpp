// documentColourState: the bill colour as the document colour page shows it.
#include "areas/printing/bill_look.hpp"
#include "areas/printing/operations.generated.hpp"

namespace vorn::areas::printing {

nlohmann::json documentColourState(Ctx& ctx, const DocumentColourStateArgs&) { return colourState(ctx); }

}  // namespace vorn::areas::printing
