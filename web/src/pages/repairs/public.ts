// What other page areas and the layout use of the repair pages: the scanner that opens a
// scanned job, and the question an invoice of a job asks once saved.
export { RepairScanner } from "./RepairScanner";
export { MarkDeliveredQuestion } from "./MarkDeliveredQuestion";
export { asksMarkDelivered } from "./repairRules";
