// @vitest-environment jsdom
import { act, StrictMode } from "react";
import { describe, expect, it } from "vitest";
import { allByRole, click, fakeShop, getByRole, queryByRole, render, settle, type FakeShop } from "../../testing/pageKit";
import { DataProvider, prefetchQuery, useDataClient, useDataQuery, usePagedQuery } from "./queryCacheHooks";

interface Row {
  id: number;
  cursor: string;
}
const ROWS: Row[] = Array.from({ length: 120 }, (_, i) => ({
  id: i,
  cursor: `c${i}`,
}));

// A shop holding one list of 120 rows, read in pages as list queries are.
function listShop() {
  return fakeShop({
    partyOptions: ({ after, limit }: { after: string | null; limit: number }) => {
      const from = after === null ? 0 : ROWS.findIndex((r) => r.cursor === after) + 1;
      return { rows: ROWS.slice(from, from + limit), more: from + limit < ROWS.length };
    },
  });
}

const sentQueries = (shop: FakeShop) => shop.link.sent.filter((m) => m.kind === "query");

describe("query hooks", () => {
  it("two pages asking for the same query share one call and one result", async () => {
    const shop = fakeShop({ imageList: Array.from({ length: 7 }, (_, i) => ({ uri: `p${i}.png`, documents: [] })) });
    function Count({ label }: { label: string }) {
      const { data } = useDataQuery("imageList", { tab: "invoice" });
      return <output aria-label={label}>{data?.length ?? "…"}</output>;
    }
    await render(
      <>
        <Count label="invoices" />
        <Count label="sidebar" />
      </>,
      { shop },
    );
    await settle(0);
    expect(getByRole("status", "invoices").textContent).toBe("7");
    expect(getByRole("status", "sidebar").textContent).toBe("7");
    expect(sentQueries(shop)).toEqual([{ kind: "query", id: 1, name: "imageList", args: { tab: "invoice" } }]);
  });

  it("pages a list of 120 rows as 50, 50 and 20 and asks for no fourth page", async () => {
    const shop = listShop();
    let more: () => Promise<unknown> = async () => {};
    function List() {
      const list = usePagedQuery<Row>("partyOptions", { kind: "client" });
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
            <button aria-label="Show more" onClick={() => void list.fetchNextPage()}>
              Show more
            </button>
          )}
        </section>
      );
    }
    await render(<List />, { shop });
    await settle(0);
    for (let i = 0; i < 5 && queryByRole("button", "Show more"); i++) {
      await click(getByRole("button", "Show more"));
      await settle(0);
    }
    expect(allByRole("listitem", undefined, getByRole("list", "clients"))).toHaveLength(120);
    expect(queryByRole("button", "Show more")).toBeNull();
    await act(async () => void (await more()));
    expect(shop.queries.map((q) => q.args)).toEqual([
      { kind: "client", after: null, limit: 50 },
      { kind: "client", after: "c49", limit: 50 },
      { kind: "client", after: "c99", limit: 50 },
    ]);
  });

  it("starts the worker once per client, however often the provider mounts", async () => {
    const shop = fakeShop();
    await render(
      <StrictMode>
        <DataProvider client={shop.client}>
          <DataProvider client={shop.client}>{null}</DataProvider>
        </DataProvider>
      </StrictMode>,
    );
    expect(shop.link.sent.filter((m) => m.kind === "start")).toHaveLength(1);
  });

  it("prefetches only while a provider is mounted and the data is open", async () => {
    const shop = fakeShop({ appSettings: {}, appOrganization: {} }, { opensOnStart: false });
    const client = shop.client;
    await prefetchQuery("appSettings", {});
    const page = await render(<DataProvider client={client}>{null}</DataProvider>);
    void prefetchQuery("appSettings", {});
    expect(sentQueries(shop)).toEqual([]);

    await act(async () => shop.phase({ phase: "open", recoveredFrom: null }));
    void prefetchQuery("appSettings", {});
    expect(sentQueries(shop)).toHaveLength(1);

    page.unmount();
    void prefetchQuery("appOrganization", {});
    expect(sentQueries(shop)).toHaveLength(1);
  });

  it("refuses useDataClient outside the provider", async () => {
    function Orphan() {
      useDataClient();
      return null;
    }
    const original = console.error;
    console.error = () => {};
    try {
      await expect(render(<Orphan />)).rejects.toThrow("useDataClient must be used inside DataProvider");
    } finally {
      console.error = original;
    }
  });
});
