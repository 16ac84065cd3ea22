// Joins a paged cursor query to the table: the loaded rows in order, the next page asked
// for when the table nears the end (once per page, never after the last), and whether a
// page is loading.
import type { DeclaredQuery, PagedArgsOf, QueryName, RowOf, UndeclaredQuery } from "../../data/operations";
import type { Page, PagedArgs } from "../../data/queryCache";
import { usePagedQuery } from "../../data/queryCacheHooks";
import type { InfiniteData, UseInfiniteQueryResult } from "@tanstack/react-query";

export function usePagedList<N extends DeclaredQuery>(name: N, args: PagedArgsOf<N>): PagedList<RowOf<N>>;
export function usePagedList<Row extends { cursor?: unknown }>(
  name: UndeclaredQuery,
  args: PagedArgs,
): PagedList<Row>;
export function usePagedList(name: QueryName, args: Record<string, unknown>): PagedList<unknown> {
  const query = usePagedQuery<{ cursor?: unknown }>(name as UndeclaredQuery, args);
  const rows = query.data?.pages.flatMap((page) => page.rows) ?? [];
  return {
    query,
    rows,
    loading: query.isPending,
    loadingMore: query.isFetchingNextPage,
    onEndReached: () => {
      if (query.hasNextPage && !query.isFetchingNextPage) void query.fetchNextPage();
    },
  };
}

export interface PagedList<Row> {
  query: UseInfiniteQueryResult<InfiniteData<Page<unknown>>>;
  rows: Row[];
  loading: boolean;
  loadingMore: boolean;
  onEndReached: () => void;
}
