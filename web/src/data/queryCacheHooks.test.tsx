// @vitest-environment jsdom
import { act, StrictMode, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { createDataClient, type DataClient } from "./dataClient";
import { fakeWorker, type FakeLink } from "./dataClientFake";
import type { ToWorker } from "./dataClientMessages";
import {
  DataProvider,
  prefetchQuery,
  useDataClient,
  useDataQuery,
  usePagedQuery,
} from "./queryCacheHooks";

(
  globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }
).IS_REACT_ACT_ENVIRONMENT = true;

interface Row {
  id: number;
  cursor: string;
}
const ROWS: Row[] = Array.from({ length: 120 }, (_, i) => ({
  id: i,
  cursor: `c${i}`,
}));

// A worker holding one list of 120 rows, read in pages as list queries are.
function listWorker() {
  return fakeWorker((message: ToWorker, link: FakeLink) => {
    if (message.kind !== "query") return;
    const { after, limit } = message.args as {
      after: string | null;
      limit: number;
    };
    const from =
      after === null ? 0 : ROWS.findIndex((r) => r.cursor === after) + 1;
    const rows = ROWS.slice(from, from + limit);
    const value = { rows, more: from + limit < ROWS.length };
    link.deliver({ kind: "reply", id: message.id, ok: true, value });
  });
}

let root: Root | null = null;
let host: HTMLElement;

async function render(node: ReactNode) {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(node));
}

// The element a person would find by its role and accessible name.
const IMPLICIT_ROLES: Record<string, string> = {
  list: "ul",
  button: "button",
  status: "output",
};
function byRole(role: string, name: string): HTMLElement | null {
  const tag = IMPLICIT_ROLES[role];
  return host.querySelector(
    `[role="${role}"][aria-label="${name}"], ${tag}[aria-label="${name}"]`,
  );
}

const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

function queries(link: FakeLink) {
  return link.sent.filter((m) => m.kind === "query");
}

describe("query hooks", () => {
  it("two pages asking for the same query share one call and one result", async () => {
    const worker = fakeWorker((m, link) => {
      if (m.kind === "query")
        link.deliver({ kind: "reply", id: m.id, ok: true, value: 7 });
    });
    const client = createDataClient(worker.connect);
    function Count({ label }: { label: string }) {
      const { data } = useDataQuery<number>("docList", { tab: "all" });
      return <output aria-label={label}>{data ?? "…"}</output>;
    }
    await render(
      <DataProvider client={client}>
        <Count label="invoices" />
        <Count label="sidebar" />
      </DataProvider>,
    );
    await settle();
    expect(byRole("status", "invoices")?.textContent).toBe("7");
    expect(byRole("status", "sidebar")?.textContent).toBe("7");
    expect(queries(worker.current)).toEqual([
      { kind: "query", id: 1, name: "docList", args: { tab: "all" } },
    ]);
  });

  it("pages a list of 120 rows as 50, 50 and 20 and asks for no fourth page", async () => {
    const worker = listWorker();
    const client = createDataClient(worker.connect);
    let more: () => Promise<unknown> = async () => {};
    function List() {
      const list = usePagedQuery<Row>("partyList", { kind: "client" });
      more = list.fetchNextPage;
      const rows = list.data?.pages.flatMap((p) => p.rows) ?? [];
      return (
        <section>
          <ul aria-label="clients">
            {rows.map((r) => (
              <li key={r.id}>{r.id}</li>
            ))}
          </ul>
          {list.hasNextPage && (
            <button
              aria-label="Show more"
              onClick={() => void list.fetchNextPage()}
            >
              Show more
            </button>
          )}
        </section>
      );
    }
    await render(
      <DataProvider client={client}>
        <List />
      </DataProvider>,
    );
    await settle();
    for (let i = 0; i < 5 && byRole("button", "Show more"); i++) {
      await act(async () => byRole("button", "Show more")!.click());
      await settle();
    }
    expect(byRole("list", "clients")?.querySelectorAll("li")).toHaveLength(120);
    expect(byRole("button", "Show more")).toBeNull();
    await act(async () => void (await more()));
    expect(
      queries(worker.current).map((m) => m.kind === "query" && m.args),
    ).toEqual([
      { kind: "client", after: null, limit: 50 },
      { kind: "client", after: "c49", limit: 50 },
      { kind: "client", after: "c99", limit: 50 },
    ]);
  });

  it("starts the worker once per client, however often the provider mounts", async () => {
    const worker = fakeWorker();
    const client = createDataClient(worker.connect);
    await render(
      <StrictMode>
        <DataProvider client={client}>
          <DataProvider client={client}>{null}</DataProvider>
        </DataProvider>
      </StrictMode>,
    );
    expect(worker.current.sent.filter((m) => m.kind === "start")).toHaveLength(
      1,
    );
  });

  it("prefetches only while a provider is mounted and the data is open", async () => {
    const worker = fakeWorker();
    const client: DataClient = createDataClient(worker.connect);
    await prefetchQuery("appSettings", {});
    await render(<DataProvider client={client}>{null}</DataProvider>);
    void prefetchQuery("appSettings", {});
    expect(queries(worker.current)).toEqual([]);

    await act(async () =>
      worker.current.deliver({
        kind: "state",
        state: { phase: "open", recoveredFrom: null },
      }),
    );
    void prefetchQuery("appSettings", {});
    expect(queries(worker.current)).toHaveLength(1);

    act(() => root!.unmount());
    root = null;
    void prefetchQuery("appOrganization", {});
    expect(queries(worker.current)).toHaveLength(1);
  });

  it("refuses useDataClient outside the provider", async () => {
    function Orphan() {
      useDataClient();
      return null;
    }
    const original = console.error;
    console.error = () => {};
    try {
      await expect(render(<Orphan />)).rejects.toThrow(
        "useDataClient must be used inside DataProvider",
      );
    } finally {
      console.error = original;
    }
  });
});
