// The builds area's operations as its pages call them. The names come from the generated
// operation list; no page names one itself.
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { invokeRaw } from "../../services/hostCommands";
import { savePdf } from "../../services/pagePrint";
import { usePagedList } from "../../shell/kit/usePagedList";

export type { BuildFilters, BuildRow } from "../../data/operations.generated";

export const useBuildList = (filters: NonNullable<ArgsOf<"buildPage">["filters"]>) =>
  usePagedList("buildPage", { filters });
export const useBuildTotals = (filters: NonNullable<ArgsOf<"buildTotals">["filters"]>) =>
  useDataQuery("buildTotals", { filters });
export const useBuildDetail = (id: string) => useDataQuery("buildDetail", { id });
export const useClientOptions = (search: string, enabled: boolean) =>
  useDataQuery("partyOptions", { kind: "client", search, limit: 50 }, { enabled });

export const useBuildEstimate = () => useCommand("buildEstimate");
export const useBuildSell = () => useCommand("buildSell");
export const useBuildVoidSale = () => useCommand("buildVoidSale");
export const useBuildReturn = () => useCommand("buildReturn");
export const useBuildVoid = () => useCommand("buildVoid");
export const useBuildRestore = () => useCommand("buildRestore");
export const useBuildDelete = () => useCommand("buildDelete");
export const useBuildFormLoad = (id: string | null) => useDataQuery("buildFormLoad", { id });
export const useBuildPartPick = (args: ArgsOf<"buildPartPick">, enabled: boolean) =>
  useDataQuery("buildPartPick", args, { enabled });
export const useBuildSellForm = (id: string) => useDataQuery("buildSellForm", { id });
export const useBuildReturnable = (id: string, enabled: boolean) => useDataQuery("buildReturnable", { id }, { enabled });
export const useBuildSave = () => useCommand("buildSave");
export const useBuildDuplicate = () => useCommand("buildDuplicate");
export const useBuildPaymentPage = (id: string, search: string) => usePagedList("buildPaymentPage", { id, search });

// A serial number of one of the build's products, found by its code (the editor's lookup).
export function useSerialLookup() {
  const client = useDataClient();
  return (productId: string, code: string) => client.query("editorFindSerial", { productId, code });
}

function saveAs(bytes: Uint8Array, name: string, filterName: string, extensions: string) {
  return invokeRaw("file_save_as", bytes as Uint8Array<ArrayBuffer>, {
    "x-name": name,
    "x-filter-name": filterName,
    "x-filter-ext": extensions,
  });
}

// The filtered list as a PDF (its page on A4), an Excel workbook or a CSV file.
export function useBuildExport() {
  const client = useDataClient();
  return async (filters: NonNullable<ArgsOf<"buildExport">["filters"]>, kind: string): Promise<string | null> => {
    const files = await client.query("buildExport", { filters });
    if (kind === "pdf") return savePdf(files.html, "A4", files.fileBase);
    if (kind === "excel") return saveAs(files.xlsx as Uint8Array, `${files.fileBase}.xlsx`, "Excel", "xlsx");
    return saveAs(new TextEncoder().encode(files.csv), `${files.fileBase}.csv`, "CSV", "csv");
  };
}

// What the `any` answers of the form and dialog queries hold, as the worker writes them.
export interface FormLoad {
  build: Record<string, any> | null;
  locked: boolean;
  nextNumber: string;
  taxes: { id: string; name: string; rateBp: number; inclusive: boolean; withholding: boolean; level: string }[];
  discountLevel: string;
  defaults: { warranty: { value: number; unit: string }; builtOn: string; showPartPrices: boolean };
  staff: { id: string; name: string }[];
  products: Record<string, Record<string, any>>;
  stale: { partId: string; serials: string[] }[];
  canSeeCost: boolean;
}
export interface SellForm {
  build: { id: string; partyId: string | null; partyName: string | null };
  serialParts: { partId: string; productId: string; productName: string; units: number; serialsInStock: number; required: number; picks: { id: string; serial: string }[] }[];
  stale: { partId: string; serials: string[] }[];
}
export interface Returnable {
  lines: { lineId: string; description: string; returnable: number; unitPrice: number; price: number; serials: { id: string; serial: string }[] }[];
}
