import { QueryObserver } from "@tanstack/react-query";
import { describe, expect, it } from "vitest";
import { createDataClient } from "./dataClient";
import { fakeWorker, type FakeLink } from "./dataClientFake";
import type { ToWorker } from "./dataClientMessages";
import type { QueryName } from "./operations";
import {
  connectQueryCache,
  createQueryCache,
  queryDescription,
  queryKey, describeQuery } from "./queryCache";

const DOCUMENT_TOPICS = [
  "documents",
  "numbering",
  "payments",
  "stock",
  "commission",
  "recurring",
  "parties",
  "serials",
  "builds",
  "warranty",
  "repairs",
  "cctv",
];
const ALL_TOPICS = [
  "organization",
  "numbering",
  "terms",
  "customFields",
  "parties",
  "products",
  "taxes",
  "paymentMethods",
  "documents",
  "payments",
  "stock",
  "expenses",
  "staff",
  "commission",
  "recurring",
  "serials",
  "builds",
  "warranty",
  "partners",
  "payroll",
  "repairs",
  "cctv",
  "sync",
  "backup",
];

// A worker that answers every query with its name and how often it was asked.
function setUp() {
  const asked = new Map<string, number>();
  const worker = fakeWorker((message: ToWorker, link: FakeLink) => {
    if (message.kind === "query") {
      const n = (asked.get(message.name) ?? 0) + 1;
      asked.set(message.name, n);
      link.deliver({
        kind: "reply",
        id: message.id,
        ok: true,
        value: `${message.name} #${n}`,
      });
    }
    if (message.kind === "command") {
      // As the worker loop does: the command's topics first, then its reply.
      link.deliver({ kind: "changed", topics: DOCUMENT_TOPICS });
      link.deliver({
        kind: "reply",
        id: message.id,
        ok: true,
        value: "issued",
      });
    }
  });
  const client = createDataClient(worker.connect);
  worker.current.deliver({
    kind: "manifest",
    topics: {
      partyOptions: ["parties", "documents", "payments"],
      appSettings: ["organization"],
    },
  });
  const cache = createQueryCache();
  connectQueryCache(client, cache);
  const watch = (name: QueryName) => {
    const observer = new QueryObserver(
      cache,
      describeQuery(client, name, {}),
    );
    const stop = observer.subscribe(() => {});
    return { observer, stop };
  };
  const settle = () => new Promise((r) => setTimeout(r, 0));
  const count = (name: string) => asked.get(name) ?? 0;
  const invalidated = (name: QueryName) =>
    cache.getQueryState(queryKey(name, {}))?.isInvalidated;
  return { worker, client, cache, watch, settle, count, invalidated };
}

describe("query cache invalidation", () => {
  it("reads an entry again only after a change naming one of its topics", async () => {
    const t = setUp();
    t.watch("partyOptions");
    t.watch("appSettings");
    t.watch("openState"); // not in the manifest
    await t.settle();
    expect([
      t.count("partyOptions"),
      t.count("appSettings"),
      t.count("openState"),
    ]).toEqual([1, 1, 1]);

    t.worker.current.deliver({
      kind: "changed",
      topics: ["stock", "expenses"],
    });
    await t.settle();
    expect([t.count("partyOptions"), t.count("appSettings")]).toEqual([1, 1]);

    t.worker.current.deliver({ kind: "changed", topics: DOCUMENT_TOPICS });
    await t.settle();
    expect([t.count("partyOptions"), t.count("appSettings")]).toEqual([2, 1]);
    expect(t.invalidated("appSettings")).toBe(false);

    // A name the manifest lacks has an empty tag: not even every topic marks it.
    t.worker.current.deliver({ kind: "changed", topics: ALL_TOPICS });
    await t.settle();
    expect([
      t.count("partyOptions"),
      t.count("appSettings"),
      t.count("openState"),
    ]).toEqual([3, 2, 1]);
    expect(t.invalidated("openState")).toBe(false);
  });

  it("marks an entry no page shows stale and reads it when a page next asks", async () => {
    const t = setUp();
    await t.cache.fetchQuery(queryDescription(t.client, "partyOptions", {}));
    t.worker.current.deliver({ kind: "changed", topics: ["parties"] });
    await t.settle();
    expect(t.invalidated("partyOptions")).toBe(true);
    expect(t.count("partyOptions")).toBe(1);

    const { observer } = t.watch("partyOptions");
    await t.settle();
    expect(t.count("partyOptions")).toBe(2);
    expect(observer.getCurrentResult().data).toBe("partyOptions #2");
  });

  it("has a command's changes in the cache before its caller sees the reply", async () => {
    const t = setUp();
    await t.cache.fetchQuery(queryDescription(t.client, "partyOptions", {}));
    await t.cache.fetchQuery(queryDescription(t.client, "appSettings", {}));
    await expect(t.client.command("dropDraft", { id: "d1" })).resolves.toBe(
      "issued",
    );
    expect(t.invalidated("partyOptions")).toBe(true);
    expect(t.invalidated("appSettings")).toBe(false);
  });

  it("never reads again by time, focus, reconnection or after a failure", async () => {
    const t = setUp();
    const failing = fakeWorker((m, link) => {
      if (m.kind === "query")
        link.deliver({
          kind: "reply",
          id: m.id,
          ok: false,
          error: { code: "x.y", message: "no" },
        });
    });
    const failingClient = createDataClient(failing.connect);
    await expect(
      t.cache.fetchQuery(
        queryDescription(failingClient, "partyOptions", { tab: "x" }),
      ),
    ).rejects.toMatchObject({ code: "x.y" });
    expect(failing.current.sent).toHaveLength(1);

    t.watch("partyOptions");
    await t.settle();
    const { focusManager, onlineManager } =
      await import("@tanstack/react-query");
    focusManager.setFocused(false);
    focusManager.setFocused(true);
    onlineManager.setOnline(false);
    onlineManager.setOnline(true);
    await t.settle();
    expect(t.count("partyOptions")).toBe(1);
    expect(
      t.cache
        .getQueryCache()
        .find({ queryKey: queryKey("partyOptions", {}) })
        ?.isStale(),
    ).toBe(false);
  });
});
