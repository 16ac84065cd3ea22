// The extras of a document under its lines: note, terms, head and foot notes, signature,
// picture and custom fields, one tab each, as the type and the shop's hidden fields allow.
// The tabs edit the draft in memory only. Inside the document editor they read the
// editor's session; another form (the return form) hands its own source instead.
import { useContext, useEffect, useRef, useState, type KeyboardEvent } from "react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { Checkbox } from "../../../../shell/kit/Checkbox";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import { TextAreaField, TextField } from "../../../../shell/kit/TextField";
import { pickPicture } from "../../../../shell/pictures";
import { useImageUrl } from "../../../../shell/useImageUrl";
import { errorText } from "../../../../strings/messages";
import type { DraftModel, DraftState } from "../../model/draftModel";
import { EditorContext, type CustomFieldDef } from "../editorSession";
import { CustomFieldsDialog } from "./CustomFieldsDialog";
import {
  EXTRAS_TEXT_MAX,
  extrasKind,
  isFilled,
  readSignature,
  SIGNATURE_BOX,
  visibleTabs,
  type ExtrasKind,
  type ExtrasSection,
} from "./extrasModel";
import { SignaturePad } from "./SignaturePad";
import { TermsTab } from "./TermsTab";

// What the tabs read and change.
export interface ExtrasSource {
  kind: ExtrasKind;
  state: DraftState;
  change(edit: (model: DraftModel) => void): void;
  layout: { formHidden: string[]; customFields: CustomFieldDef[]; itemFields: CustomFieldDef[] };
  readOnly?: boolean;
}

export interface ExtrasTabsProps {
  // Without a source the tabs read the document editor's session.
  source?: ExtrasSource;
  // A section to open; each new `ask` opens it again (and expands the panel).
  section?: ExtrasSection | null;
  ask?: number;
  onSection?: (section: ExtrasSection) => void;
  collapsible?: boolean;
}

const CUSTOM_VALUE_MAX = 100;
const DESCRIPTION_MAX = 500;

function useEditorSource(given: ExtrasSource | undefined): ExtrasSource {
  const session = useContext(EditorContext);
  if (given) return given;
  if (!session) throw new Error("The extras need a source outside the document editor");
  return {
    kind: extrasKind(session.config.type, session.config),
    state: session.model.state,
    change: session.change,
    layout: session.view.layout,
    readOnly: session.readOnly,
  };
}

export function ExtrasTabs(p: ExtrasTabsProps) {
  const source = useEditorSource(p.source);
  const { state } = source;
  const tabs = visibleTabs(source.kind, source.layout.formHidden);
  const filled = new Set(tabs.filter((t) => isFilled(t.id, state)).map((t) => t.id));

  const [chosen, setChosen] = useState<ExtrasSection | null>(p.section ?? null);
  const [expanded, setExpanded] = useState(() => !p.collapsible || filled.size > 0 || !!p.section);
  const panel = useRef<HTMLDivElement>(null);

  // A section asked for (again) opens and expands.
  useEffect(() => {
    if (!p.section) return;
    setChosen(p.section);
    setExpanded(true);
  }, [p.section, p.ask]);

  // A tab that becomes filled expands the panel.
  const filledKey = [...filled].sort().join(" ");
  const before = useRef(filledKey);
  useEffect(() => {
    const was = new Set(before.current.split(" ").filter(Boolean));
    before.current = filledKey;
    if (filledKey.split(" ").some((id) => id && !was.has(id))) setExpanded(true);
  }, [filledKey]);

  if (tabs.length === 0) return null;
  const offered = (id: ExtrasSection | null) => id !== null && tabs.some((t) => t.id === id);
  const open: ExtrasSection = offered(chosen)
    ? chosen!
    : (tabs.find((t) => filled.has(t.id)) ?? tabs[0]).id;
  const shown = !p.collapsible || expanded;

  const choose = (id: ExtrasSection) => {
    setChosen(id);
    setExpanded(true);
    p.onSection?.(id);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    // Dialogs are drawn elsewhere in the document; their Escape is theirs.
    if (!p.collapsible || e.key !== "Escape" || !panel.current?.contains(e.target as Node)) return;
    e.preventDefault();
    e.stopPropagation();
    setExpanded(false);
  };

  return (
    <div ref={panel} className="flex flex-col gap-2 rounded-md border border-line p-2" onKeyDown={onKeyDown}>
      <div className="flex items-center gap-2">
        <div role="tablist" aria-label="Extras" className="flex min-w-0 flex-1 flex-wrap gap-1">
          {tabs.map((t) => (
            <button
              key={t.id}
              type="button"
              role="tab"
              id={`extras-tab-${t.id}`}
              aria-selected={shown && open === t.id}
              aria-controls={`extras-panel-${t.id}`}
              className={`inline-flex items-center gap-1.5 px-3 py-1.5 text-sm ${
                shown && open === t.id ? "border-b-2 border-accent font-semibold" : ""
              }`}
              onClick={() => choose(t.id)}
            >
              {t.title}
              {filled.has(t.id) && <span aria-hidden className="size-1.5 rounded-full bg-accent" />}
            </button>
          ))}
        </div>
        {p.collapsible && (
          <button
            type="button"
            className="btn inline-flex shrink-0 items-center gap-1"
            aria-expanded={expanded}
            onClick={() => setExpanded((e) => !e)}
          >
            Notes and signature
            {expanded ? <ChevronUp aria-hidden className="size-4" /> : <ChevronDown aria-hidden className="size-4" />}
          </button>
        )}
      </div>
      {shown && (
        <div role="tabpanel" id={`extras-panel-${open}`} aria-labelledby={`extras-tab-${open}`}>
          <TabBody section={open} source={source} />
        </div>
      )}
    </div>
  );
}

function TabBody({ section, source }: { section: ExtrasSection; source: ExtrasSource }) {
  const { state, change, readOnly } = source;
  switch (section) {
    case "note":
      return (
        <TextAreaField
          label={source.kind.noteLabel}
          value={state.note}
          maxLength={EXTRAS_TEXT_MAX}
          disabled={readOnly}
          onChange={(note) => change((m) => m.setNote(note))}
        />
      );
    case "terms":
      return <TermsTab terms={state.terms} disabled={readOnly} onTerms={(terms) => change((m) => m.setTerms(terms))} />;
    case "headfoot":
      return (
        <div className="grid gap-3 md:grid-cols-2">
          <TextAreaField
            label="Add Head Note"
            value={state.headNote}
            maxLength={EXTRAS_TEXT_MAX}
            disabled={readOnly}
            onChange={(head) => change((m) => m.setHeadFoot(head, m.state.footNote))}
          />
          <TextAreaField
            label="Add Foot Note"
            value={state.footNote}
            maxLength={EXTRAS_TEXT_MAX}
            disabled={readOnly}
            onChange={(foot) => change((m) => m.setHeadFoot(m.state.headNote, foot))}
          />
        </div>
      );
    case "signature":
      return <SignatureTab source={source} />;
    case "image":
      return <ImageTab source={source} />;
    case "custom":
      return <CustomTab source={source} />;
  }
}

function SignatureTab({ source }: { source: ExtrasSource }) {
  const [drawing, setDrawing] = useState(false);
  const signature = readSignature(source.state.signature);
  return (
    <div className="flex items-start gap-3">
      {signature ? (
        <figure className="flex flex-col gap-1">
          <svg
            role="img"
            aria-label="Signature"
            viewBox={`0 0 ${SIGNATURE_BOX.width} ${SIGNATURE_BOX.height}`}
            className="h-20 w-40 rounded-md border border-line bg-white text-black"
          >
            {signature.paths.map((d, i) => (
              <path key={i} d={d} fill="none" stroke="currentColor" strokeWidth={3} strokeLinecap="round" strokeLinejoin="round" />
            ))}
          </svg>
          {signature.by && <figcaption className="text-sm">{signature.by}</figcaption>}
        </figure>
      ) : null}
      <div className="flex gap-2">
        <button type="button" className="btn" disabled={source.readOnly} onClick={() => setDrawing(true)}>
          Draw Signature
        </button>
        {signature && (
          <button type="button" className="btn" disabled={source.readOnly} onClick={() => source.change((m) => m.setSignature(""))}>
            Clear
          </button>
        )}
      </div>
      <SignaturePad
        open={drawing}
        by={signature?.by ?? ""}
        onClose={() => setDrawing(false)}
        onSave={(text) => {
          source.change((m) => m.setSignature(text));
          setDrawing(false);
        }}
      />
    </div>
  );
}

const SIZES = [
  { value: "small", label: "Small" },
  { value: "medium", label: "Medium" },
  { value: "large", label: "Large" },
];

function ImageTab({ source }: { source: ExtrasSource }) {
  const { state, change, readOnly } = source;
  const picture = state.images[0] ?? null;
  const url = useImageUrl(picture);
  const [problem, setProblem] = useState<string | null>(null);

  const choose = async () => {
    setProblem(null);
    try {
      const chosen = await pickPicture();
      if (chosen !== null) change((m) => m.setImage(chosen));
    } catch (e) {
      setProblem(errorText(e));
    }
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-3">
        <span className="flex size-24 items-center justify-center overflow-hidden rounded-md border border-line bg-field-off">
          {picture ? (
            url && <img src={url} alt="Image" className="max-h-full max-w-full object-contain" />
          ) : (
            <span className="px-1 text-center text-xs text-muted">No Image Selected</span>
          )}
        </span>
        <button type="button" className="btn" disabled={readOnly} onClick={() => void choose()}>
          {picture ? "Change Image" : "Add Image"}
        </button>
        {picture && (
          <button type="button" className="btn" disabled={readOnly} onClick={() => change((m) => m.setImage(null))}>
            Remove image
          </button>
        )}
      </div>
      {problem && (
        <p role="alert" className="text-xs font-medium text-danger">
          {problem}
        </p>
      )}
      {picture && (
        <>
          <Checkbox
            label="Show Image on Invoice PDF"
            checked={state.imageShowOnPdf}
            disabled={readOnly}
            onChange={(showOnPdf) => change((m) => m.setImageOptions({ showOnPdf }))}
          />
          <div className="flex items-center gap-2">
            <span className="text-sm font-medium">Image Size</span>
            <SegmentedChoice
              label="Image Size"
              options={SIZES.map((o) => ({ ...o, disabled: readOnly }))}
              value={state.imageSize}
              onChange={(size) => change((m) => m.setImageOptions({ size: size as DraftState["imageSize"] }))}
            />
          </div>
          <TextField
            label="Image Description"
            value={state.imageDescription}
            maxLength={DESCRIPTION_MAX}
            disabled={readOnly}
            onChange={(description) => change((m) => m.setImageOptions({ description }))}
          />
        </>
      )}
    </div>
  );
}

function CustomTab({ source }: { source: ExtrasSource }) {
  const { state, change, layout, readOnly } = source;
  const [configuring, setConfiguring] = useState(false);
  const valueOf = (label: string) => state.customValues.find((v) => v.label === label)?.value ?? "";
  return (
    <div className="flex flex-col gap-3">
      {layout.customFields.length > 0 && (
        <div className="grid gap-3 md:grid-cols-2">
          {layout.customFields.map((f) => (
            <TextField
              key={f.id}
              label={f.label}
              value={valueOf(f.label)}
              // A longer paste is cut to what the shop keeps rather than refused.
              maxLength={CUSTOM_VALUE_MAX}
              disabled={readOnly}
              onChange={(value) => change((m) => m.setCustomValue(f.label, value.slice(0, CUSTOM_VALUE_MAX)))}
            />
          ))}
        </div>
      )}
      <button type="button" className="btn self-start" onClick={() => setConfiguring(true)}>
        Configure "Custom Fields on Invoice"
      </button>
      <CustomFieldsDialog
        open={configuring}
        fields={layout.customFields}
        itemFields={layout.itemFields}
        onClose={() => setConfiguring(false)}
      />
    </div>
  );
}
