// The bill preview of the draft in a frame without scripts (being built).
export function EditorPreview(): null {
  return null;
}
