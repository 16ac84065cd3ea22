// What other page areas use of the payments area: the field of a payment's slip picture.
export { PaymentSlipField } from "./PaymentSlipField";
