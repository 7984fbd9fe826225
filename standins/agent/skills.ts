// The agent's skills: the reviewed catalogue (read from the page's own data file, so ids and
// dependencies agree), the skills on this computer, and each project's choices. Kept in memory.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { badRequest, HttpError, notFound } from "../lib/http.ts";

export interface CatalogRecord {
  id: string;
  name: string;
  title: string;
  description: string;
  author: string;
  tools: string[];
  license: string;
  installable: boolean;
  dependencies: string[];
}

/** Requests that fail on purpose, changed by tests while the agent runs. */
export interface SkillFailures {
  /** The computer's list. */
  list?: boolean;
  /** Every project's list. */
  projectList?: boolean;
  /** Catalogue ids whose reviewed text cannot be read. */
  detail?: string[];
  /** Adding a catalogue skill, for the computer or a project. */
  install?: boolean;
  /** Turning a skill on or off for a project. */
  enable?: boolean;
}

interface ComputerSkill {
  name: string;
  description: string;
  enabled: boolean;
  source: string;
  catalogId?: string;
  tools?: string[];
}

export interface SkillAnswer extends ComputerSkill {
  template?: string;
  offInSettings?: boolean;
}

// Joined as a path: bundlers read `new URL(…, import.meta.url)` as an asset of their own.
const catalogFile = join(
  dirname(fileURLToPath(import.meta.url)),
  "../../app/src/catalogs/skills/data/skills.json",
);

export function readSkillCatalog(): Map<string, CatalogRecord> {
  const records = JSON.parse(readFileSync(catalogFile, "utf8")) as CatalogRecord[];
  return new Map(records.map((record) => [record.id, record]));
}

const unavailable = () => new HttpError(503, "The skills store is not responding.");

export class SkillStore {
  private readonly catalog = readSkillCatalog();
  private readonly computer = new Map<string, ComputerSkill>();
  /** Per project: skill name → on for the project. */
  private readonly projectFlags = new Map<string, Map<string, boolean>>();
  /** Per project: catalogue skills added for that project alone. */
  private readonly projectOwn = new Map<string, Map<string, ComputerSkill>>();

  constructor(readonly failures: SkillFailures = {}) {
    this.computer.set("scene-notes", {
      name: "scene-notes",
      description: "The studio's own rules for naming scene objects and writing notes.",
      enabled: true,
      source: "user",
    });
    this.addCatalogTo(this.computer, "gsap-core");
    this.addCatalogTo(this.computer, "threejs-lighting");
    this.computer.get("threejs-lighting")!.enabled = false;
  }

  list(): SkillAnswer[] {
    if (this.failures.list) throw unavailable();
    return [...this.computer.values()].map((skill) => ({ ...skill }));
  }

  addFolder(path: string): void {
    const name = path.split(/[\\/]/).filter(Boolean).pop();
    if (!name) throw badRequest("path must name a folder");
    this.computer.set(name, { name, description: `Skill from ${path}`, enabled: true, source: "user" });
  }

  enable(name: string, enabled: boolean): void {
    const skill = this.computer.get(name);
    if (!skill) throw notFound(`no skill named ${name}`);
    skill.enabled = enabled;
  }

  remove(name: string): void {
    if (!this.computer.delete(name)) throw notFound(`no skill named ${name}`);
  }

  detail(id: string): { markdown: string } {
    const record = this.record(id);
    if (this.failures.detail?.includes(id)) throw unavailable();
    return { markdown: skillMarkdown(record) };
  }

  installCatalog(id: string): void {
    this.checkInstall(id);
    this.addCatalogTo(this.computer, id);
  }

  forProject(projectId: string, template: string): SkillAnswer[] {
    if (this.failures.projectList) throw unavailable();
    const flags = this.projectFlags.get(projectId) ?? new Map<string, boolean>();
    const own = this.projectOwn.get(projectId) ?? new Map<string, ComputerSkill>();
    const answers: SkillAnswer[] = [];
    const templateSkill = `${template.replace(/-developer$/, "")}-guide`;
    answers.push({
      name: templateSkill,
      description: "Where things live in a project of this template and how to check them.",
      enabled: flags.get(templateSkill) ?? true,
      source: "template",
      template,
    });
    for (const skill of own.values()) answers.push({ ...skill, enabled: flags.get(skill.name) ?? true });
    for (const skill of this.computer.values()) {
      if (own.has(skill.name)) continue;
      const answer: SkillAnswer = { ...skill, enabled: skill.enabled && (flags.get(skill.name) ?? false) };
      if (!skill.enabled) answer.offInSettings = true;
      answers.push(answer);
    }
    return answers;
  }

  enableForProject(projectId: string, template: string, name: string, enabled: boolean): void {
    if (this.failures.enable) throw unavailable();
    const known = this.forProject(projectId, template).find((skill) => skill.name === name);
    if (!known) throw notFound(`no skill named ${name}`);
    if (enabled && known.offInSettings) throw badRequest(`${name} is switched off in the settings`);
    this.flags(projectId).set(name, enabled);
  }

  installForProject(projectId: string, id: string): void {
    this.checkInstall(id);
    let own = this.projectOwn.get(projectId);
    if (!own) this.projectOwn.set(projectId, (own = new Map()));
    for (const name of this.addCatalogTo(own, id)) this.flags(projectId).set(name, true);
  }

  forget(projectId: string): void {
    this.projectFlags.delete(projectId);
    this.projectOwn.delete(projectId);
  }

  private flags(projectId: string): Map<string, boolean> {
    let flags = this.projectFlags.get(projectId);
    if (!flags) this.projectFlags.set(projectId, (flags = new Map()));
    return flags;
  }

  private record(id: string): CatalogRecord {
    const record = this.catalog.get(id);
    if (!record) throw notFound(`no catalogue skill ${id}`);
    return record;
  }

  private checkInstall(id: string): void {
    const record = this.record(id);
    if (!record.installable)
      throw badRequest(
        `${record.title} is a research reference: follow its source setup instead of adding it.`,
      );
    if (this.failures.install) throw unavailable();
  }

  /** Adds the skill and its dependencies to `into`, on; answers the names added. */
  private addCatalogTo(into: Map<string, ComputerSkill>, id: string): string[] {
    const ids = [id, ...this.record(id).dependencies];
    return ids.map((skillId) => {
      const record = this.record(skillId);
      into.set(record.name, {
        name: record.name,
        description: record.description,
        enabled: true,
        source: "catalog",
        catalogId: record.id,
        tools: record.tools,
      });
      return record.name;
    });
  }
}

// One skill's text carries the cases the page must render safely: links of every kind, images with
// and without a text alternative, raw HTML, a first-level heading and a later rule.
const fixtureSkill = "xr-session-setup";

function fixtureBody(): string {
  return [
    "## Links",
    "Read [the session reference](references/sessions.md) and [the feature list](../shared/features.md) first.",
    "The [upstream guide](https://immersive-web.example/webxr/) covers the rest.",
    "Do not follow [a script link](javascript:alert(1)), [a local file](file:///etc/passwd),",
    "[a mirror with a password](https://reader:secret@mirror.example/skills/) or [a named mirror](https://reader@mirror.example/skills/).",
    "",
    "## Pictures",
    "![The enter button at the bottom right](images/enter-button.png)",
    "",
    "![](images/untitled.png)",
    "",
    '<img src="x" onerror="alert(1)">',
    "",
    "---",
    "",
    "# Falling back",
    "When the device refuses a session, keep the page usable and say why.",
  ].join("\n");
}

export function skillMarkdown(record: CatalogRecord): string {
  const body =
    record.id === fixtureSkill
      ? fixtureBody()
      : [
          "## When to use it",
          record.description,
          "",
          "## How to work",
          "1. Read the project's layout notes before changing anything.",
          "2. Make the smallest change that shows the result, then check it.",
          "3. Say what you changed and what the user should try.",
        ].join("\n");
  return [
    "---",
    `name: ${record.name}`,
    `description: ${JSON.stringify(record.description)}`,
    `license: ${record.license}`,
    "---",
    "",
    `# ${record.title}`,
    "",
    body,
    "",
  ].join("\n");
}
