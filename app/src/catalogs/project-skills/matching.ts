// How the project panel names, describes and finds the agent's skills.
import type { InstalledSkill } from "../../agent";
import { findSkill, hasEveryWord, queryWords } from "../skills";

/** The catalogue title when the skill came from the catalogue, else its own name. */
export function skillTitle(skill: InstalledSkill): string {
  return (skill.catalogId !== undefined && findSkill(skill.catalogId)?.title) || skill.name;
}

/** The catalogue description when the skill has a known catalogue id, else its own. */
export function skillDescription(skill: InstalledSkill): string {
  return (skill.catalogId !== undefined && findSkill(skill.catalogId)?.description) || skill.description;
}

/** Every word of the search occurs in the skill's name, description or catalogue title (no word limit). */
export function matchesComputerSkill(skill: InstalledSkill, search: string): boolean {
  const title = skill.catalogId !== undefined ? (findSkill(skill.catalogId)?.title ?? "") : "";
  return hasEveryWord(
    [skill.name, skill.description, title].join(" ").toLocaleLowerCase(),
    queryWords(search),
  );
}
