// The editor's More menu and its layout dialogs (being built).
export function EditorMoreMenu(): null {
  return null;
}
