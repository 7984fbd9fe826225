// The built-in project templates, in catalogue order, completed once when the module loads. A
// project is created with a template's id alone; the long texts travel with the page as data.
import { stripFinalNewline } from "../dataText";
import { reactXrBaseText, webLayoutText, xrRulesText } from "./sharedTexts";

export type TemplateKind = "web" | "unity" | "unreal" | "visionos";

export interface Template {
  label: string;
  kind: TemplateKind;
  base?: string;
  hint: string;
  tagline: string;
  instructions: string;
  layout: string;
  ideas: readonly string[];
}

/** A template as written in its data folder, before completion. */
export interface TemplateSource {
  label: string;
  kind: TemplateKind;
  base?: string;
  hint: string;
  tagline: string;
  instructions: string;
  layoutExtra: string;
  ideas: readonly string[];
}

export const firstTemplateId = "react-xr-developer";

// The catalogue order; each id names a folder under data/.
const catalogOrder = [
  firstTemplateId,
  "splat-world-developer",
  "world-explorer-developer",
  "world-game-developer",
  "webgpu-splats-developer",
  "scanned-room-developer",
  "product-studio-developer",
  "xr-game-developer",
  "spatial-ui-developer",
  "crossplatform-developer",
  "display-glasses-developer",
  "expo-quest-developer",
  "glasses-journal-developer",
  "meta-glasses-developer",
  "multiuser-developer",
  "unity-androidxr-developer",
  "unity-ar-developer",
  "unity-quest-developer",
  "unity-xreal-developer",
  "unreal-xr-developer",
  "visionos-developer",
  "web-ar-developer",
] as const;

const fields = import.meta.glob<string>("./data/*/template.json", {
  query: "?raw",
  import: "default",
  eager: true,
});
const instructionFiles = import.meta.glob<string>("./data/*/instructions.md", {
  query: "?raw",
  import: "default",
  eager: true,
});
const layoutFiles = import.meta.glob<string>("./data/*/layout.md", {
  query: "?raw",
  import: "default",
  eager: true,
});

function readSource(id: string): TemplateSource {
  const short = JSON.parse(fields[`./data/${id}/template.json`]) as Omit<
    TemplateSource,
    "instructions" | "layoutExtra"
  >;
  return {
    label: short.label,
    kind: short.kind,
    ...(short.base === undefined ? {} : { base: short.base }),
    hint: short.hint,
    tagline: short.tagline,
    instructions: stripFinalNewline(instructionFiles[`./data/${id}/instructions.md`]),
    layoutExtra: stripFinalNewline(layoutFiles[`./data/${id}/layout.md`]),
    ideas: short.ideas,
  };
}

/** The written first template (its instructions are its first line) and the other 21 sources. */
export const firstTemplateSource = readSource(firstTemplateId);
export const templateSources: ReadonlyMap<string, TemplateSource> = new Map(
  catalogOrder.slice(1).map((id) => [id, readSource(id)]),
);

export function isNativeKind(kind: TemplateKind): boolean {
  return kind !== "web";
}

function completed(source: TemplateSource): Template {
  const native = isNativeKind(source.kind);
  return {
    label: source.label,
    kind: source.kind,
    ...(source.base === undefined ? {} : { base: source.base }),
    hint: source.hint,
    tagline: source.tagline,
    instructions: native ? source.instructions : `${source.instructions}\n${xrRulesText}`,
    layout: native ? source.layoutExtra : webLayoutText(source.layoutExtra),
    ideas: source.ideas,
  };
}

function firstTemplate(source: TemplateSource): Template {
  return {
    ...completed(source),
    instructions: `${source.instructions}\n\n${reactXrBaseText}`,
  };
}

export const templateCatalog: ReadonlyMap<string, Template> = new Map([
  [firstTemplateId, firstTemplate(firstTemplateSource)],
  ...[...templateSources].map(([id, source]) => [id, completed(source)] as const),
]);

export const templateIds: readonly string[] = [...templateCatalog.keys()];

export function isTemplateId(text: string): boolean {
  return templateCatalog.has(text);
}

/** The title the settings give a template's skills: its label, or the id when it is not built in. */
export function templateLabel(id: string): string {
  return templateCatalog.get(id)?.label ?? id;
}
