// The reviewed directory of skills the user can add, and its ten categories. One JSON text, parsed
// once when the module loads; it never changes afterwards.
import catalogText from "./data/skills.json?raw";

export type SkillCategoryId =
  | "xr"
  | "3d"
  | "animation"
  | "glasses"
  | "assets"
  | "splats"
  | "games"
  | "film"
  | "performance"
  | "accessibility";

export interface SkillCategory {
  id: SkillCategoryId;
  title: string;
  description: string;
}

export interface CatalogSkill {
  id: string;
  name: string;
  title: string;
  description: string;
  author: string;
  categories: readonly SkillCategoryId[];
  tools: readonly string[];
  requirements: string;
  source: string;
  revision: string;
  license: string;
  licenseUrl: string;
  reviewed: string;
  digest: string;
  instructionHash: string;
  fileCount: number;
  bytes: number;
  installable: boolean;
  note: string;
  dependencies: readonly string[];
}

export const skillCategories: readonly SkillCategory[] = [
  {
    id: "xr",
    title: "XR & AR",
    description: "Sessions, hands, controllers and comfortable interaction in immersive scenes.",
  },
  {
    id: "3d",
    title: "3D & rendering",
    description: "Build scenes, light materials and work with geometry and shaders.",
  },
  {
    id: "animation",
    title: "Animation",
    description: "Timing, easing, motion planning and expressive movement.",
  },
  {
    id: "glasses",
    title: "AI glasses",
    description: "Camera, voice and small-display experiences for wearable devices.",
  },
  {
    id: "assets",
    title: "Characters & assets",
    description: "Rig characters, animate faces and prepare models for real-time use.",
  },
  {
    id: "splats",
    title: "Gaussian splats",
    description: "Research, compression and deployment of captured 3D scenes.",
  },
  {
    id: "games",
    title: "Games & native engines",
    description: "Gameplay, input, physics and animation in Unity and Unreal Engine.",
  },
  {
    id: "film",
    title: "Film & motion design",
    description: "Camera composition, editing rhythm and films made in code.",
  },
  {
    id: "performance",
    title: "Performance & testing",
    description: "Measure frame time, reduce rendering cost and test real interactions.",
  },
  {
    id: "accessibility",
    title: "Accessibility",
    description: "Comfortable motion and interfaces people can use with different inputs.",
  },
];

export const skillsCatalog: readonly CatalogSkill[] = JSON.parse(catalogText) as CatalogSkill[];

// Ids come from links and addresses, so they are looked up in a Map, never as object keys.
const byId: ReadonlyMap<string, CatalogSkill> = new Map(skillsCatalog.map((skill) => [skill.id, skill]));
const categoryTitles: ReadonlyMap<string, string> = new Map(skillCategories.map((c) => [c.id, c.title]));

export function findSkill(id: string): CatalogSkill | undefined {
  return byId.get(id);
}

export function categoryTitle(id: string): string | undefined {
  return categoryTitles.get(id);
}

/** Every tool name of the catalogue once, in plain character order. */
export const skillTools: readonly string[] = [
  ...new Set(skillsCatalog.flatMap((skill) => skill.tools)),
].sort();

export interface SkillSearch {
  q?: string;
  category?: string;
  tool?: string;
}

const maxWords = 12;

/** The lower-cased words of a query, split at white space. */
export function queryWords(q: string): string[] {
  return q
    .trim()
    .toLocaleLowerCase()
    .split(/\s+/)
    .filter((word) => word !== "");
}

/** True when every word occurs somewhere in `haystack` (already lower-cased). */
export function hasEveryWord(haystack: string, words: readonly string[]): boolean {
  return words.every((word) => haystack.includes(word));
}

// Records never change, so each one's searched text is made once, on its first search.
const searchedTexts = new WeakMap<CatalogSkill, string>();

function searchedText(skill: CatalogSkill): string {
  let text = searchedTexts.get(skill);
  if (text === undefined) {
    const categories = skill.categories.map((id) => categoryTitle(id) ?? "");
    const fields = [skill.title, skill.description, skill.author, skill.name, skill.tools.join(" ")];
    text = [...fields, categories.join(" ")].join(" ").toLocaleLowerCase();
    searchedTexts.set(skill, text);
  }
  return text;
}

export function searchSkills(
  skills: readonly CatalogSkill[],
  { q = "", category = "", tool = "" }: SkillSearch = {},
): CatalogSkill[] {
  const words = queryWords(q).slice(0, maxWords);
  return skills.filter(
    (skill) =>
      (category === "" || (skill.categories as readonly string[]).includes(category)) &&
      (tool === "" || skill.tools.includes(tool)) &&
      hasEveryWord(searchedText(skill), words),
  );
}
