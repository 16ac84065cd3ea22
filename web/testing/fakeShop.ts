// The page tests' worker: one shop that answers each operation by its name, as the test
// sets it, and keeps what the pages asked and sent. It speaks the worker's protocol to a
// real data client: the manifest of the queries' topics first on every connection, the
// open phase in answer to `start` (unless the test drives the phases itself), and for a
// command that succeeds, its topics before its reply, as the worker loop does, so the
// query cache reads again what a command changed.
import { createDataClient, type DataClient } from "../src/data/dataClient";
import { fakeWorker, type FakeLink } from "../src/data/dataClientFake";
import type { PhaseRecord, ToWorker } from "../src/data/dataClientMessages";
import { OPERATIONS } from "../src/data/operations.generated";
import { isOperation, type CommandName, type OperationName, type QueryName } from "../src/data/operations";

// A domain error the shop answers instead of a value.
export class Refusal {
  constructor(
    readonly code: string,
    readonly message: string = code,
    readonly details: unknown = null,
  ) {}
}

export const refuse = (code: string, message?: string, details?: unknown) => new Refusal(code, message, details);

// An answer is a value, a Refusal, or a function of the call's arguments giving either.
export type Answers = { [Name in OperationName]?: unknown };

export interface Call<Name extends OperationName = OperationName> {
  name: Name;
  args: Record<string, unknown>;
}

export interface FakeShop {
  // A data client connected to this shop, made on first use.
  readonly client: DataClient;
  // The current connection: what the client sent on it, and the worker's side of it
  // (phases, notices, a worker that dies).
  readonly link: FakeLink;
  // Every query and command the client asked, in order, over every connection.
  readonly queries: Call<QueryName>[];
  readonly commands: Call<CommandName>[];
  // Changes one answer from now on.
  answer(name: OperationName, answer: unknown): void;
  // Whether the shop has an answer for the operation.
  answers(name: OperationName): boolean;
  // Delivers a phase of the data, as the worker does while it opens the database.
  phase(state: PhaseRecord): void;
}

// The manifest the worker sends: each query's declared topics.
const MANIFEST: Record<string, string[]> = Object.fromEntries(
  Object.entries(OPERATIONS)
    .filter(([, op]) => op.kind === "query")
    .map(([name, op]) => [name, [...op.topics]]),
);

export function fakeShop(answers: Answers = {}, { opensOnStart = true } = {}): FakeShop {
  const current: Answers = { ...answers };
  const queries: Call<QueryName>[] = [];
  const commands: Call<CommandName>[] = [];

  const respond = (m: ToWorker, link: FakeLink) => {
    if (m.kind === "start") {
      if (opensOnStart) link.deliver({ kind: "state", state: { phase: "open", recoveredFrom: null } });
      return;
    }
    if (m.kind !== "query" && m.kind !== "command") return;
    const args = (m.args ?? {}) as Record<string, unknown>;
    // A name the worker does not declare is refused as the worker's registry refuses it.
    if (!isOperation(m.name)) {
      link.deliver({ kind: "reply", id: m.id, ok: false, error: { code: "registry.unknown", message: m.name } });
      return;
    }
    if (m.kind === "query") queries.push({ name: m.name as QueryName, args });
    else commands.push({ name: m.name as CommandName, args });
    if (!Object.hasOwn(current, m.name)) {
      const error = { code: "test.no_answer", message: `The test gave no answer for ${m.name}` };
      link.deliver({ kind: "reply", id: m.id, ok: false, error });
      return;
    }
    const given = current[m.name];
    const value = typeof given === "function" ? (given as (a: Record<string, unknown>) => unknown)(args) : given;
    if (value instanceof Refusal) {
      link.deliver({ kind: "reply", id: m.id, ok: false, error: { code: value.code, message: value.message, details: value.details } });
      return;
    }
    if (m.kind === "command" && OPERATIONS[m.name].topics.length > 0) {
      link.deliver({ kind: "changed", topics: [...OPERATIONS[m.name].topics] });
    }
    link.deliver({ kind: "reply", id: m.id, ok: true, value: value ?? null });
  };

  const worker = fakeWorker(respond);
  // The worker's first message on a connection, once the client holds the connection.
  const connect: typeof worker.connect = (handlers) => {
    const made = worker.connect(handlers);
    const link = worker.current;
    queueMicrotask(() => link.deliver({ kind: "manifest", topics: MANIFEST }));
    return made;
  };

  let client: DataClient | null = null;
  return {
    get client() {
      client ??= createDataClient(connect);
      return client;
    },
    get link() {
      return worker.current;
    },
    queries,
    commands,
    answer(name, answer) {
      current[name] = answer;
    },
    answers: (name) => Object.hasOwn(current, name),
    phase(state) {
      worker.current.deliver({ kind: "state", state });
    },
  };
}
