// What other page areas use of the return pages: the fixed form the document editor's route
// hands a delivery note made from an invoice to.
export { DeliveryNoteFixedForm } from "./ReturnFormPage";
