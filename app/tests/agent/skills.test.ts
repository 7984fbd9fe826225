// The agent's skill lists as the page reads them: member by member, leaving out what is not a skill.
import { describe, expect, it } from "vitest";
import { readInstalledSkills } from "../../src/agent/skills";

describe("readInstalledSkills", () => {
  it("keeps the members it knows, with their types", () => {
    expect(
      readInstalledSkills([
        {
          name: "a",
          description: "d",
          enabled: true,
          source: "user",
          catalogId: "c",
          tools: ["x", 1],
          offInSettings: true,
        },
        { name: "b", enabled: "yes", source: 3 },
      ]),
    ).toEqual([
      {
        name: "a",
        description: "d",
        enabled: true,
        source: "user",
        catalogId: "c",
        tools: ["x"],
        offInSettings: true,
      },
      { name: "b", description: "", enabled: false, source: "" },
    ]);
  });

  it("counts a template skill as on unless it says false", () => {
    const [missing, off] = readInstalledSkills([
      { name: "guide", template: "react-xr-developer" },
      { name: "guide2", template: "react-xr-developer", enabled: false },
    ]);
    expect([missing.enabled, off.enabled]).toEqual([true, false]);
  });

  it.each([[null], [{}], ["skills"], [[null, 3, { description: "no name" }, { name: "" }]]])(
    "reads %j as no skills",
    (answer) => {
      expect(readInstalledSkills(answer)).toEqual([]);
    },
  );
});
