import { describe, expect, test } from "vitest";
import { editedTeamList, readTeamRule } from "../../../src/settings/spending/TeamRulePanel";

const list = [
  { host: "a.example", state: "approved" as const },
  { host: "api.example", state: "blocked" as const },
];

describe("editing the team's rule", () => {
  test.each<[string, string, "approved" | "blocked" | null, string[]]>([
    [
      "a host in capitals with a blank replaces its entry",
      " API.Example ",
      "approved",
      ["a.example", "api.example:approved"],
    ],
    ["a new host goes last", "b.example", "blocked", ["a.example", "api.example", "b.example:blocked"]],
    ["remove appends nothing", "a.example", null, ["api.example"]],
  ])("%s", (_case, host, state, expected) => {
    const edited = editedTeamList(list, host, state).map((vendor) =>
      vendor.host === host.trim().toLowerCase() ? `${vendor.host}:${vendor.state}` : vendor.host,
    );
    expect(edited).toEqual(expected);
  });

  test.each([
    ["no rule", { policy: null }, null],
    ["an unknown mode", { policy: { mode: "off", vendors: [] } }, null],
    [
      "a rule with an odd entry",
      {
        policy: {
          mode: "open",
          vendors: [{ host: "a", state: "approved" }, { host: "b" }],
          teamName: "T",
          canEdit: "yes",
        },
      },
      { mode: "open", vendors: [{ host: "a", state: "approved" }], teamName: "T", canEdit: false },
    ],
  ])("reads %s", (_case, answer, rule) => expect(readTeamRule(answer)).toEqual(rule));
});
