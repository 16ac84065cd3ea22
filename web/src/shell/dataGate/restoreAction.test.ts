import { afterEach, describe, expect, it } from "vitest";
import { DomainError } from "../../data/domainError";
import { messageText } from "../../strings/messages";
import { clearNotice, currentNotices } from "../notices";
import {
  backupFileName,
  inspectBackupFile,
  makeRestoreAction,
  type PendingRestore,
  type RestoreSteps,
} from "./restoreAction";
import type { BackupCheck } from "../queries";

afterEach(() => {
  for (const n of currentNotices()) clearNotice(n.id);
});

const PICKED = "C:\\Backups\\shop 2026-03-05.vbk";

function steps(over: Partial<RestoreSteps>) {
  const log: string[] = [];
  const kept: PendingRestore[] = [];
  const s: RestoreSteps = {
    chooseFile: async () => PICKED,
    chosenSize: async () => 4096,
    inspect: async (path) => void log.push(`inspect ${path}`),
    keep: (r) => void kept.push(r),
    startEmpty: () => void log.push("startEmpty"),
    ...over,
  };
  return { s, log, kept };
}

const notice = () => currentNotices().map((n) => [n.id, n.tone, n.text]);

describe("restore from a backup file at the gate", () => {
  it("inspects the whole file, keeps it and only then starts empty", async () => {
    const { s, log, kept } = steps({});
    await makeRestoreAction(s)();
    expect(log).toEqual([`inspect ${PICKED}`, "startEmpty"]);
    expect(kept).toEqual([{ path: PICKED, name: "shop 2026-03-05.vbk" }]);
    expect(notice()).toEqual([]);
  });

  it.each<[string, Partial<RestoreSteps>, string | null]>([
    ["no file chosen", { chooseFile: async () => null }, null],
    ["larger than 2 GiB", { chosenSize: async () => 2_147_483_649 }, messageText("file.too_large")],
    ["size unknown", { chosenSize: async () => Promise.reject(new Error("file.missing")) }, messageText("file.read_failed")],
    // A file with a good header that fails the inspection never leaves the shop empty.
    ["damaged inside", { inspect: async () => Promise.reject(new DomainError("backup.corrupt", "The backup file is damaged")) }, messageText("backup.corrupt")],
    ["not inspectable by the worker", { inspect: async () => Promise.reject(new DomainError("registry.unknown", "x")) }, messageText("registry.unknown")],
  ])("refuses a file that is %s and changes nothing", async (_id, over, shown) => {
    const { s, log, kept } = steps(over);
    await makeRestoreAction(s)();
    expect(log.filter((l) => l === "startEmpty")).toEqual([]);
    expect(kept).toEqual([]);
    expect(notice()).toEqual(shown === null ? [] : [["backup-start-restore", "danger", shown]]);
  });

  it("exactly 2 GiB is still read", async () => {
    const { s, log } = steps({ chosenSize: async () => 2_147_483_648 });
    await makeRestoreAction(s)();
    expect(log).toEqual([`inspect ${PICKED}`, "startEmpty"]);
  });

  it.each([
    ["C:\\Backups\\a.vbk", "a.vbk"],
    ["/home/shop/a.vbk", "a.vbk"],
    ["a.vbk", "a.vbk"],
  ])("names %s as %s", (path, name) => expect(backupFileName(path)).toBe(name));
});

describe("the full inspection of a picked backup by the worker", () => {
  // The worker's verifyBackup as the restore sees it: one answer per file.
  function worker(answer: BackupCheck | Error) {
    const asked: [string, unknown][] = [];
    const command = async (name: string, args: unknown) => {
      asked.push([name, args]);
      if (answer instanceof Error) throw answer;
      return answer;
    };
    return { client: { command }, asked };
  }

  it("a sound file is kept and the shop starts empty only after the check", async () => {
    const w = worker({ ok: true });
    const { s, log, kept } = steps({ inspect: (path) => inspectBackupFile(w.client, path) });
    await makeRestoreAction(s)();
    // The file goes to the check by its path, with nothing to compare it with.
    expect(w.asked).toEqual([["verifyBackup", { path: PICKED }]]);
    expect(kept).toEqual([{ path: PICKED, name: "shop 2026-03-05.vbk" }]);
    expect(log).toEqual(["startEmpty"]);
    expect(notice()).toEqual([]);
  });

  it.each<[string, BackupCheck | Error, string]>([
    ["damaged", { ok: false, reason: "inspect", code: "backup.corrupt" }, "backup.corrupt"],
    ["from a newer build", { ok: false, reason: "inspect", code: "backup.newer" }, "backup.newer"],
    ["with foreign tables", { ok: false, reason: "inspect", code: "backup.unexpected_schema" }, "backup.unexpected_schema"],
    ["not a backup inside", { ok: false, reason: "inspect", code: "backup.invalid_file" }, "backup.invalid_file"],
    ["failing for no known reason", { ok: false, reason: "inspect", code: "unexpected" }, "backup.corrupt"],
    ["with an unreadable newest document", { ok: false, reason: "read", code: "document.not_found" }, "backup.corrupt"],
    ["that the host cannot read", new DomainError("file.missing", "gone"), "file.read_failed"],
  ])("a file %s is refused with its reason and the shop keeps its state", async (_id, answer, key) => {
    const w = worker(answer);
    const { s, log, kept } = steps({ inspect: (path) => inspectBackupFile(w.client, path) });
    await makeRestoreAction(s)();
    expect(kept).toEqual([]);
    expect(log).toEqual([]);
    expect(notice()).toEqual([["backup-start-restore", "danger", messageText(key)]]);
  });
});
