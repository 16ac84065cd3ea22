// The page's query cache: every query result the interface has read, keyed by operation
// and arguments and tagged with the operation's topics from the worker's manifest. A
// result is read again only when the worker announces one of its topics: never by age,
// window focus, reconnection or retry.
import { QueryClient, type Query } from "@tanstack/react-query";
import { anyCalls, type DataClient } from "./dataClient";
import type { AnswerOf, ArgsOf, DeclaredQuery, PagedArgsOf, QueryName, RowOf } from "./operations";

// The interface asks list queries for pages of this many rows.
export const PAGE_SIZE = 50;

export interface Page<Row> {
  rows: Row[];
  more: boolean;
}

export interface TopicMeta extends Record<string, unknown> {
  topics: readonly string[];
}

export function createQueryCache(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: Infinity,
        retry: false,
        refetchOnWindowFocus: false,
        refetchOnReconnect: false,
      },
      mutations: { retry: false },
    },
  });
}

export function queryKey(name: QueryName, args: unknown): readonly unknown[] {
  return [name, args];
}

export function pagedQueryKey(name: QueryName, args: unknown): readonly unknown[] {
  return [name, args, "pages"];
}

// What the cache needs to read a query: its key, how to ask it and its topics.
export function queryDescription<N extends DeclaredQuery>(
  client: DataClient,
  name: N,
  args: ArgsOf<N>,
): QueryDescription<AnswerOf<N>>;
export function queryDescription(client: DataClient, name: QueryName, args: unknown): QueryDescription<unknown> {
  return describeQuery(client, name, args);
}

// The same for any query name, its answer unknown: for the cache's own code.
export function describeQuery(client: DataClient, name: QueryName, args: unknown): QueryDescription<unknown> {
  return {
    queryKey: queryKey(name, args),
    queryFn: () => anyCalls(client).query(name, args),
    meta: { topics: client.topicsOf(name) } satisfies TopicMeta,
  };
}

export interface QueryDescription<T> {
  queryKey: readonly unknown[];
  queryFn: () => Promise<T>;
  meta: TopicMeta;
}

type Cursor = unknown;

export interface PagedQueryDescription<Row> {
  queryKey: readonly unknown[];
  queryFn: (context: { pageParam: Cursor }) => Promise<Page<Row>>;
  initialPageParam: Cursor;
  getNextPageParam: (last: Page<Row>) => Cursor | undefined;
  meta: TopicMeta;
}

export function pagedQueryDescription<N extends DeclaredQuery>(
  client: DataClient,
  name: N,
  args: PagedArgsOf<N>,
): PagedQueryDescription<RowOf<N>>;
export function pagedQueryDescription(
  client: DataClient,
  name: QueryName,
  args: Record<string, unknown>,
): unknown {
  return describePagedQuery(client, name, args);
}

export function describePagedQuery(
  client: DataClient,
  name: QueryName,
  args: Record<string, unknown>,
): PagedQueryDescription<{ cursor?: Cursor }> {
  return {
    queryKey: pagedQueryKey(name, args),
    // A paged query about one record answers null once the record is gone: an empty last page.
    queryFn: async ({ pageParam }: { pageParam: Cursor }) =>
      (await anyCalls(client).query<Page<{ cursor?: Cursor }> | null>(name, {
        ...args,
        after: pageParam,
        limit: PAGE_SIZE,
      })) ?? { rows: [], more: false },
    initialPageParam: null as Cursor,
    // The next page starts after the last row shown; without `more`, or without a cursor
    // on that row, there is none.
    getNextPageParam: (last: Page<{ cursor?: Cursor }>): Cursor | undefined =>
      last.more ? (last.rows.at(-1)?.cursor ?? undefined) : undefined,
    meta: { topics: client.topicsOf(name) } satisfies TopicMeta,
  };
}

function tagOf(query: Query): readonly string[] {
  const topics = (query.meta as TopicMeta | undefined)?.topics;
  return Array.isArray(topics) ? topics : [];
}

// Marks stale every cached query whose tag shares a topic with a `changed` message; those
// a page shows are read again at once, the others when a page next asks. A query with an
// empty tag is never marked. Returns the function that disconnects the cache.
export function connectQueryCache(
  client: DataClient,
  cache: QueryClient,
): () => void {
  return client.onChanged((topics) => {
    const announced = new Set(topics);
    void cache.invalidateQueries({
      predicate: (query) => tagOf(query).some((topic) => announced.has(topic)),
    });
  });
}
