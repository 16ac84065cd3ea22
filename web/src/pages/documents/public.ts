// What other page areas use of the documents area: the draft model, the document totals
// (and the largest-remainder spread they use), the editor's pickers of a line's variant,
// serials and batch, its taxes with their rates, the shapes of the editor's product look-ups, the
// bill actions, and the editor itself with what a host of it (the recurring template form,
// the return form) gives it. Everything else of the area is its own.
export {
  DraftModel,
  lineNote,
  type DraftLine,
  type OfferedTax,
  type ProductChoice,
} from "./model/draftModel";
export {
  computeDocumentTotals,
  spreadOverallDiscount,
  type TotalsTax,
} from "./model/documentTotals";
export { BatchPicker } from "./editor/lines/BatchPicker";
export { LineTaxFields, type LineTax } from "./editor/lines/LineTaxFields";
export { QTY_ABOVE_ZERO } from "./editor/lines/lineText";
export { SerialPicker } from "./editor/lines/SerialPicker";
export { VariantChooser } from "./editor/lines/VariantChooser";
export type { EditorProduct, PartyCard, ScanAnswer } from "./queries";
export { useBillActions } from "./useBillActions";
export { DocumentEditor, type HostedEditor, type ReturnHost } from "./editor/DocumentEditor";
export { EDITOR_CONFIGS, type EditorConfig, type EditorSession, type FollowedLines } from "./editor/editorSession";
