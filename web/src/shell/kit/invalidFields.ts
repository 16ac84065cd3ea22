// The invalid-field register of a form: number and date fields mark themselves while
// their text does not parse, and the form refuses to save while any field is marked.
import { createContext, useContext, useEffect } from "react";

export interface InvalidRegister {
  mark(id: string, invalid: boolean): void;
  any(): boolean;
  // The field marked earliest among those still marked.
  first(): string | null;
}

export function createInvalidRegister(): InvalidRegister {
  // Insertion order is marking order; unmarking deletes, so a later mark goes last.
  const marked = new Set<string>();
  return {
    mark(id, invalid) {
      if (invalid) marked.add(id);
      else marked.delete(id);
    },
    any: () => marked.size > 0,
    first: () => marked.values().next().value ?? null,
  };
}

export const InvalidRegisterContext = createContext<InvalidRegister | null>(null);

/** Keeps a field's entry in the form's register in step with its flag; removed on unmount. */
export function useInvalidMark(id: string | undefined, invalid: boolean): void {
  const register = useContext(InvalidRegisterContext);
  useEffect(() => {
    if (!register || !id) return;
    register.mark(id, invalid);
    return () => register.mark(id, false);
  }, [register, id, invalid]);
}
