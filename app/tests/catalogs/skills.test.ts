// The skills directory: its data as it must read, the lookup and the search rule.
import { describe, expect, it } from "vitest";
import catalogText from "../../src/catalogs/skills/data/skills.json?raw";
import {
  findSkill,
  searchSkills,
  skillCategories,
  skillsCatalog,
  skillTools,
} from "../../src/catalogs/skills";
import { skillList } from "./skillList";

const keys = [
  "id",
  "name",
  "title",
  "description",
  "author",
  "categories",
  "tools",
  "requirements",
  "source",
  "revision",
  "license",
  "licenseUrl",
  "reviewed",
  "digest",
  "instructionHash",
  "fileCount",
  "bytes",
  "installable",
  "note",
  "dependencies",
];

const makers = [
  "glasses-camera-capture",
  "glasses-small-display",
  "glasses-voice-interactions",
  "immersive-film-review",
  "tabletop-ar-placement",
];
const references = [
  "3dgs-articulated-reasoner",
  "3dgs-compression-deploy",
  "3dgs-engineering-guide",
  "hyperframes-motion-reel",
];
const notes = {
  upstream:
    "Reviewed source snapshot. Runtime packages, accounts and hardware are separate; test the result in your project.",
  maker:
    "Quillmoor guidance based on the current public workflow. Hardware checks remain separate from emulation.",
  research:
    "Research reference. This skill relies on the larger upstream research repository; follow its source setup rather than installing an incomplete copy.",
  hyperframes:
    "Requires the separate HyperFrames skill pack. Read the source setup; this entry is a reference, not an incomplete installation.",
};
const blenderChildren = [
  "blender-animation",
  "blender-asset-qa",
  "blender-character-rigging",
  "blender-export-pipelines",
  "blender-facial-shapekeys",
  "blender-game-optimization",
  "blender-lighting-lookdev",
  "blender-pbr-materials",
  "blender-rendering",
  "blender-retopology-uv",
  "blender-texture-baking",
];
const alsoAssetQa = ["blender-export-pipelines", "blender-game-optimization", "blender-texture-baking"];

const ids = (list: readonly { id: string }[]) => list.map((skill) => skill.id);

describe("the skills data", () => {
  it("is one array of 74 objects with exactly the record's keys, in order", () => {
    const raw = JSON.parse(catalogText) as Record<string, unknown>[];
    expect(raw).toHaveLength(74);
    for (const record of raw) expect(Object.keys(record), String(record.id)).toEqual(keys);
  });

  it("reads as the directory's list: ids, titles, categories and tools, in title order", () => {
    expect(skillsCatalog.map((s) => [s.id, s.title, s.categories, s.tools])).toEqual(skillList);
    const titles = skillsCatalog.map((s) => s.title.toLowerCase());
    expect(titles).toEqual([...titles].sort());
  });

  it("names each skill by its id but one, and gives the maker's five to Quillmoor", () => {
    expect(skillsCatalog.filter((s) => s.name !== s.id).map((s) => [s.id, s.name])).toEqual([
      ["lottie-motion-design", "motion-design"],
    ]);
    expect(ids(skillsCatalog.filter((s) => s.author === "Quillmoor")).sort()).toEqual(makers);
  });

  it("carries the four notes and marks the four references not installable", () => {
    const noteOf = (id: string) => findSkill(id)!.note;
    for (const id of makers) expect(noteOf(id)).toBe(notes.maker);
    for (const id of references.slice(0, 3)) expect(noteOf(id)).toBe(notes.research);
    expect(noteOf("hyperframes-motion-reel")).toBe(notes.hyperframes);
    expect(skillsCatalog.filter((s) => s.note === notes.upstream)).toHaveLength(65);
    expect(ids(skillsCatalog.filter((s) => !s.installable)).sort()).toEqual(references);
    expect(skillsCatalog.filter((s) => s.installable)).toHaveLength(70);
  });

  it("gives dependencies to the Blender skills only, all of them catalogue ids", () => {
    const withDependencies = skillsCatalog.filter((s) => s.dependencies.length > 0);
    expect(ids(withDependencies).sort()).toEqual(blenderChildren);
    for (const skill of withDependencies) {
      expect(skill.dependencies, skill.id).toEqual(
        alsoAssetQa.includes(skill.id) ? ["blender-core", "blender-asset-qa"] : ["blender-core"],
      );
    }
    const categoryIds = new Set(skillCategories.map((c) => c.id));
    for (const skill of skillsCatalog) {
      for (const id of skill.dependencies) expect(findSkill(id), id).toBeDefined();
      expect(skill.categories.length, skill.id).toBeGreaterThanOrEqual(1);
      expect(skill.categories.length, skill.id).toBeLessThanOrEqual(3);
      for (const id of skill.categories) expect(categoryIds.has(id), id).toBe(true);
    }
  });

  it("counts 62 MIT and 12 Apache-2.0 licences, all reviewed on one day", () => {
    expect(skillsCatalog.filter((s) => s.license === "MIT")).toHaveLength(62);
    expect(skillsCatalog.filter((s) => s.license === "Apache-2.0")).toHaveLength(12);
    expect(new Set(skillsCatalog.map((s) => s.reviewed))).toEqual(new Set(["2026-10-22"]));
  });

  it("writes revisions, hashes, sources and licence addresses in their forms", () => {
    const hex64 = /^[0-9a-f]{64}$/;
    for (const skill of skillsCatalog) {
      const maker = makers.includes(skill.id);
      expect(skill.revision, skill.id).toMatch(maker ? /^\d{4}-\d{2}-\d{2}$/ : /^[0-9a-f]{40}$/);
      expect(skill.digest, skill.id).toMatch(hex64);
      expect(skill.instructionHash, skill.id).toMatch(hex64);
      expect(skill.id, skill.id).toMatch(/^[a-z0-9-]+$/);
      if (maker) {
        expect(skill.source).toBe(`/skills/${skill.id}.md`);
        expect(skill.licenseUrl).toBe(`/api/skills/${skill.id}/license`);
      } else {
        const source = new URL(skill.source);
        expect(source.protocol).toBe("https:");
        expect(source.hostname.endsWith(".example"), skill.id).toBe(true);
        expect(skill.source, skill.id).toContain(skill.revision);
      }
    }
  });

  it("has file counts and sizes whose ends are those of the directory", () => {
    const counts = skillsCatalog.map((s) => s.fileCount);
    const sizes = skillsCatalog.map((s) => s.bytes);
    expect([Math.min(...counts), Math.max(...counts)]).toEqual([2, 18]);
    expect([Math.min(...sizes), Math.max(...sizes)]).toEqual([2092, 60322]);
    for (const value of [...counts, ...sizes]) expect(Number.isInteger(value)).toBe(true);
  });

  it("offers every tool name once, in plain character order", () => {
    expect(skillTools).toEqual([
      "Blender",
      "GSAP",
      "HyperFrames",
      "Three.js",
      "Unity",
      "Unreal Engine",
      "WebXR",
    ]);
  });
});

describe("findSkill", () => {
  it.each([
    ["blender-core", "Blender foundations"],
    ["motion-design", undefined],
    ["Blender-Core", undefined],
    ["", undefined],
    ["__proto__", undefined],
    ["constructor", undefined],
  ])("%j gives %j", (id, title) => {
    expect(findSkill(id)?.title).toBe(title);
  });
});

describe("searchSkills", () => {
  const search = (options: Parameters<typeof searchSkills>[1]) => ids(searchSkills(skillsCatalog, options));

  it("gives every record, in order, with no words, category or tool", () => {
    expect(search({})).toEqual(ids(skillsCatalog));
    expect(search({ q: "   " })).toEqual(ids(skillsCatalog));
  });

  it("needs every word somewhere in the searched fields", () => {
    const both = search({ q: "blender rigging" });
    expect(both).toEqual(["blender-character-rigging"]);
    for (const id of search({ q: "gsap react" })) expect(["gsap-react"]).toContain(id);
  });

  it("ignores letter case and surrounding blanks", () => {
    expect(search({ q: "  SHADERS  " })).toEqual(search({ q: "shaders" }));
    expect(search({ q: "shaders" }).length).toBeGreaterThan(0);
  });

  it("matches through a category title", () => {
    const splats = ids(skillsCatalog.filter((s) => s.categories.includes("splats")));
    expect(search({ q: "splats" })).toEqual(expect.arrayContaining(splats));
    // Its own text never says "splats"; its category does.
    expect(findSkill("3dgs-articulated-reasoner")!.description.toLowerCase()).not.toContain("splats");
  });

  it("matches the author and the skill's own name", () => {
    expect(search({ q: "quillmoor" }).sort()).toEqual(makers);
    expect(search({ q: "motion-design principles" })).toEqual(["lottie-motion-design"]);
  });

  it("judges a long query by its first 12 words", () => {
    const twelve =
      "blender blender blender blender blender blender blender blender blender blender blender core";
    expect(search({ q: `${twelve} nowhere-to-be-found` })).toEqual(search({ q: twelve }));
    expect(search({ q: twelve })).toContain("blender-core");
  });

  it("filters by category and by whole tool names", () => {
    expect(search({ category: "glasses" }).sort()).toEqual([
      "glasses-camera-capture",
      "glasses-small-display",
      "glasses-voice-interactions",
    ]);
    const unity = search({ tool: "Unity" });
    expect(unity).toContain("unity-physics");
    expect(unity).not.toContain("unreal-niagara");
    expect(search({ tool: "Unreal" })).toEqual([]);
    expect(search({ tool: "Blender", category: "animation", q: "face" })).toEqual([
      "blender-facial-shapekeys",
    ]);
  });
});
