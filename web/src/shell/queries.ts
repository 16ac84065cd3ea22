// The system area's operations as the shell calls them, with what each takes and answers:
// the shop's settings and organization, read before the pages render; the safety copy,
// taken as the window closes; the check of a backup file and its restore, from the data
// gate. The system area has no pages of its own: the shell is its page side. The names
// come from the generated operation list; nothing else in the shell names one.
import type { UseQueryResult } from "@tanstack/react-query";
import type { DataClient } from "../data/dataClient";
import type { ShopSettings as DeclaredShopSettings, RestorePicks } from "../data/operations.generated";
import type { AnswerOf, ArgsOf, CommandName } from "../data/operations";
import { queryDescription } from "../data/queryCache";
import { useDataQuery, usePagedQuery } from "../data/queryCacheHooks";
import type { RemoteSource } from "./kit/RemoteSearchBox";

// What these calls need of the data client; tests hand in their own.
export interface Commands {
  command(name: CommandName, args: unknown): Promise<unknown>;
}

// The shop's settings with every key present, and its organization record.
// The settings forms look a setting up by its key name, so the pages see the declared shape
// with a string index beside it.
export type ShopSettings = DeclaredShopSettings & Record<string, unknown>;
export type { Organization } from "../data/operations.generated";

export const appSettingsQuery = (client: DataClient) => queryDescription(client, "appSettings", {});

export const appOrganizationQuery = (client: DataClient) => queryDescription(client, "appOrganization", {});

// Takes the safety copy now, when the data changed since the last one.
export const takeSafetyCopy = (client: Commands) => client.command("mirrorNow", {});

// The worker's answer to `verifyBackup` of a picked file (no digest or counts to compare
// with, so only the inspection and the read of the newest document decide).
export type { BackupCheck } from "../data/operations.generated";

// Runs even while no database is open.
// The file is named by its path (picked in the file dialog): the host reads it for the worker.
export const verifyBackup = async (client: Commands, path: string) =>
  (await client.command("verifyBackup", { path } satisfies ArgsOf<"verifyBackup">)) as AnswerOf<"verifyBackup">;


// The shop's settings as the shell reads them (the feature switches of the menu); read
// into the cache before the pages render.
export const useShopOrganization = () => useDataQuery("appOrganization", {});
export const useShopSettings = () => useDataQuery("appSettings", {}) as UseQueryResult<ShopSettings>;

// Clearing the shop's records or this PC (the clear-data page).
export type { ClearState } from "../data/operations.generated";
export type ClearRequest = ArgsOf<"clearShopData">;
export const useClearState = () => useDataQuery("clearState", {});
// The migration the data in use stands at: the newest this build knows, once opened.
export const useOpenMigration = () => useDataQuery("openState", {});
export const clearShopData = (client: Commands, request: ClearRequest) =>
  client.command("clearShopData", request) as Promise<AnswerOf<"clearShopData">>;
export const clearThisPc = (client: Commands, request: ArgsOf<"clearThisPc">) =>
  client.command("clearThisPc", request) as Promise<AnswerOf<"clearThisPc">>;

// Restoring from a backup (the restore page): the backup attached beside the data in use,
// compared, picked from and brought back, whole or in part.
// A backup named by the path of a picked or listed file (read by the host), or its bytes.
export type BackupSource = ArgsOf<"attachBackup">;
export type {
  BackupSummary,
  SummaryKind,
  BackupRecordRow,
  GroupCounts,
  KindCount,
  PickedOutcome,
  RecordView,
  RestoreConflict as Conflict,
  RestorePreview,
} from "../data/operations.generated";
// Picks as the page holds them: both lists always present.
export type Picks = Required<RestorePicks>;

export const attachBackup = (client: Commands, source: BackupSource) =>
  client.command("attachBackup", source) as Promise<AnswerOf<"attachBackup">>;
export const detachBackup = (client: Commands) => client.command("detachBackup", {} satisfies ArgsOf<"detachBackup">);
export const importBackupFrom = (client: Commands, source: BackupSource) =>
  client.command("importDb", source satisfies ArgsOf<"importDb">) as Promise<AnswerOf<"importDb">>;
export const forceSafetyCopy = (client: Commands) =>
  client.command("mirrorNow", { force: true } satisfies ArgsOf<"mirrorNow">) as Promise<AnswerOf<"mirrorNow">>;
// The bytes arrive as a Uint8Array (the catalogue declares them as any value).
export const backupPictureBatch = (client: Commands, names: string[]) =>
  client.command("backupPictureBatch", { names } satisfies ArgsOf<"backupPictureBatch">) as Promise<
    { name: string; bytes: Uint8Array }[]
  >;
export const restorePicked = (client: Commands, picks: Picks, choices: Record<string, string>) =>
  client.command("restorePicked", { picks, choices } satisfies ArgsOf<"restorePicked">) as Promise<
    AnswerOf<"restorePicked">
  >;
export const backupShopQuery = (client: DataClient) => client.query("backupShop", {});
export const backupPictureNamesQuery = (client: DataClient, kinds: "all" | "used") =>
  client.query("backupPictureNames", { kinds });
export const restorePreviewQuery = (client: DataClient, picks: Picks, choices: Record<string, string>) =>
  client.query("restorePreview", { picks, choices });
export const backupRecordPairQuery = (client: DataClient, kind: string, id: string) =>
  client.query("backupRecordPair", { kind, id });
// The compare screen's reads re-run after each new attach (`generation`).
export const useBackupCompare = (kind: string, generation: number) =>
  useDataQuery("backupCompare", { kind, generation });
export const useBackupRecords = (args: { kind: string; group: string; search: string; generation: number }) =>
  usePagedQuery("backupRecords", args);

// The option sources the shell offers every picker: parties of a kind (with the phone
// beside the name) and products (with the barcode), 50 a page. The search goes as typed.
export type { PartyOption, ProductOption } from "../data/operations.generated";
import type { PartyOption, ProductOption } from "../data/operations.generated";
export const OPTIONS_PAGE = 50;

async function optionsPage<T extends { cursor: unknown }>(rows: Promise<{ rows: T[]; more: boolean }>) {
  const page = await rows;
  return { options: page.rows, more: page.more, next: page.rows.length ? page.rows[page.rows.length - 1].cursor : null };
}

export const partyOptionsSource = (client: DataClient, kind: "client" | "supplier"): RemoteSource<PartyOption> => ({
  key: (o) => o.id,
  label: (o) => o.name,
  detail: (o) => o.phone,
  load: (search, after) =>
    optionsPage(client.query("partyOptions", { kind, search, after, limit: OPTIONS_PAGE })),
});

export const productOptionsSource = (client: DataClient): RemoteSource<ProductOption> => ({
  key: (o) => o.id,
  label: (o) => o.name,
  detail: (o) => o.barcode,
  load: (search, after) =>
    optionsPage(client.query("productOptions", { search, after, limit: OPTIONS_PAGE })),
});
