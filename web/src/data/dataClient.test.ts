import { describe, expect, it, vi } from "vitest";
import { createDataClient, STORAGE_FAILED_TEXT } from "./dataClient";
import { fakeWorker } from "./dataClientFake";
import type { PhaseRecord } from "./dataClientMessages";
import { DomainError } from "./domainError";

function setUp() {
  const worker = fakeWorker();
  const client = createDataClient(worker.connect);
  return { worker, client };
}

describe("dataClient calls", () => {
  it("numbers queries and commands from 1 with one counter and settles replies by id", async () => {
    const { worker, client } = setUp();
    const a = client.query("imageList", { tab: "invoice" });
    const b = client.command("dropDraft", { id: "d1" });
    const c = client.query("appSettings", {});
    expect(worker.current.sent).toEqual([
      { kind: "query", id: 1, name: "imageList", args: { tab: "invoice" } },
      { kind: "command", id: 2, name: "dropDraft", args: { id: "d1" } },
      { kind: "query", id: 3, name: "appSettings", args: {} },
    ]);
    // Out of order, with one reply for an id nobody waits for.
    worker.current.deliver({
      kind: "reply",
      id: 3,
      ok: true,
      value: "settings",
    });
    worker.current.deliver({ kind: "reply", id: 99, ok: true, value: "stray" });
    worker.current.deliver({
      kind: "reply",
      id: 2,
      ok: false,
      error: {
        code: "document.not_draft",
        message: "Invoice INV-1 is issued",
        details: "INV-1",
      },
    });
    worker.current.deliver({ kind: "reply", id: 1, ok: true, value: ["row"] });
    await expect(c).resolves.toBe("settings");
    await expect(a).resolves.toEqual(["row"]);
    const error = await b.catch((e: unknown) => e);
    expect(error).toBeInstanceOf(DomainError);
    expect(error).toMatchObject({
      code: "document.not_draft",
      message: "Invoice INV-1 is issued",
      details: "INV-1",
    });
  });

  it("rejects a call whose arguments cannot cross to the worker, and sends nothing", async () => {
    const { worker, client } = setUp();
    await expect(
      client.command("productSave", { input: { name: (() => "Tea") as unknown as string } }),
    ).rejects.toThrow(/Unrecognized object/);
    expect(worker.current.sent).toEqual([]);
    // Its id is spent and forgotten: a reply for it settles nothing, the next call gets 2.
    worker.current.deliver({ kind: "reply", id: 1, ok: true, value: "late" });
    void client.query("imageList", { tab: "invoice" });
    expect(worker.current.sent).toEqual([
      { kind: "query", id: 2, name: "imageList", args: { tab: "invoice" } },
    ]);
  });

  it("keeps the manifest, the phase and the listeners of changes and notices", () => {
    const { worker, client } = setUp();
    const phases: PhaseRecord[] = [];
    const changes: string[][] = [];
    const notices: unknown[] = [];
    client.onState((p) => phases.push(p));
    client.onChanged((t) => changes.push(t));
    const stopNotices = client.onNotice((n) => notices.push(n));
    expect(client.state).toEqual({ phase: "opening" });
    expect(client.topicsOf("imageList")).toEqual([]);

    worker.current.deliver({
      kind: "manifest",
      topics: { imageList: ["documents", "organization"] },
    });
    worker.current.deliver({
      kind: "state",
      state: { phase: "open", recoveredFrom: null },
    });
    worker.current.deliver({ kind: "changed", topics: ["documents"] });
    worker.current.deliver({
      kind: "notice",
      notice: "mirror-failed",
      text: "disk full",
    });
    stopNotices();
    worker.current.deliver({ kind: "notice", notice: "mirror-failed" });

    expect(client.topicsOf("imageList")).toEqual(["documents", "organization"]);
    expect(client.topicsOf("toString")).toEqual([]);
    expect(client.state).toEqual({ phase: "open", recoveredFrom: null });
    expect(phases).toEqual([{ phase: "open", recoveredFrom: null }]);
    expect(changes).toEqual([["documents"]]);
    expect(notices).toEqual([
      { kind: "notice", notice: "mirror-failed", text: "disk full" },
    ]);
  });

  it("posts start, choose and events as the protocol's messages", () => {
    const { worker, client } = setUp();
    client.start();
    client.choose("recoverAnyway");
    client.emit("liveState", true);
    expect(worker.current.sent).toEqual([
      { kind: "start" },
      { kind: "choose", choice: "recoverAnyway" },
      { kind: "event", name: "liveState", payload: true },
    ]);
  });
});

describe("dataClient when the worker dies", () => {
  it("fails every pending call, refuses new ones at once, and start reconnects", async () => {
    const { worker, client } = setUp();
    const phases: PhaseRecord[] = [];
    client.onState((p) => phases.push(p));
    client.start();
    worker.current.deliver({
      kind: "state",
      state: { phase: "open", recoveredFrom: null },
    });
    const pendingQuery = client.query("imageList", { tab: "invoice" });
    const pendingCommand = client.command("dropDraft", { id: "d1" });

    worker.current.die();

    for (const call of [pendingQuery, pendingCommand]) {
      await expect(call).rejects.toMatchObject({
        code: "data.worker_failed",
        message: "The data Worker stopped",
      });
    }
    expect(client.state).toEqual({
      phase: "storageError",
      text: STORAGE_FAILED_TEXT,
    });
    await expect(client.query("imageList", { tab: "invoice" })).rejects.toMatchObject({
      code: "data.worker_failed",
    });
    expect(worker.current.sent).toHaveLength(3);
    // A late reply on the dead connection settles nothing and changes nothing.
    worker.current.deliver({
      kind: "state",
      state: { phase: "open", recoveredFrom: null },
    });
    expect(client.state.phase).toBe("storageError");

    const old = worker.current;
    client.start();
    expect(old.closed).toBe(true);
    expect(worker.links).toHaveLength(2);
    expect(client.state).toEqual({ phase: "opening" });
    expect(phases.map((p) => p.phase)).toEqual([
      "open",
      "storageError",
      "opening",
    ]);
    expect(worker.current.sent).toEqual([{ kind: "start" }]);

    // Ids go on from where they were (a refused call takes none): never reset.
    const after = client.query("imageList", { tab: "invoice" });
    expect(worker.current.sent[1]).toMatchObject({ kind: "query", id: 3 });
    worker.current.deliver({ kind: "reply", id: 3, ok: true, value: [] });
    await expect(after).resolves.toEqual([]);
  });

  it("a start while the worker lives makes no new connection", () => {
    const { worker, client } = setUp();
    client.start();
    client.start();
    expect(worker.links).toHaveLength(1);
    expect(worker.current.sent).toEqual([{ kind: "start" }, { kind: "start" }]);
  });

  it("a connection that cannot be made at all is a dead worker", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let attempts = 0;
    const worker = fakeWorker();
    const client = createDataClient((handlers) => {
      attempts += 1;
      if (attempts === 1) throw new Error("no session");
      return worker.connect(handlers);
    });
    expect(client.state).toEqual({
      phase: "storageError",
      text: STORAGE_FAILED_TEXT,
    });
    await expect(client.query("imageList", { tab: "invoice" })).rejects.toMatchObject({
      code: "data.worker_failed",
    });
    client.start();
    expect(client.state).toEqual({ phase: "opening" });
    expect(worker.current.sent).toEqual([{ kind: "start" }]);
    expect(error).toHaveBeenCalledWith("data Worker:", "no session");
    error.mockRestore();
  });
});
