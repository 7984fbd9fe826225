// The project's UI kit: its components under ui/components and its theme in lib/theme.js, which the
// designer reads and changes one entry at a time.
import { badRequest } from "../lib/http.ts";
import { expressionLiteral, parseModule, type JsxNode } from "../lib/ui-jsx.ts";

export const THEME_FILE = "lib/theme.js";
export const KIT_FILE = "ui/components/index.jsx";

export interface ThemeEntry {
  name: string;
  kind: "color" | "number" | "other";
  value: unknown;
  note?: string;
  /** Where the value's code stands in the file. */
  start: number;
  end: number;
}

const HEX = /^#[0-9a-f]{3,8}$/i;

function themeObject(root: JsxNode): JsxNode | null {
  for (const statement of ((root.program as JsxNode).body as JsxNode[]) ?? []) {
    const declaration =
      statement.type === "ExportNamedDeclaration" ? (statement.declaration as JsxNode | null) : statement;
    if (declaration?.type !== "VariableDeclaration") continue;
    for (const declarator of declaration.declarations as JsxNode[]) {
      const id = declarator.id as JsxNode;
      const init = declarator.init as JsxNode | null;
      if (id.type === "Identifier" && id.name === "theme" && init?.type === "ObjectExpression") return init;
    }
  }
  return null;
}

/** The theme's entries, in file order; null when the file holds no readable theme. */
export function readTheme(code: string): ThemeEntry[] | null {
  const root = parseModule(code);
  const object = root ? themeObject(root) : null;
  if (!object) return null;
  const entries: ThemeEntry[] = [];
  const comments = ((root!.comments as JsxNode[] | undefined) ?? []).filter(
    (entry) => entry.type === "CommentLine",
  );
  for (const property of object.properties as JsxNode[]) {
    if (property.type !== "ObjectProperty" || property.computed) continue;
    const key = property.key as JsxNode;
    const name = key.type === "Identifier" ? key.name : key.type === "StringLiteral" ? key.value : undefined;
    if (typeof name !== "string") continue;
    const valueNode = property.value as JsxNode;
    const read = expressionLiteral(valueNode);
    const value = read ? read.value : code.slice(valueNode.start!, valueNode.end!);
    const kind =
      typeof value === "number" && read
        ? "number"
        : typeof value === "string" && read && HEX.test(value)
          ? "color"
          : "other";
    const comment = comments.find(
      (entry) => entry.start! > property.end! && entry.loc?.start.line === property.loc?.end.line,
    );
    const note = typeof comment?.value === "string" ? comment.value.trim() : undefined;
    entries.push({
      name,
      kind,
      value,
      ...(note ? { note } : {}),
      start: valueNode.start!,
      end: valueNode.end!,
    });
  }
  return entries;
}

/** The theme file with one entry changed; only a text, a finite number or a boolean is written. */
export function setThemeEntry(code: string, name: unknown, value: unknown): string {
  const entries = readTheme(code);
  if (!entries) throw badRequest("the project has no theme to change");
  const entry = entries.find((item) => item.name === name);
  if (!entry) throw badRequest("name must be an entry of the theme");
  const allowed =
    typeof value === "string" ||
    typeof value === "boolean" ||
    (typeof value === "number" && Number.isFinite(value));
  if (!allowed) throw badRequest("the value must be a text, a number or a boolean");
  return code.slice(0, entry.start) + JSON.stringify(value) + code.slice(entry.end);
}

export const THEME_CODE = `// The UI kit's theme: every part reads its colours, sizes and motion from here.
export const theme = {
  surface: "#1b2130", // panel background
  control: "#2b3347", // buttons, toggles and sliders
  text: "#f4f6fb", // letters
  accent: "#ffb347", // chosen and progress
  radius: 0.012, // corner radius in metres
  motion: "gentle", // spring preset of panels
  appear: "rise", // how panels come in
};

export default theme;
`;

export const KIT_CODE = `// The UI kit: panels and controls for the scene, sized in metres and themed by lib/theme.js.
import { theme } from "../../lib/theme.js";

const springs = {
  quick: { duration: 0.2, bounce: 0.1 },
  gentle: { duration: 0.35, bounce: 0 },
  bouncy: { duration: 0.4, bounce: 0.3 },
  slow: { duration: 0.6, bounce: 0 },
};

function part(kind, props, size) {
  return { kind, props, size, spring: springs[props.motion] ?? springs[theme.motion] ?? null };
}

export function Panel({ title, position = [0, 1.3, -0.6], width, height, gap = 0.014, padding = 0.022, grabbable = true, appear = theme.appear, children, ...rest }) {
  return <group position={position} userData={part("Panel", { title, width, height, gap, padding, grabbable, appear, ...rest })}>{children}</group>;
}

export function Row({ gap = 0.014, align = "center", children }) {
  return <group userData={part("Row", { gap, align })}>{children}</group>;
}

export function Column({ gap = 0.014, align = "center", children }) {
  return <group userData={part("Column", { gap, align })}>{children}</group>;
}

export function Button({ label, width = 0.13, height = 0.046, color = theme.control, textColor = theme.text, radius = theme.radius, selected = false, disabled = false, onPress, ...rest }) {
  return <mesh userData={part("Button", { label, color, textColor, radius, selected, disabled, onPress, ...rest }, [width, height])} />;
}

export function Slider({ label, value = 0, min = 0, max = 1, step = 0, width = 0.3, height = 0.062, onChange, ...rest }) {
  return <mesh userData={part("Slider", { label, value, min, max, step, onChange, ...rest }, [width, height])} />;
}

export function Toggle({ label, value = false, width = 0.3, height = 0.044, onChange, ...rest }) {
  return <mesh userData={part("Toggle", { label, value, onChange, ...rest }, [width, height])} />;
}

export function Label({ text, size = 0.017, color = theme.text, weight = 500, align = "center", width }) {
  return <mesh userData={part("Label", { text, size, color, weight, align }, [width ?? 0, size])} />;
}

export function Segmented({ options = ["One", "Two", "Three"], value, width = 0.3, height = 0.044, onChange, ...rest }) {
  return <mesh userData={part("Segmented", { options, value, onChange, ...rest }, [width, height])} />;
}

export function Progress({ label, value = 0.5, width = 0.3, color = theme.accent, ...rest }) {
  return <mesh userData={part("Progress", { label, value, color, ...rest }, [width, 0.02])} />;
}

export function Spacer({ width = 0.02, height = 0.02 }) {
  return <group userData={part("Spacer", {}, [width, height])} />;
}

export function Divider({ width = 0.3 }) {
  return <mesh userData={part("Divider", {}, [width, 0.002])} />;
}
`;
