// The names of the worker's operations as the page may call them, from the generated
// catalogue (operations.generated.ts, made from worker/src/areas/*/area.json). A name
// the worker does not declare, or a command asked as a query, fails the type check instead
// of answering "registry.unknown" at run time. Only the catalogue's shape is read here: its
// entries change with the worker, this file does not.
import { OPERATIONS, type OperationShapes } from "./operations.generated";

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

// What an operation takes and answers, for the operations whose area declares them
// (OperationShapes, generated from the same files). The hooks and the client take a declared
// operation's arguments and give its answer typed; a misspelt or missing field fails the
// type check.
export type DeclaredName = keyof OperationShapes;
export type ArgsOf<N extends DeclaredName> = OperationShapes[N]["args"];
export type AnswerOf<N extends DeclaredName> = OperationShapes[N]["answer"];
export type DeclaredQuery = QueryName & DeclaredName;
export type DeclaredCommand = CommandName & DeclaredName;

// A paged query's arguments without the place and size of the page, which the cache adds,
// and one row of its answer (a paged query about one record answers null once it is gone).
export type PagedArgsOf<N extends DeclaredQuery> = Omit<ArgsOf<N>, "after" | "limit">;
export type RowOf<N extends DeclaredQuery> = NonNullable<AnswerOf<N>> extends { rows: (infer Row)[] } ? Row : never;
