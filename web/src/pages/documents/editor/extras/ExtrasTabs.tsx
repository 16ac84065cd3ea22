// Notes, terms, head and foot notes, signature, picture and custom fields (being built).
export function ExtrasTabs(): null {
  return null;
}
