// Search parameters of the routes: each member is kept as given or dropped, never defaulted.
import { findSkill } from "../catalogs/skills";
import { isCommunitySort, type CommunitySort } from "./community/communitySorts";

type RawSearch = Record<string, unknown>;

const projectIdPattern = /^[a-z0-9][a-z0-9-]{0,39}$/;

function catalogSkill(value: unknown): string | undefined {
  return typeof value === "string" && findSkill(value) ? value : undefined;
}

function present<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}

export interface CommunitySearch {
  skill?: string;
  sort?: CommunitySort;
}

export function validateCommunitySearch(search: RawSearch): CommunitySearch {
  const sort = isCommunitySort(search.sort) ? search.sort : undefined;
  return present({ skill: catalogSkill(search.skill), sort });
}

export interface SettingsSearch {
  section?: string;
}

export function validateSettingsSearch(search: RawSearch): SettingsSearch {
  return present({ section: typeof search.section === "string" ? search.section : undefined });
}

export interface SkillsSearch {
  skill?: string;
  project?: string;
}

export function validateSkillsSearch(search: RawSearch): SkillsSearch {
  const project =
    typeof search.project === "string" && projectIdPattern.test(search.project) ? search.project : undefined;
  return present({ skill: catalogSkill(search.skill), project });
}

export interface ProjectSearch {
  panel?: "skills";
}

export function validateProjectSearch(search: RawSearch): ProjectSearch {
  return search.panel === "skills" ? { panel: "skills" } : {};
}
