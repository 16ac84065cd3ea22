// The item entry bar, the lines table and the line dialog (being built).
export function LinesPane(): null {
  return null;
}
