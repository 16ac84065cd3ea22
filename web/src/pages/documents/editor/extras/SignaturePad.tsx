// The signature pad: a dialog with a drawing area in which each press of the pointer starts a
// stroke (the pointer is captured, so a stroke leaving the area still ends on release), and
// the signer's name. Saving hands the serialised signature to the caller.
import { useRef, useState, type PointerEvent } from "react";
import { Dialog } from "../../../../shell/kit/Dialog";
import { TextField } from "../../../../shell/kit/TextField";
import { SIGNATURE_BOX, strokePath, toBox, writeSignature, type Point } from "./extrasModel";

const SIGNER_MAX = 100;

export function SignaturePad(p: { open: boolean; by: string; onSave: (signature: string) => void; onClose: () => void }) {
  return p.open ? <PadDialog {...p} /> : null;
}

function PadDialog(p: { by: string; onSave: (signature: string) => void; onClose: () => void }) {
  const [strokes, setStrokes] = useState<Point[][]>([]);
  const [by, setBy] = useState(p.by);
  const [refused, setRefused] = useState(false);
  const drawing = useRef<number | null>(null);

  const point = (e: PointerEvent<SVGSVGElement>) => toBox(e.clientX, e.clientY, e.currentTarget.getBoundingClientRect());

  const press = (e: PointerEvent<SVGSVGElement>) => {
    e.currentTarget.setPointerCapture?.(e.pointerId);
    drawing.current = e.pointerId;
    const at = point(e);
    setStrokes((all) => [...all, [at]]);
    setRefused(false);
  };
  const move = (e: PointerEvent<SVGSVGElement>) => {
    if (drawing.current !== e.pointerId) return;
    const at = point(e);
    setStrokes((all) => [...all.slice(0, -1), [...all[all.length - 1], at]]);
  };
  const release = (e: PointerEvent<SVGSVGElement>) => {
    if (drawing.current !== e.pointerId) return;
    drawing.current = null;
    setStrokes((all) => all.filter((s) => s.length > 0));
  };

  const save = () => {
    if (!strokes.some((s) => s.length > 0)) {
      setRefused(true);
      return;
    }
    p.onSave(writeSignature(by, strokes));
  };

  return (
    <Dialog
      open
      title="Client Signature"
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn mr-auto" onClick={() => setStrokes([])}>
            Clear
          </button>
          <button type="button" className="btn" onClick={p.onClose}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={save}>
            Save
          </button>
        </>
      }
    >
      <svg
        role="img"
        aria-label="Draw Signature"
        viewBox={`0 0 ${SIGNATURE_BOX.width} ${SIGNATURE_BOX.height}`}
        className="aspect-[2/1] w-full cursor-crosshair touch-none rounded-md border border-field-line bg-white text-black"
        onPointerDown={press}
        onPointerMove={move}
        onPointerUp={release}
        onPointerCancel={release}
      >
        {strokes.map((s, i) => (
          <path key={i} d={strokePath(s)} fill="none" stroke="currentColor" strokeWidth={3} strokeLinecap="round" strokeLinejoin="round" />
        ))}
      </svg>
      {refused && (
        <p role="alert" className="text-xs font-medium text-danger">
          Draw the signature first
        </p>
      )}
      <TextField label="Signature By" value={by} onChange={setBy} maxLength={SIGNER_MAX} />
    </Dialog>
  );
}
