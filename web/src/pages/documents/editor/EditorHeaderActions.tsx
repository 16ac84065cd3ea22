// The editor page's header: the Form/Preview switch, the More menu, the shortcuts, and Send
// and Print where the document may leave the page; outside hosted mode, the customer display's
// switch (on a touch terminal).
import type { RefObject } from "react";
import { CustomerDisplaySwitch } from "../../../customer/DisplaySwitch";
import { SegmentedChoice } from "../../../shell/kit/SegmentedChoice";
import type { SaveAfter } from "./editorSave";
import { EditorMoreMenu } from "./extras/EditorMoreMenu";
import type { ExtrasSection } from "./extras/extrasModel";

export function EditorHeaderActions(p: {
  preview: boolean;
  onPreview(preview: boolean): void;
  onOpenSection(section: ExtrasSection): void;
  shortcutsRef: RefObject<HTMLButtonElement>;
  onShortcuts(): void;
  isHosted: boolean;
  issued: boolean;
  readOnly: boolean;
  saving: boolean;
  save(issue: boolean, after: SaveAfter): void;
}) {
  const { isHosted, issued, saving, save } = p;
  return (
    <>
      <SegmentedChoice
        label="View"
        size="sm"
        value={p.preview ? "preview" : "form"}
        options={[
          { value: "form", label: "Form" },
          { value: "preview", label: "Preview" },
        ]}
        onChange={(v) => p.onPreview(v === "preview")}
      />
      <EditorMoreMenu onOpenSection={p.onOpenSection} />
      <button ref={p.shortcutsRef} type="button" className="btn" title="F1" onClick={p.onShortcuts}>
        Shortcuts
      </button>
      {!isHosted && <CustomerDisplaySwitch />}
      {!isHosted && !p.readOnly && (
        <button type="button" className="btn" disabled={saving} onClick={() => save(!issued, "send")}>
          Send
        </button>
      )}
      {!isHosted && issued && (
        <button type="button" className="btn" disabled={saving} onClick={() => save(false, "print")}>
          Print
        </button>
      )}
    </>
  );
}
