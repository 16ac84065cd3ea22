// The pictures area's operations as its page calls them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";

import type { ArgsOf } from "../../data/operations";

// The three tabs of the pictures page: document pictures, POS pictures, the signature.
export type ImageTab = ArgsOf<"imageList">["tab"];

// ImageRow: a picture and the documents that show it.
export type { ImageRow, LinkedDocument } from "../../data/operations.generated";

export const useImageList = (tab: ImageTab) => useDataQuery("imageList", { tab });

// `fileUnused`: nothing shows the picture's file any more, so the page may delete it.
export const useImageRemove = () => useCommand("imageRemove");
