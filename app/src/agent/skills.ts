// The agent's skills: those on this computer, those of one project, and adding reviewed skills from
// the page's catalogue. Answers are read member by member; a member of the wrong type is absent.
import { escaped, send } from "./endpoint";
import { agentJson } from "./request";

export interface InstalledSkill {
  name: string;
  description: string;
  enabled: boolean;
  source: string;
  catalogId?: string;
  template?: string;
  tools?: string[];
  offInSettings?: boolean;
}

export interface SkillDetail {
  markdown: string;
}

const textOr = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const optionalText = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

function readSkill(value: unknown): InstalledSkill | null {
  if (typeof value !== "object" || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.name !== "string" || record.name === "") return null;
  const template = optionalText(record.template);
  const skill: InstalledSkill = {
    name: record.name,
    description: textOr(record.description),
    // A template skill counts as on unless it says otherwise.
    enabled: template === undefined ? record.enabled === true : record.enabled !== false,
    source: textOr(record.source),
  };
  const catalogId = optionalText(record.catalogId);
  if (catalogId !== undefined) skill.catalogId = catalogId;
  if (template !== undefined) skill.template = template;
  if (Array.isArray(record.tools)) skill.tools = record.tools.filter((tool) => typeof tool === "string");
  if (record.offInSettings === true) skill.offInSettings = true;
  return skill;
}

/** The installed-skill records of an answer; anything that is not one is left out. */
export function readInstalledSkills(value: unknown): InstalledSkill[] {
  if (!Array.isArray(value)) return [];
  return value.map(readSkill).filter((skill) => skill !== null);
}

function readDetail(value: unknown): SkillDetail {
  const markdown =
    typeof value === "object" && value !== null ? (value as { markdown?: unknown }).markdown : undefined;
  return { markdown: textOr(markdown) };
}

const projectPath = (projectId: string) => `/projects/${escaped(projectId)}/skills`;

export const skillEndpoints = {
  list: async (): Promise<InstalledSkill[]> => readInstalledSkills(await agentJson("/skills")),
  add: (path: string) => agentJson<void>("/skills", send("POST", { path })),
  enable: (name: string, enabled: boolean) =>
    agentJson<void>(`/skills/${escaped(name)}`, send("PUT", { enabled })),
  remove: (name: string) => agentJson<void>(`/skills/${escaped(name)}`, send("DELETE")),
  catalogDetail: async (catalogId: string): Promise<SkillDetail> =>
    readDetail(await agentJson(`/skills/catalog/${escaped(catalogId)}`)),
  installCatalog: (catalogId: string) =>
    agentJson<void>(`/skills/catalog/${escaped(catalogId)}`, send("POST")),
  forProject: async (projectId: string): Promise<InstalledSkill[]> =>
    readInstalledSkills(await agentJson(projectPath(projectId))),
  enableForProject: (projectId: string, name: string, enabled: boolean) =>
    agentJson<void>(`${projectPath(projectId)}/${escaped(name)}`, send("PUT", { enabled })),
  installForProject: (projectId: string, catalogId: string) =>
    agentJson<void>(`${projectPath(projectId)}/catalog/${escaped(catalogId)}`, send("POST")),
};

export const skillKeys = {
  skills: ["skills"] as const,
  /** Every project's list, for invalidating them all at once. */
  allProjectSkills: ["project-skills"] as const,
  projectSkills: (projectId: string) => ["project-skills", projectId] as const,
  detail: (id: string) => ["skill-detail", id] as const,
};
