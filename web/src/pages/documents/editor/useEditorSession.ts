// The editor page's state: the draft made once from the view, the page state held beside it,
// the figures worked out from both, the refusal a save left on the page, and the two sessions
// the page hands its panes (`EditorContext`, `EditorLinesContext`).
import { useMemo, useRef, useState } from "react";
import type { LineTotals } from "../model/documentTotals";
import { editorFigures, startEditor } from "./editorFigures";
import { paymentState, sameLineFigures } from "./editorPageRules";
import type {
  EditorConfig,
  EditorField,
  EditorLoad,
  EditorMark,
  EditorPageState,
  EditorSession,
  FollowedLines,
} from "./editorSession";

export type EditorState = ReturnType<typeof useEditorState>;

// The draft, the page state, their figures and the refusal shown; drawn again on every change.
export function useEditorState(view: EditorLoad, config: EditorConfig, isHosted: boolean) {
  // Made once: a draft of a long bill is not worth building again on every draw.
  const [start] = useState(() => startEditor(view, config, isHosted));
  const [rev, setRev] = useState(0);
  const [page, setPageState] = useState<EditorPageState>(start.page);
  const [mark, setMark] = useState<EditorMark | null>(null);
  const markText = (field: EditorField) => (mark?.field === field ? mark.text : null);
  const [summary, setSummary] = useState<string[]>([]);
  // The document was saved elsewhere since it loaded: what was typed stays, and the page
  // offers to open the stored one.
  const [changedElsewhere, setChangedElsewhere] = useState(false);

  const issued = view.doc?.status === "issued";
  const readOnly = view.doc?.status === "void";
  const figures = editorFigures(view, start.model, page, start.baseline, isHosted);

  // Any change of the draft, the payments or the item box clears the refusal shown.
  const clearRefusal = () => {
    setMark(null);
    setSummary([]);
    setChangedElsewhere(false);
  };

  const pay = paymentState(config, isHosted, issued, figures, page);
  const printLocked = pay.printLocked;

  // Read by the save after its turn and by the keys, which may run from an older draw.
  const latest = useRef({ page, figures, printLocked });
  latest.current = { page, figures, printLocked };

  return {
    start,
    rev,
    setRev,
    page,
    setPageState,
    mark,
    setMark,
    markText,
    summary,
    setSummary,
    changedElsewhere,
    setChangedElsewhere,
    clearRefusal,
    issued,
    readOnly,
    figures,
    pay,
    latest,
  };
}

// What the session hands out beside the state: the save, its progress, and print arming.
export interface SessionActions {
  save: EditorSession["save"];
  saving: boolean;
  armPrint(): void;
  // What a host gives the panes: lines that follow their source and a text under the totals.
  followed: FollowedLines | null;
  totalsHint: string | null;
}

// The session of the panes, and the lines pane's own, made again only when what the lines
// show changed.
export function useEditorSession(
  view: EditorLoad,
  config: EditorConfig,
  isHosted: boolean,
  state: EditorState,
  actions: SessionActions,
): { session: EditorSession; linesSession: EditorSession } {
  const { start, rev, setRev, page, setPageState, mark, clearRefusal, issued, readOnly, figures } = state;
  const { saving } = actions;
  const session = useMemo<EditorSession>(
    () => ({
      config,
      view,
      model: start.model,
      rev,
      change(edit) {
        edit(start.model);
        setRev((r) => r + 1);
        clearRefusal();
      },
      page,
      setPage(changes) {
        setPageState((p) => ({ ...p, ...changes }));
        setRev((r) => r + 1);
        clearRefusal();
      },
      figures,
      hosted: isHosted,
      issued,
      readOnly,
      save: actions.save,
      saving,
      mark,
      armPrint: actions.armPrint,
      followed: actions.followed,
      totalsHint: actions.totalsHint,
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [config, view, start, rev, page, isHosted, issued, readOnly, saving, mark, actions.followed, actions.totalsHint],
  );

  // The lines pane's session: made again only when what the lines show changed.
  const lineFigures = useSameLineFigures(start.model.totals.lines);
  const itemTaxKey = figures.itemTaxes.map((t) => t.id).join("\u0000");
  const linesSession = useMemo(
    () => session,
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [
      start.model.state.lines,
      start.model.state.discountLevel,
      lineFigures,
      itemTaxKey,
      page.entryPending,
      config,
      view,
      isHosted,
      issued,
      readOnly,
      actions.followed,
    ],
  );
  return { session, linesSession };
}

// The lines' figures as last handed out while every line's figures stay the same: a change of
// the shipping or the adjustment works the totals out again but leaves the lines' figures be.
function useSameLineFigures(lines: LineTotals[]): LineTotals[] {
  const last = useRef(lines);
  const prev = last.current;
  if (prev !== lines && !(prev.length === lines.length && lines.every((l, i) => sameLineFigures(l, prev[i])))) {
    last.current = lines;
  }
  return last.current;
}
