// What other page areas use of the inventory area: the text of a scanned code no product has.
export { notFoundText } from "./stockScan";
