// The operations the return pages call: the returnable sources, a scanned code, a source's
// lines in the choose dialog, the start of a return, and the form's load, saves, issue and
// discard. The names come from the generated operation list.
import type { ArgsOf } from "../../data/operations";
import { useCommand, useDataClient, useDataQuery } from "../../data/queryCacheHooks";
import { usePagedList } from "../../shell/kit/usePagedList";

export type {
  DraftInput,
  DraftInputLine,
  FormKind,
  ReturnChoice,
  ReturnChoiceLine,
  ReturnForm,
  ReturnFormLine,
  ReturnKind,
  ReturnScan,
  ReturnSource,
} from "../../data/operations.generated";

export type SourcesFilter = Omit<ArgsOf<"returnSources">, "after" | "limit">;

export const useReturnSources = (filter: SourcesFilter) => usePagedList("returnSources", filter);

export const useReturnChoice = (kind: "sales" | "purchase", id: string | null) =>
  useDataQuery("returnChoose", { kind, id: id ?? "" }, { enabled: id !== null });

export const useReturnLoad = (kind: "sales" | "purchase" | "delivery_note", id: string) =>
  useDataQuery("returnLoad", { kind, id });

export const useReturnStart = () => useCommand("returnStart");
export const useReturnIssue = () => useCommand("returnIssue");
export const useReturnUpdateIssued = () => useCommand("returnUpdateIssued");

// The calls a page makes at moments of its own: a scan, a background save, and dropping a
// fresh draft when the page is left (after the page is gone, so not through a hook).
export function useReturnCalls() {
  const client = useDataClient();
  return {
    scan: (args: ArgsOf<"returnScan">) => client.query("returnScan", args),
    saveDraft: (args: ArgsOf<"returnSaveDraft">) => client.command("returnSaveDraft", args),
    discardUntouched: (id: string) => client.command("returnDiscard", { id, onlyUntouched: true }),
  };
}

// The party filter's choices: clients for sales returns, suppliers for purchase returns.
export const useReturnPartyOptions = (kind: "client" | "supplier", search: string, enabled: boolean) =>
  useDataQuery("partyOptions", { kind, search, limit: 50 }, { enabled });
