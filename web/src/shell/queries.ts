// The system area's operations as the shell calls them, with what each takes and answers:
// the shop's settings and organization, read before the pages render; the safety copy,
// taken as the window closes; the check of a backup file and its restore, from the data
// gate. The system area has no pages of its own: the shell is its page side. The names
// come from the generated operation list; nothing else in the shell names one.
import type { DataClient } from "../data/dataClient";
import type { CommandName } from "../data/operations";
import { queryDescription } from "../data/queryCache";
import { useDataQuery, usePagedQuery } from "../data/queryCacheHooks";
import type { RemoteSource } from "./kit/RemoteSearchBox";

// What these calls need of the data client; tests hand in their own.
export interface Commands {
  command(name: CommandName, args: unknown): Promise<unknown>;
}

// The shop's settings with every key present, and its organization record.
export type ShopSettings = Record<string, unknown>;
export type Organization = Record<string, unknown>;

export const appSettingsQuery = (client: DataClient) => queryDescription<ShopSettings>(client, "appSettings", {});

export const appOrganizationQuery = (client: DataClient) =>
  queryDescription<Organization>(client, "appOrganization", {});

// Takes the safety copy now, when the data changed since the last one.
export const takeSafetyCopy = (client: Commands) => client.command("mirrorNow", {});

// The worker's answer to `verifyBackup` of a picked file (no digest or counts to compare
// with, so only the inspection and the read of the newest document decide).
export interface BackupCheck {
  ok: boolean;
  reason?: string;
  code?: string;
}

// Runs even while no database is open.
// The file is named by its path (picked in the file dialog): the host reads it for the worker.
export const verifyBackup = async (client: Commands, path: string) =>
  (await client.command("verifyBackup", { path })) as BackupCheck;


// The shop's settings as the shell reads them (the feature switches of the menu); read
// into the cache before the pages render.
export const useShopSettings = () => useDataQuery<ShopSettings>("appSettings", {});

// Clearing the shop's records or this PC (the clear-data page).
export interface ClearState {
  inShop: boolean;
  pending: number;
  records: { products: number; clients: number; suppliers: number; documents: number; payments: number; expenses: number };
}
export interface ClearRequest {
  confirm: string;
  onlyCopy: boolean;
}
export const useClearState = () => useDataQuery<ClearState>("clearState", {});
// The migration the data in use stands at: the newest this build knows, once opened.
export const useOpenMigration = () => useDataQuery<{ migration: number }>("openState", {});
export const clearShopData = (client: Commands, request: ClearRequest) =>
  client.command("clearShopData", request) as Promise<{ cleared: boolean; pushed: boolean }>;
export const clearThisPc = (client: Commands, request: ClearRequest) =>
  client.command("clearThisPc", request) as Promise<{ cleared: boolean }>;

// Restoring from a backup (the restore page): the backup attached beside the data in use,
// compared, picked from and brought back, whole or in part.
export interface SummaryKind {
  kind: string;
  label: string;
  inBackup: number;
  now: number;
  from: string | null;
  to: string | null;
}
export interface BackupSummary {
  shopName: string;
  migration: number;
  madeAt: number | null;
  kinds: SummaryKind[];
}
// A backup named by the path of a picked or listed file (read by the host), or its bytes.
export type BackupSource = { path: string } | { bytes: Uint8Array };
export interface KindCount {
  kind: string;
  label: string;
  count: number;
}
export interface GroupCounts {
  onlyBackup: number;
  different: number;
  same: number;
  onlyNow: number;
}
export interface BackupRecordRow {
  id: string;
  label: string;
  sub: string;
  date: string | null;
  cursor: unknown;
}
export interface RecordView {
  fields: { label: string; value: string }[];
  children: { table: string; count: number }[];
}
export interface Picks {
  add: { kind: string; ids: "all" | string[] }[];
  replace: { kind: string; ids: string[] }[];
}
export interface Conflict {
  key: string;
  kind: string;
  id: string;
  label: string;
  theirs: string;
  ours: string;
  reason: string;
  choices: string[];
}
export interface RestorePreview {
  brings: KindCount[];
  alsoBrings: KindCount[];
  conflicts: Conflict[];
  skippedForMissingParent: KindCount[];
  skippedByConflict: KindCount[];
  blockedVoid: { kind: string; id: string }[];
  changes: number;
}
export interface PickedOutcome {
  added: KindCount[];
  replaced: KindCount[];
  skipped: KindCount[];
  queued: number;
  revived: number;
}

export const attachBackup = (client: Commands, source: BackupSource) =>
  client.command("attachBackup", source) as Promise<BackupSummary>;
export const detachBackup = (client: Commands) => client.command("detachBackup", {});
export const importBackupFrom = (client: Commands, source: BackupSource) =>
  client.command("importDb", source) as Promise<{ pictures?: { saved: number; failed: number } }>;
export const forceSafetyCopy = (client: Commands) => client.command("mirrorNow", { force: true });
export const backupPictureBatch = (client: Commands, names: string[]) =>
  client.command("backupPictureBatch", { names }) as Promise<{ name: string; bytes: Uint8Array }[]>;
export const restorePicked = (client: Commands, picks: Picks, choices: Record<string, string>) =>
  client.command("restorePicked", { picks, choices }) as Promise<PickedOutcome>;
export const backupShopQuery = (client: DataClient) =>
  client.query<{ backup: string | null; now: string | null }>("backupShop", {});
export const backupPictureNamesQuery = (client: DataClient, kinds: "all" | "used") =>
  client.query<string[]>("backupPictureNames", { kinds });
export const restorePreviewQuery = (client: DataClient, picks: Picks, choices: Record<string, string>) =>
  client.query<RestorePreview>("restorePreview", { picks, choices });
export const backupRecordPairQuery = (client: DataClient, kind: string, id: string) =>
  client.query<{ backup: RecordView; now: RecordView | null }>("backupRecordPair", { kind, id });
// The compare screen's reads re-run after each new attach (`generation`).
export const useBackupCompare = (kind: string, generation: number) =>
  useDataQuery<GroupCounts>("backupCompare", { kind, generation });
export const useBackupRecords = (args: { kind: string; group: string; search: string; generation: number }) =>
  usePagedQuery<BackupRecordRow>("backupRecords", args);

// The option sources the shell offers every picker: parties of a kind (with the phone
// beside the name) and products (with the barcode), 50 a page. The search goes as typed.
export interface PartyOption {
  id: string;
  name: string;
  phone: string | null;
  cursor: unknown;
}
export type { ProductOption } from "../data/operations.generated";
import type { ProductOption } from "../data/operations.generated";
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
    optionsPage(client.query<{ rows: PartyOption[]; more: boolean }>("partyOptions", { kind, search, after, limit: OPTIONS_PAGE })),
});

export const productOptionsSource = (client: DataClient): RemoteSource<ProductOption> => ({
  key: (o) => o.id,
  label: (o) => o.name,
  detail: (o) => o.barcode,
  load: (search, after) =>
    optionsPage(client.query("productOptions", { search, after, limit: OPTIONS_PAGE })),
});
