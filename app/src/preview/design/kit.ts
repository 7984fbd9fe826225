// The project's UI kit as the designer knows it: the fields each component offers, the parts a user
// can add, the spring presets and the prompt that asks the agent for a first panel.
import type { UiElement } from "../../agent";

export type UiFieldType = "text" | "vec3" | "number" | "boolean" | "select" | "color" | "spring" | "list";

export interface UiField {
  name: string;
  label: string;
  type: UiFieldType;
  step?: number;
  min?: number;
  max?: number;
  options?: readonly string[];
  fallback?: unknown;
  group?: "motion";
}

const size = (w: number, h: number): UiField[] => [
  { name: "width", label: "Width", type: "number", step: 0.005, min: 0.01, fallback: w },
  { name: "height", label: "Height", type: "number", step: 0.002, min: 0.01, fallback: h },
];

const spring = (preset: string): UiField => ({
  name: "motion",
  label: "Spring",
  type: "spring",
  fallback: preset,
  group: "motion",
});

const label: UiField = { name: "label", label: "Label", type: "text" };
const gap: UiField = { name: "gap", label: "Gap", type: "number", step: 0.001, min: 0, fallback: 0.014 };
const padding: UiField = {
  name: "padding",
  label: "Padding",
  type: "number",
  step: 0.001,
  min: 0,
  fallback: 0.022,
};
const line: UiField[] = [
  gap,
  { name: "align", label: "Align", type: "select", options: ["start", "center", "end"], fallback: "center" },
];

export const uiKitFields: Readonly<Record<string, readonly UiField[]>> = Object.assign(Object.create(null), {
  Panel: [
    { name: "title", label: "Title", type: "text" },
    { name: "position", label: "Position", type: "vec3", step: 0.01 },
    { name: "width", label: "Width", type: "number", step: 0.005, min: 0.02 },
    { name: "height", label: "Height", type: "number", step: 0.005, min: 0.02 },
    gap,
    padding,
    { name: "grabbable", label: "Can be moved", type: "boolean", fallback: true },
    {
      name: "appear",
      label: "Comes in",
      type: "select",
      options: ["rise", "pop", "tilt", "none"],
      fallback: "rise",
      group: "motion",
    },
    spring("gentle"),
  ],
  Button: [
    label,
    ...size(0.13, 0.046),
    { name: "color", label: "Colour", type: "color", fallback: "#2b3347" },
    { name: "textColor", label: "Text colour", type: "color", fallback: "#f4f6fb" },
    { name: "radius", label: "Corner radius", type: "number", step: 0.001, min: 0 },
    { name: "selected", label: "Selected", type: "boolean", fallback: false },
    { name: "disabled", label: "Disabled", type: "boolean", fallback: false },
    spring("quick"),
  ],
  Slider: [
    label,
    { name: "value", label: "Value", type: "number", step: 0.01, fallback: 0 },
    { name: "min", label: "Minimum", type: "number", step: 0.1, fallback: 0 },
    { name: "max", label: "Maximum", type: "number", step: 0.1, fallback: 1 },
    { name: "step", label: "Step", type: "number", step: 0.01, min: 0, fallback: 0 },
    ...size(0.3, 0.062),
    spring("quick"),
  ],
  Toggle: [
    label,
    { name: "value", label: "On", type: "boolean", fallback: false },
    ...size(0.3, 0.044),
    spring("quick"),
  ],
  Label: [
    { name: "text", label: "Text", type: "text" },
    { name: "size", label: "Letter size", type: "number", step: 0.001, min: 0.004, fallback: 0.017 },
    { name: "color", label: "Colour", type: "color", fallback: "#f4f6fb" },
    { name: "weight", label: "Weight", type: "number", step: 50, min: 100, max: 900, fallback: 500 },
    {
      name: "align",
      label: "Align",
      type: "select",
      options: ["left", "center", "right"],
      fallback: "center",
    },
    { name: "width", label: "Width", type: "number", step: 0.005, min: 0.01 },
  ],
  Row: line,
  Column: line,
  Segmented: [
    { name: "options", label: "Options", type: "list", fallback: ["One", "Two", "Three"] },
    { name: "value", label: "Chosen", type: "text" },
    ...size(0.3, 0.044),
    spring("quick"),
  ],
  Progress: [
    label,
    { name: "value", label: "Value", type: "number", step: 0.05, min: 0, max: 1, fallback: 0.5 },
    { name: "width", label: "Width", type: "number", step: 0.005, min: 0.02, fallback: 0.3 },
    { name: "color", label: "Colour", type: "color", fallback: "#ffb347" },
    spring("gentle"),
  ],
  Spacer: size(0.02, 0.02),
  Divider: [{ name: "width", label: "Width", type: "number", step: 0.005, min: 0.02, fallback: 0.3 }],
});

/** The kit's fields of a component; none for a kind the kit does not have. */
export function kitFieldsOf(kind: string): readonly UiField[] {
  return Object.hasOwn(uiKitFields, kind) ? uiKitFields[kind] : [];
}

export const uiKitInsertKinds = [
  "Button",
  "Slider",
  "Toggle",
  "Segmented",
  "Progress",
  "Label",
  "Divider",
  "Spacer",
  "Row",
  "Column",
] as const;

export interface SpringPreset {
  duration: number;
  bounce: number;
}

export const springPresets: Readonly<Record<string, SpringPreset>> = Object.assign(Object.create(null), {
  quick: { duration: 0.2, bounce: 0.1 },
  gentle: { duration: 0.35, bounce: 0 },
  bouncy: { duration: 0.4, bounce: 0.3 },
  slow: { duration: 0.6, bounce: 0 },
});

export const springChoices = ["quick", "gentle", "bouncy", "slow", "none"] as const;

export const addPanelPrompt =
  "Add a panel made with the UI kit in ui/components (Panel, Row, Column, Button, Toggle, Slider, Segmented, Progress, Label) to the scene, at arm's length (position [0, 1.3, -0.6]), with a title and a few controls that suit this app. Import the parts from ui/components and leave the kit's own files as they are.";

/** The same ask where the project already has the kit. */
export const addPanelPromptWithKit = addPanelPrompt.replace("ui/components", "the project's UI kit");

/** The inspector's fields of an element; with `accepts`, only those it takes or already has. */
export function uiFieldsFor(element: Pick<UiElement, "kind" | "props" | "accepts">): UiField[] {
  const fields = kitFieldsOf(element.kind);
  const accepts = element.accepts;
  if (!accepts) return [...fields];
  const present = new Set(element.props.map((prop) => prop.name));
  return fields.filter((field) => accepts.includes(field.name) || present.has(field.name));
}

const curveSamples = 64;
const stepsPerSample = 3;
const dt = 1 / 240;

/** The preview of a spring over 0.8 s: 64 samples from 0 towards 1. */
export function springCurve(preset: string): number[] {
  const found = Object.hasOwn(springPresets, preset) ? springPresets[preset] : undefined;
  if (!found) return [0, ...Array<number>(curveSamples - 1).fill(1)];
  const k = ((2 * Math.PI) / found.duration) ** 2;
  const c = (4 * Math.PI * (1 - found.bounce)) / found.duration;
  let x = 0;
  let v = 0;
  const samples: number[] = [];
  for (let i = 0; i < curveSamples; i++) {
    samples.push(x);
    for (let step = 0; step < stepsPerSample; step++) {
      v += (-k * (x - 1) - c * v) * dt;
      x += v * dt;
    }
  }
  return samples;
}
