// Runs the role-default cases of tests/vectors/permissions.json, which the worker runs too,
// against the staff pages' catalogue. The effective-permission cases are the worker's only.
import { describe, expect, it } from "vitest";
import vectors from "../../../../tests/vectors/permissions.json";
import { roleDefaults } from "./staffCatalogue";

const cases = vectors.cases.filter((c) => c.kind === "defaults");

describe("role defaults", () => {
  it("has a case for every role", () => {
    expect(cases.map((c) => c.role)).toEqual(expect.arrayContaining(["owner", "manager", "cashier", "accountant"]));
  });

  // The defaults come in catalogue order, as the cases' own description says.
  it.each(cases.map((c) => [c.id, c] as const))("%s", (_id, c) => {
    expect(roleDefaults(c.role)).toEqual(c.expect);
  });
});
