// The names of the worker's operations as the page may call them, from the generated
// catalogue (operations.generated.ts, made from worker/src/areas/*/area.json). A name
// the worker does not declare, or a command asked as a query, fails the type check instead
// of answering "registry.unknown" at run time. Only the catalogue's shape is read here: its
// entries change with the worker, this file does not.
import { OPERATIONS } from "./operations.generated";

type Catalogue = typeof OPERATIONS;

export type OperationName = keyof Catalogue;

type NamesOfKind<Kind> = {
  [Name in OperationName]: Catalogue[Name]["kind"] extends Kind ? Name : never;
}[OperationName];

export type QueryName = NamesOfKind<"query">;
export type CommandName = NamesOfKind<"command">;

// For names that come from outside the type check (the test shop's messages).
export function isOperation(name: string): name is OperationName {
  return Object.hasOwn(OPERATIONS, name);
}
