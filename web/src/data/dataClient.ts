// The page's side of the data worker: numbers and correlates calls, keeps the latest
// database phase and the manifest, and turns a dead worker into a clean failure. One
// client per page, created on first use; pages reach it through the query cache's hooks.
import { DomainError } from "./domainError";
import type {
  AnswerOf,
  ArgsOf,
  CommandName,
  DeclaredCommand,
  DeclaredQuery,
  QueryName,
  UndeclaredCommand,
  UndeclaredQuery,
} from "./operations";
import {
  errorFromRecord,
  type FromWorker,
  type OpenChoice,
  type PhaseRecord,
  type ToWorker,
  type WorkerNotice,
} from "./dataClientMessages";
import {
  workerSocket,
  type WorkerLink,
  type WorkerLinkFactory,
} from "./workerSocket";

export const STORAGE_FAILED_TEXT =
  "VORN POS could not open its data. Retry, and if it happens again, contact Vorn Tarvik support.";

export interface DataClient {
  query<N extends DeclaredQuery>(name: N, args: ArgsOf<N>): Promise<AnswerOf<N>>;
  query<T = unknown>(name: UndeclaredQuery, args?: unknown): Promise<T>;
  command<N extends DeclaredCommand>(name: N, args: ArgsOf<N>): Promise<AnswerOf<N>>;
  command<T = unknown>(name: UndeclaredCommand, args?: unknown): Promise<T>;
  onChanged(listener: (topics: string[]) => void): () => void;
  readonly state: PhaseRecord;
  onState(listener: (state: PhaseRecord) => void): () => void;
  topicsOf(name: string): readonly string[];
  emit(name: string, payload: unknown): void;
  start(): void;
  choose(choice: OpenChoice): void;
  onNotice(listener: (notice: WorkerNotice) => void): () => void;
}

// The client as the cache and the hooks call it, by any name of the right kind: they pass
// on what their own typed forms took.
export interface AnyOperationCalls {
  query<T = unknown>(name: QueryName, args?: unknown): Promise<T>;
  command<T = unknown>(name: CommandName, args?: unknown): Promise<T>;
}
export const anyCalls = (client: DataClient): AnyOperationCalls => client as unknown as AnyOperationCalls;

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

function listenerSet<T>() {
  const listeners = new Set<(value: T) => void>();
  return {
    add(listener: (value: T) => void): () => void {
      // Each registration is its own entry, so the same function may be added twice.
      const entry = (value: T) => listener(value);
      listeners.add(entry);
      return () => listeners.delete(entry);
    },
    call(value: T) {
      for (const listener of [...listeners]) listener(value);
    },
  };
}

export function createDataClient(connect: WorkerLinkFactory): DataClient {
  let phase: PhaseRecord = { phase: "opening" };
  let failure: DomainError | null = null;
  let manifest: Record<string, string[]> = {};
  // Shared by queries and commands and never reset, also not for a new connection, so a
  // late reply of the old connection can never settle a call of the new one.
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const changed = listenerSet<string[]>();
  const states = listenerSet<PhaseRecord>();
  const notices = listenerSet<WorkerNotice>();

  const setPhase = (next: PhaseRecord) => {
    phase = next;
    states.call(next);
  };

  const receive = (message: FromWorker) => {
    switch (message.kind) {
      case "state":
        setPhase(message.state);
        break;
      case "manifest":
        manifest = message.topics;
        break;
      case "reply": {
        const call = pending.get(message.id);
        if (!call) return;
        pending.delete(message.id);
        if (message.ok) call.resolve(message.value);
        else call.reject(errorFromRecord(message.error));
        break;
      }
      case "changed":
        changed.call(message.topics);
        break;
      case "notice":
        notices.call(message);
        break;
    }
  };

  let link: WorkerLink | null = null;

  const fail = () => {
    // Whatever the dead connection still carries is ignored from now on.
    link?.close();
    link = null;
    failure = new DomainError("data.worker_failed", "The data Worker stopped");
    const calls = [...pending.values()];
    pending.clear();
    for (const call of calls) call.reject(failure);
    setPhase({ phase: "storageError", text: STORAGE_FAILED_TEXT });
  };

  // A link whose socket cannot even be made counts as a worker that died at once.
  const connectLink = (): WorkerLink | null => {
    let self: WorkerLink | null = null;
    try {
      self = connect({
        message: (m) => {
          if (self && link === self) receive(m);
        },
        dead: () => {
          if (self && link === self) fail();
        },
      });
    } catch (e) {
      console.error("data Worker:", e instanceof Error ? e.message : String(e));
    }
    return self;
  };

  link = connectLink();
  if (!link) fail();

  const post = (message: ToWorker) => link?.send(message);

  const call = <T>(
    kind: "query" | "command",
    name: QueryName | CommandName,
    args: unknown,
  ): Promise<T> => {
    if (failure) return Promise.reject(failure);
    const id = nextId++;
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      try {
        post({ kind, id, name, args });
      } catch (e) {
        pending.delete(id);
        reject(e);
      }
    });
  };

  return {
    query: (name: QueryName, args?: unknown) => call("query", name, args),
    command: (name: CommandName, args?: unknown) => call("command", name, args),
    onChanged: (listener) => changed.add(listener),
    get state() {
      return phase;
    },
    onState: (listener) => states.add(listener),
    topicsOf: (name) => (Object.hasOwn(manifest, name) ? manifest[name] : []),
    emit(name, payload) {
      // Events to a worker that has stopped go nowhere, as they would to a dead worker.
      if (!failure) post({ kind: "event", name, payload });
    },
    start() {
      if (failure) {
        link = connectLink();
        if (!link) return;
        failure = null;
        setPhase({ phase: "opening" });
      }
      post({ kind: "start" });
    },
    choose(choice) {
      if (!failure) post({ kind: "choose", choice });
    },
    onNotice: (listener) => notices.add(listener),
  };
}

let pageClient: DataClient | null = null;

// The page's one data client, connected to the worker socket on first use.
export function dataClient(): DataClient {
  pageClient ??= createDataClient((handlers) => workerSocket(handlers));
  return pageClient;
}
