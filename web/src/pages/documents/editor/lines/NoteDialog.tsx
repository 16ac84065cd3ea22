// The note of a line: free text under the item's name (a warranty, a serial number). Scans
// while it is open are written into the note.
import { useEffect, useRef, useState } from "react";
import { Dialog } from "../../../../shell/kit/Dialog";
import { TEXT_AREA_BOX } from "../../../../shell/kit/look";
import { useScanHandler } from "../../../../shell/kit/useScanHandler";
import { lineNote, type DraftLine } from "../../model/draftModel";
import { useEditor } from "../editorSession";
import { firstLine, withNote } from "./lineText";


export function NoteDialog(p: { line: DraftLine; onClose: () => void; onDetails: () => void }) {
  const s = useEditor();
  const [note, setNote] = useState(() => lineNote(p.line));
  const area = useRef<HTMLTextAreaElement | null>(null);

  useEffect(() => {
    const el = area.current;
    if (el) el.setSelectionRange(el.value.length, el.value.length);
  }, []);

  useScanHandler((code) => {
    if (code === "") return;
    setNote((n) => `${n.replace(/\s+$/, "")}${n.trim() ? "\n" : ""}${code}`);
  });

  const save = () => {
    if (note.trim() !== lineNote(p.line)) {
      const { key, ...next } = withNote(p.line, note);
      s.change((m) => m.updateLine(key, next));
    }
  };

  return (
    <Dialog
      open
      title="Note / serial number"
      text={firstLine(p.line)}
      onClose={p.onClose}
      footer={
        <>
          <button
            type="button"
            className="btn mr-auto"
            onClick={() => {
              save();
              p.onDetails();
            }}
          >
            Item details
          </button>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => {
              save();
              p.onClose();
            }}
          >
            Save
          </button>
        </>
      }
    >
      <label className="flex flex-col gap-1 text-sm">
        Note, warranty or serial number
        <textarea
          ref={area}
          autoFocus
          rows={4}
          className={TEXT_AREA_BOX}
          value={note}
          onChange={(e) => setNote(e.target.value)}
        />
      </label>
    </Dialog>
  );
}
