// The data provider and the hooks through which pages reach the data: cached queries,
// paged queries, commands and prefetching, each taking only the operation names of its
// kind. Pages never call the worker directly, nor these hooks with names of their own:
// they use the functions of their area's queries.ts.
import {
  QueryClientProvider,
  keepPreviousData,
  type InfiniteData,
  type UseInfiniteQueryResult,
  type UseMutationResult,
  type UseQueryResult,
  useInfiniteQuery,
  useMutation,
  useQuery,
  type QueryClient,
} from "@tanstack/react-query";
import {
  createContext,
  useContext,
  useEffect,
  useState,
  type ReactNode,
} from "react";
import { anyCalls, dataClient, type DataClient } from "./dataClient";
import type { PhaseRecord } from "./dataClientMessages";
import type {
  AnswerOf,
  ArgsOf,
  CommandName,
  DeclaredCommand,
  DeclaredQuery,
  PagedArgsOf,
  QueryName,
  RowOf,
  UndeclaredCommand,
  UndeclaredQuery,
} from "./operations";
import {
  connectQueryCache,
  createQueryCache,
  describePagedQuery,
  describeQuery,
  type Page,
  pagedQueryDescription,
  queryDescription,
  type PagedArgs,
} from "./queryCache";

const DataClientContext = createContext<DataClient | null>(null);

// Prefetching works only while a provider is mounted and the database is open.
let prefetchAccess: { client: DataClient; cache: QueryClient } | null = null;

// `start` goes to each client once, however often a provider mounts or runs its effects.
const started = new WeakSet<DataClient>();

export function DataProvider({
  children,
  client,
}: {
  children: ReactNode;
  client?: DataClient;
}) {
  const [theClient] = useState(() => client ?? dataClient());
  const [cache] = useState(createQueryCache);
  const [phase, setPhase] = useState<PhaseRecord>(theClient.state);

  useEffect(() => {
    const disconnect = connectQueryCache(theClient, cache);
    const stopWatching = theClient.onState(setPhase);
    setPhase(theClient.state);
    if (!started.has(theClient)) {
      started.add(theClient);
      theClient.start();
    }
    return () => {
      stopWatching();
      disconnect();
    };
  }, [theClient, cache]);

  const open = phase.phase === "open";
  useEffect(() => {
    if (!open) return;
    const access = { client: theClient, cache };
    prefetchAccess = access;
    return () => {
      if (prefetchAccess === access) prefetchAccess = null;
    };
  }, [open, theClient, cache]);

  return (
    <DataClientContext.Provider value={theClient}>
      <QueryClientProvider client={cache}>{children}</QueryClientProvider>
    </DataClientContext.Provider>
  );
}

// The data client where the page has one; null on the screens drawn before the data opens
// (the data gate's and the lock screen's frame).
export function useDataClientIfOpen(): DataClient | null {
  return useContext(DataClientContext);
}

export function useDataClient(): DataClient {
  const client = useContext(DataClientContext);
  if (!client)
    throw new Error("useDataClient must be used inside DataProvider");
  return client;
}

// A cached query result; while new arguments load, the previous result stays shown. (The
// second form is for operations whose shapes their area has not declared yet.)
export function useDataQuery<N extends DeclaredQuery>(
  name: N,
  args: ArgsOf<N>,
  options?: { enabled?: boolean },
): UseQueryResult<AnswerOf<N>>;
export function useDataQuery<T>(
  name: UndeclaredQuery,
  args: unknown,
  options?: { enabled?: boolean },
): UseQueryResult<T>;
export function useDataQuery(name: QueryName, args: unknown, options: { enabled?: boolean } = {}) {
  const client = useDataClient();
  return useQuery({
    ...describeQuery(client, name, args),
    enabled: options.enabled ?? true,
    placeholderData: keepPreviousData,
  });
}

export function usePagedQuery<N extends DeclaredQuery>(
  name: N,
  args: PagedArgsOf<N>,
): UseInfiniteQueryResult<InfiniteData<Page<RowOf<N>>>>;
export function usePagedQuery<Row extends { cursor?: unknown }>(
  name: UndeclaredQuery,
  args: PagedArgs,
): UseInfiniteQueryResult<InfiniteData<Page<Row>>>;
export function usePagedQuery(name: QueryName, args: Record<string, unknown>) {
  const client = useDataClient();
  return useInfiniteQuery(describePagedQuery(client, name, args));
}

// A command is never retried.
export function useCommand<N extends DeclaredCommand>(name: N): UseMutationResult<AnswerOf<N>, Error, ArgsOf<N>>;
export function useCommand<T = unknown, Args = unknown>(name: UndeclaredCommand): UseMutationResult<T, Error, Args>;
export function useCommand(name: CommandName) {
  const client = useDataClient();
  return useMutation<unknown, Error, unknown>({
    mutationFn: (args) => anyCalls(client).command(name, args),
    retry: false,
  });
}

export async function prefetchQuery<N extends DeclaredQuery>(name: N, args: ArgsOf<N>): Promise<void>;
export async function prefetchQuery(name: UndeclaredQuery, args: unknown): Promise<void>;
export async function prefetchQuery(name: QueryName, args: unknown): Promise<void> {
  if (!prefetchAccess) return;
  const { client, cache } = prefetchAccess;
  await cache.prefetchQuery(describeQuery(client, name, args));
}

// A query's answer for code outside the page's components (a route's loader), from the
// cache when fresh; undefined before the page has connected.
export async function fetchQueryOutside<N extends DeclaredQuery>(
  name: N,
  args: ArgsOf<N>,
): Promise<AnswerOf<N> | undefined>;
export async function fetchQueryOutside<T>(name: UndeclaredQuery, args: unknown): Promise<T | undefined>;
export async function fetchQueryOutside(name: QueryName, args: unknown): Promise<unknown> {
  if (!prefetchAccess) return undefined;
  const { client, cache } = prefetchAccess;
  return await cache.fetchQuery(describeQuery(client, name, args));
}

export async function prefetchPagedQuery<N extends DeclaredQuery>(name: N, args: PagedArgsOf<N>): Promise<void>;
export async function prefetchPagedQuery(name: UndeclaredQuery, args: PagedArgs): Promise<void>;
export async function prefetchPagedQuery(name: QueryName, args: Record<string, unknown>): Promise<void> {
  if (!prefetchAccess) return;
  const { client, cache } = prefetchAccess;
  await cache.prefetchInfiniteQuery(describePagedQuery(client, name, args));
}
