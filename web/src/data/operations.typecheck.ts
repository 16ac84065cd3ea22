// Read by the type check only (tsc, run by `npm run build:web`), never run. Each line
// marked @ts-expect-error must fail to type-check, and tsc fails when one does not: a
// name check that stopped working breaks the build instead of passing unseen. The lines
// without the mark show that the real names still pass.
import type { DataClient } from "./dataClient";
import { pagedQueryDescription, queryDescription } from "./queryCache";
import { prefetchPagedQuery, prefetchQuery, useCommand, useDataQuery, usePagedQuery } from "./queryCacheHooks";

export function hooksTakeOnlyTheirKind() {
  useDataQuery("staffList", {});
  usePagedQuery("partyOptions", {});
  useCommand("staffCreate");

  // @ts-expect-error a misspelt query
  useDataQuery("staffLst", {});
  // @ts-expect-error a command asked as a query
  useDataQuery("staffCreate", {});
  // @ts-expect-error a command asked as a paged query
  usePagedQuery("productSave", {});
  // @ts-expect-error a query sent as a command
  useCommand("staffList");
  // @ts-expect-error a misspelt command
  useCommand("staffCreat");
}

export async function prefetchTakesOnlyQueries() {
  await prefetchQuery("appSettings", {});
  await prefetchPagedQuery("productList", {});

  // @ts-expect-error a command prefetched
  await prefetchQuery("mirrorNow", {});
  // @ts-expect-error a command prefetched as pages
  await prefetchPagedQuery("imageRemove", {});
}

export async function theClientTakesOnlyTheRightKind(client: DataClient) {
  await client.query("staffSession", {});
  await client.command("mirrorNow", {});
  queryDescription(client, "appSettings", {});
  pagedQueryDescription(client, "productOptions", {});

  // @ts-expect-error a command asked as a query
  await client.query("mirrorNow", {});
  // @ts-expect-error a query sent as a command
  await client.command("staffSession", {});
  // @ts-expect-error a name the worker does not declare
  await client.query("noSuchOperation", {});
  // @ts-expect-error a command described for the cache
  queryDescription(client, "staffCreate", {});
  // @ts-expect-error a command described for the cache as pages
  pagedQueryDescription(client, "staffCreate", {});
}

export async function argumentsAndAnswersAreTheDeclaredShapes(client: DataClient) {
  const done = await client.command("posCheckout", {
    draft: {},
    total: 100,
    partyId: "p1",
    issueDate: "2026-01-01",
  });
  const number: string = done.number;
  const grid = usePagedQuery("posProducts", { search: "", categoryId: null });
  const name: string | undefined = grid.data?.pages[0]?.rows[0]?.name;
  const setup = useDataQuery("posSetup", {});
  const walkIn: string | null | undefined = setup.data?.walkInId;

  // @ts-expect-error a misspelt argument field
  await client.command("posCheckout", { draft: {}, total: 100, partyID: "p1", issueDate: "2026-01-01" });
  // @ts-expect-error a required argument missing
  await client.query("posNumber", {});
  // @ts-expect-error an argument of the wrong type
  useDataQuery("posCartStock", { productIds: "p1" });
  // @ts-expect-error an answer field the operation does not give
  const wrong: string = done.invoiceNumber;
  // @ts-expect-error a row field of the wrong type
  const price: string | undefined = grid.data?.pages[0]?.rows[0]?.saleRate;
  return [number, name, walkIn, wrong, price];
}
