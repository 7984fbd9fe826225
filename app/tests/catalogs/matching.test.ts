// The project panel's names, descriptions and search over the computer's skills.
import { describe, expect, it } from "vitest";
import type { InstalledSkill } from "../../src/agent";
import {
  matchesComputerSkill,
  skillDescription,
  skillTitle,
} from "../../src/catalogs/project-skills/matching";
import { findSkill } from "../../src/catalogs/skills";

const own: InstalledSkill = {
  name: "scene-notes",
  description: "House rules for naming.",
  enabled: false,
  source: "user",
};
const fromCatalog: InstalledSkill = {
  name: "blender-core",
  description: "its own words",
  enabled: false,
  source: "catalog",
  catalogId: "blender-core",
};
const unknownId: InstalledSkill = { ...fromCatalog, name: "old-skill", catalogId: "retired-skill" };

describe("names and descriptions", () => {
  it.each([
    [own, "scene-notes", "House rules for naming."],
    [fromCatalog, "Blender foundations", findSkill("blender-core")!.description],
    [unknownId, "old-skill", "its own words"],
  ])("%#", (skill, title, description) => {
    expect(skillTitle(skill)).toBe(title);
    expect(skillDescription(skill)).toBe(description);
  });
});

describe("matching a computer skill", () => {
  it.each([
    [own, "", true],
    [own, "house NAMING", true],
    [own, "house blender", false],
    [fromCatalog, "foundations", true],
    [fromCatalog, "own words", true],
    [unknownId, "foundations", false],
    // No limit on the number of words: the 13th still counts.
    [own, "rules rules rules rules rules rules rules rules rules rules rules rules missing", false],
  ])("%# %j", (skill, search, expected) => {
    expect(matchesComputerSkill(skill, search)).toBe(expected);
  });
});
