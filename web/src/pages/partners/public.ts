// What other page areas use of the partners area: the partner form dialog and the words of
// a partner's account.
export { PartnerFormDialog } from "./PartnerFormDialog";
export { balanceCell, balanceSentence, lineKindText, sourcePath } from "./partnerAccount";
