// The payments taken at issue and the change to give (being built).
export function PaymentsSection(): null {
  return null;
}
