// The editor's routes: `/new` and `/:id/edit` of each kind. Loads what the editor starts
// from and mounts it afresh whenever the document, the copy or the party changes.
import { useLocation, useParams } from "@tanstack/react-router";
import { useRef, useState } from "react";
import { errorText } from "../../../strings/messages";
import { DeliveryNoteFixedForm } from "../../returns/public";
import { useEditorLoad } from "../queries";
import { DocumentEditor } from "./DocumentEditor";
import { editorLoadArgs } from "./editorRouteArgs";
import { EDITOR_CONFIGS, type EditorLoad, type EditorType } from "./editorSession";

function failureText(error: unknown): string {
  const code = typeof error === "object" && error !== null && "code" in error ? error.code : null;
  return typeof code === "string" ? errorText(error) : "This record no longer exists.";
}

export function EditorRoute({ type }: { type: EditorType }) {
  const config = EDITOR_CONFIGS[type];
  const { id = null } = useParams({ strict: false }) as { id?: string | null };
  const { searchStr } = useLocation();
  const args = editorLoadArgs(type, id, searchStr);
  const load = useEditorLoad(args);
  // The editor keeps the view it started from: a refreshed load (another document changed)
  // does not pull the draft from under the user; "open again" takes the stored one.
  const [reopened, setReopened] = useState(0);
  const mountKey = `${args.id ?? ""}|${args.copy ?? ""}|${args.party ?? ""}|${reopened}`;
  const started = useRef<{ key: string; view: EditorLoad } | null>(null);

  if (load.isError) {
    return (
      <section aria-label={config.title} className="p-4">
        <h2 className="mb-2 text-lg font-semibold">{config.title}</h2>
        <p role="alert">{failureText(load.error)}</p>
      </section>
    );
  }
  // Nothing until this address's data is here (not the previous address's, kept meanwhile).
  if (started.current?.key !== mountKey) {
    if (!load.data || load.isPlaceholderData || load.isFetching) return null;
    started.current = { key: mountKey, view: load.data };
  }
  const view = started.current.view;
  // A delivery note made from an invoice follows that invoice's lines: the return form edits it.
  if (type === "delivery_note" && view.doc?.sourceDocumentId) return <DeliveryNoteFixedForm id={view.doc.id} />;
  return (
    <DocumentEditor
      key={mountKey}
      view={view}
      onReopen={() => {
        void load.refetch().then(() => setReopened((n) => n + 1));
      }}
    />
  );
}

// One page component per kind, for the route table.
export const EDITOR_PAGES: Record<string, () => JSX.Element> = Object.fromEntries(
  (Object.keys(EDITOR_CONFIGS) as EditorType[]).map((type) => [EDITOR_CONFIGS[type].basePath, () => <EditorRoute type={type} />]),
);
