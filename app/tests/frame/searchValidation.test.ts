import { describe, expect, it, vi } from "vitest";

// A catalogue with one known skill.
vi.mock("../../src/catalogs/skills", () => ({
  findSkill: (id: string) => (id === "gaussian-splats" ? { id, title: "Gaussian splats" } : undefined),
}));

const { validateCommunitySearch, validateProjectSearch, validateSettingsSearch, validateSkillsSearch } =
  await import("../../src/frame/searchValidation");

describe("route search validation", () => {
  it.each<[string, (search: Record<string, unknown>) => object, Record<string, unknown>, object]>([
    ["community: an unknown sort is dropped", validateCommunitySearch, { sort: "popular" }, {}],
    ["community: a known sort is kept", validateCommunitySearch, { sort: "likes" }, { sort: "likes" }],
    ["community: every listed sort", validateCommunitySearch, { sort: "following" }, { sort: "following" }],
    [
      "community: a catalogue skill is kept",
      validateCommunitySearch,
      { skill: "gaussian-splats" },
      { skill: "gaussian-splats" },
    ],
    [
      "community: an unknown skill is dropped",
      validateCommunitySearch,
      { skill: "nope", sort: "new" },
      { sort: "new" },
    ],
    [
      "settings: any text is kept",
      validateSettingsSearch,
      { section: "anything at all" },
      { section: "anything at all" },
    ],
    ["settings: a number is dropped", validateSettingsSearch, { section: 3 }, {}],
    ["skills: an uppercase project id is dropped", validateSkillsSearch, { project: "My-Project" }, {}],
    ["skills: a one-letter project id is kept", validateSkillsSearch, { project: "a" }, { project: "a" }],
    [
      "skills: a 40-character project id is kept",
      validateSkillsSearch,
      { project: "a".repeat(40) },
      { project: "a".repeat(40) },
    ],
    ["skills: a 41-character project id is dropped", validateSkillsSearch, { project: "a".repeat(41) }, {}],
    ["skills: a leading dash is dropped", validateSkillsSearch, { project: "-a" }, {}],
    [
      "skills: a skill outside the catalogue is dropped",
      validateSkillsSearch,
      { skill: "nope", project: "p-1" },
      { project: "p-1" },
    ],
    [
      "skills: a catalogue skill is kept",
      validateSkillsSearch,
      { skill: "gaussian-splats" },
      { skill: "gaussian-splats" },
    ],
    ["project: panel history is dropped", validateProjectSearch, { panel: "history" }, {}],
    ["project: panel skills is kept", validateProjectSearch, { panel: "skills" }, { panel: "skills" }],
    [
      "project: other members are dropped",
      validateProjectSearch,
      { panel: "skills", extra: 1 },
      { panel: "skills" },
    ],
  ])("%s", (_case, validate, search, expected) => {
    expect(validate(search)).toStrictEqual(expected);
  });
});
