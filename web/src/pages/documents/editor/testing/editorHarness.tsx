// A document editor session for the panes' tests: a view like the one `editorLoad` answers,
// and a provider that holds the draft and the page state the way the editor page does.
import { useMemo, useState, type ReactNode } from "react";
import { EditorContext, EditorLinesContext, EDITOR_CONFIGS, type EditorLoad, type EditorPageState, type EditorSession, type EditorType } from "../editorSession";
import { editorFigures, startEditor } from "../editorFigures";

export function makeView(type: EditorType, overrides: Partial<EditorLoad> = {}): EditorLoad {
  return {
    type,
    doc: null,
    initial: {},
    walkInId: EDITOR_CONFIGS[type].partyKind === "client" ? "walk-in" : null,
    taxes: [],
    nextNumber: "INV-1",
    recorded: { payments: [], writtenOff: 0, credit: 0 },
    paymentMethods: [{ id: "cash", name: "Cash", kind: "cash", isDefault: true }],
    partyLock: null,
    madeFromSource: false,
    commission: { enabled: true, saved: null, start: null, agents: [], ownerMissing: false },
    repairJob: null,
    cctvProject: null,
    technicians: [],
    partners: [],
    layout: { formHidden: [], billHidden: [], hideShipTo: false, fieldLabels: {}, customFields: [], itemFields: [] },
    ...overrides,
  };
}

export interface HarnessProps {
  view: EditorLoad;
  hosted?: boolean;
  today?: string;
  // Sees every session the provider makes, for the test to read the draft and page state.
  onSession?: (session: EditorSession) => void;
  // Told of each save a pane asks for.
  onSave?: (issue: boolean, after: "print" | "send" | null) => void;
  children: ReactNode;
}

export function EditorHarness({ view, hosted = false, today, onSession, onSave, children }: HarnessProps) {
  const config = EDITOR_CONFIGS[view.type as EditorType];
  const [start] = useState(() => startEditor(view, config, hosted, today));
  const [rev, setRev] = useState(0);
  const [page, setPageState] = useState<EditorPageState>(start.page);
  const session = useMemo<EditorSession>(() => {
    const issued = view.doc?.status === "issued";
    return {
      config,
      view,
      model: start.model,
      rev,
      change(edit) {
        edit(start.model);
        setRev((r) => r + 1);
      },
      page,
      setPage(changes) {
        setPageState((p) => ({ ...p, ...changes }));
        setRev((r) => r + 1);
      },
      figures: editorFigures(view, start.model, page, start.baseline, hosted),
      hosted,
      issued,
      readOnly: view.doc?.status === "void",
      save: (issue, after) => onSave?.(issue, after),
      saving: false,
      mark: null,
      armPrint: () => undefined,
      followed: null,
      totalsHint: null,
    };
  }, [view, start, rev, page, hosted, onSave]);
  onSession?.(session);
  return (
    <EditorContext.Provider value={session}>
      <EditorLinesContext.Provider value={session}>{children}</EditorLinesContext.Provider>
    </EditorContext.Provider>
  );
}
