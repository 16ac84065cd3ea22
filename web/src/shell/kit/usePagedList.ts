// Joins a paged cursor query to the table: the loaded rows in order, the next page asked
// for when the table nears the end (once per page, never after the last), and whether a
// page is loading.
import type { QueryName } from "../../data/operations";
import type { PagedArgs } from "../../data/queryCache";
import { usePagedQuery } from "../../data/queryCacheHooks";

export function usePagedList<Row extends { cursor?: unknown }>(name: QueryName, args: PagedArgs) {
  const query = usePagedQuery<Row>(name, args);
  const rows: Row[] = query.data?.pages.flatMap((page) => page.rows) ?? [];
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
