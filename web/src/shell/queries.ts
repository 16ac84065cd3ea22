// The system area's operations as the shell calls them, with what each takes and answers:
// the shop's settings and organization, read before the pages render; the safety copy,
// taken as the window closes; the check of a backup file and its restore, from the data
// gate. The system area has no pages of its own: the shell is its page side. The names
// come from the generated operation list; nothing else in the shell names one.
import type { DataClient } from "../data/dataClient";
import type { CommandName } from "../data/operations";
import { queryDescription } from "../data/queryCache";
import { useDataQuery } from "../data/queryCacheHooks";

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

// Replaces the data in use by a whole backup file picked in the file dialog (the worker
// takes its own safety copy first).
export const importBackup = (client: Commands, path: string) => client.command("importDb", { path });

// The shop's settings as the shell reads them (the feature switches of the menu); read
// into the cache before the pages render.
export const useShopSettings = () => useDataQuery<ShopSettings>("appSettings", {});
