// The UI panel designer's edits of the project's code: one element of a panel, its edits, the
// kit's theme, the kit itself and the exports to other platforms.
import { escaped, send } from "./endpoint";
import { agentJson, agentRead } from "./request";
import type { FragmentUpdate } from "./runs";

export interface UiProp {
  name: string;
  value: unknown;
  /** The value is a plain literal the designer may change. */
  literal: boolean;
  /** The theme entry the value refers to. */
  token?: string;
  /** The prop's own code: its name, an equals sign and the value's code. */
  code: string;
}

export interface UiElement {
  source: string;
  signature: string;
  code: string;
  kind: string;
  props: UiProp[];
  movable: boolean;
  container: boolean;
  accepts?: string[];
}

export interface UiPlace {
  source: string;
  signature: string;
}

export type UiValue = unknown;

export type UiEdit =
  | { op: "set"; name: string; value: UiValue }
  | { op: "props"; values: Record<string, UiValue> }
  | { op: "move"; by: -1 | 1 }
  | { op: "duplicate" }
  | { op: "remove" }
  | { op: "insert"; kind: string; where: "inside" | "after" }
  | { op: "place"; target: UiPlace; where: "inside" | "before" | "after" };

export interface UiEditAnswer {
  event: FragmentUpdate;
  selection?: UiPlace;
}

export interface UiThemeEntry {
  name: string;
  kind: string;
  value: unknown;
  note?: string;
}

export interface UiExportFile {
  name: string;
  code: string;
}

export interface UiExport {
  files: UiExportFile[];
  notes: string[];
}

const ui = (id: string, rest: string) => `/projects/${escaped(id)}/ui/${rest}`;

/** Every value of the query is escaped, the signature and target too: they hold "&", "=" and "+". */
const located = (source: string, signature: string) =>
  `source=${escaped(source)}&signature=${escaped(signature)}`;

export const uiEndpoints = {
  /** Null when the agent has no element there. */
  element: (id: string, source: string, signature: string) =>
    agentRead<UiElement | null>(ui(id, `element?${located(source, signature)}`), null),
  edit: (id: string, source: string, signature: string, edit: UiEdit, draft = false) =>
    agentJson<UiEditAnswer>(ui(id, "edit"), send("POST", { source, signature, edit, draft })),
  theme: (id: string) => agentRead<{ theme: UiThemeEntry[] }>(ui(id, "theme"), { theme: [] }),
  setTheme: (id: string, name: string, value: UiValue) =>
    agentJson<{ event: FragmentUpdate }>(ui(id, "theme"), send("POST", { name, value })),
  export: (id: string, source: string, signature: string, target: string) =>
    agentRead<UiExport>(ui(id, `export?${located(source, signature)}&target=${escaped(target)}`), {
      files: [],
      notes: [],
    }),
  addKit: (id: string) => agentJson<{ events: FragmentUpdate[] }>(ui(id, "kit"), send("POST", {})),
};

export const uiKeys = {
  /** Every element read of a project: what a code change makes stale. */
  elements: (projectId: string) => ["ui-element", projectId] as const,
  element: (projectId: string, source: string, signature: string) =>
    [...uiKeys.elements(projectId), source, signature] as const,
  theme: (projectId: string) => ["ui-theme", projectId] as const,
  export: (projectId: string, source: string, signature: string, target: string) =>
    ["ui-export", projectId, source, signature, target] as const,
};
