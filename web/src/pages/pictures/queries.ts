// The pictures area's operations as its page calls them, with what each takes and
// answers. The names come from the generated operation list; no page names one itself.
import { useCommand, useDataQuery } from "../../data/queryCacheHooks";

// The three tabs of the pictures page: document pictures, POS pictures, the signature.
export type ImageTab = "invoice" | "pos" | "signature";

export interface LinkedDocument {
  id: string;
  type: string;
  number: string | null;
}

// A picture and the documents that show it.
export interface ImageRow {
  uri: string;
  documents: LinkedDocument[];
}

export const useImageList = (tab: ImageTab) => useDataQuery<ImageRow[]>("imageList", { tab });

// `fileUnused`: nothing shows the picture's file any more, so the page may delete it.
export const useImageRemove = () => useCommand<{ fileUnused: boolean }, { tab: ImageTab; uri: string }>("imageRemove");
