// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { fakeHost, hostFailure } from "../../testing/pageKit";
import { CLOSE_FAILURE_SHOWN_MS, closeBackup } from "./BackupServices";

describe("the close task Backup", () => {
  it("always ends without error, and waits so that a failed backup is seen first", async () => {
    const cases: [string, unknown, number[]][] = [
      ["saved", { status: "saved" }, []],
      ["nothing changed", { status: "skipped" }, []],
      ["failed", { status: "failed", error: "backup.disk_low" }, [CLOSE_FAILURE_SHOWN_MS]],
      ["host refused", hostFailure("worker.unavailable"), []],
    ];
    for (const [id, answer, expected] of cases) {
      const host = fakeHost({ backup_close_task: answer });
      const waited: number[] = [];
      await expect(closeBackup(async (ms) => void waited.push(ms))).resolves.toBeUndefined();
      expect(waited, id).toEqual(expected);
      expect(host.calls.map((c) => c.command), id).toEqual(["backup_close_task"]);
    }
  });
});
