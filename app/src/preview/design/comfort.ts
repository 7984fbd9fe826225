// Comfort checks of a measured panel for the device the user picks: reach, letter and control size,
// angular size and height in a headset; letter and control size in points on a phone in AR.
import { numberOf, outside } from "../../agent/outside";
import { trimmed } from "./lengths";

export interface MeasuredLabel {
  size: number;
  text: string;
  use?: string;
  id?: string;
}

export interface MeasuredTarget {
  width: number;
  height: number;
  name?: string;
  kind?: string;
  use?: string;
  id?: string;
}

export interface UiMeasure {
  distance: number;
  elevation: number;
  size: [number, number];
  labels: MeasuredLabel[];
  targets: MeasuredTarget[];
}

export type CheckDevice = "headset" | "phone" | "glasses";

export const checkDevices: readonly { id: CheckDevice; label: string }[] = [
  { id: "headset", label: "Headset" },
  { id: "phone", label: "Phone AR" },
  { id: "glasses", label: "Display glasses" },
];

export type CheckLevel = "ok" | "warn" | "fail" | "info";

export interface ComfortCheck {
  level: CheckLevel;
  title: string;
  detail: string;
  part?: { use: string; id?: string };
  ask?: string;
}

function readLabel(item: unknown): MeasuredLabel | undefined {
  const label = outside(item);
  const size = label.number("size");
  if (size === undefined) return undefined;
  return { size, text: label.text("text") ?? "", use: label.text("use"), id: label.text("id") };
}

function readTarget(item: unknown): MeasuredTarget | undefined {
  const target = outside(item);
  const width = target.number("width");
  const height = target.number("height");
  if (width === undefined || height === undefined) return undefined;
  return {
    width,
    height,
    name: target.text("name"),
    kind: target.text("kind"),
    use: target.text("use"),
    id: target.text("id"),
  };
}

/** A measurement as the preview sends it; none when a number is not finite or a list is not a list. */
export function readUiMeasure(value: unknown): UiMeasure | undefined {
  const measure = outside(value);
  const distance = measure.number("distance");
  const elevation = measure.number("elevation");
  const size = measure.value("size");
  const labels = measure.value("labels");
  const targets = measure.value("targets");
  if (distance === undefined || elevation === undefined) return undefined;
  if (!Array.isArray(size) || size.length !== 2) return undefined;
  const [width, height] = size.map(numberOf);
  if (width === undefined || height === undefined) return undefined;
  if (!Array.isArray(labels) || !Array.isArray(targets)) return undefined;
  return {
    distance,
    elevation,
    size: [width, height],
    labels: measure.list("labels", readLabel),
    targets: measure.list("targets", readTarget),
  };
}

const cm = (x: number) => `${trimmed(x * 100, 1)} cm`;
const m = (x: number) => `${trimmed(x, 2)} m`;
const pct = (x: number) => `${trimmed(x * 100, 1)} %`;
const metres3 = (x: number) => trimmed(x, 3);
const quoted = (text: string) => `"${text}"`;

/** The first item with the least key; a later one must be strictly smaller to win. */
function smallest<T>(items: readonly T[], key: (item: T) => number): T | undefined {
  let best: T | undefined;
  let bestKey = Infinity;
  for (const item of items) {
    const value = key(item);
    if (best === undefined || value < bestKey) {
      best = item;
      bestKey = value;
    }
  }
  return best;
}

function controlName(target: MeasuredTarget): string {
  const rest = (target.name ?? "").replace(/^(button|toggle|slider) /i, "");
  return rest || target.kind || "";
}

function partOf(item: { use?: string; id?: string }): ComfortCheck["part"] {
  if (item.use === undefined) return undefined;
  return item.id === undefined ? { use: item.use } : { use: item.use, id: item.id };
}

const glassesNotice: ComfortCheck = {
  level: "info",
  title: "Display glasses show an app, not a room",
  detail:
    "Meta Ray-Ban Display and similar glasses show a 600 × 600 app in front of one eye, moved with the band or the touchpad. A panel placed in a room is not shown there; make a glasses app from the Display glasses template for them.",
};

function headsetChecks(measure: UiMeasure, panel: string): ComfortCheck[] {
  const d = measure.distance;
  const withinReach = d <= 0.7;
  const checks: ComfortCheck[] = [];
  if (measure.targets.length > 0) {
    if (d < 0.35)
      checks.push({
        level: "fail",
        title: "Too close",
        detail: `${m(d)} from the eyes. People reach comfortably from 0.45 to 0.65 m.`,
        ask: `Move the ${panel} panel to about 0.6 m in front of the person.`,
      });
    else if (withinReach)
      checks.push({ level: "ok", title: "Within reach", detail: `${m(d)} away: fingers can press it.` });
    else
      checks.push({
        level: "warn",
        title: "Out of reach of a finger",
        detail: `${m(d)} away: people have to point and pinch. At about 0.6 m they can press it by touch.`,
        ask: `Move the ${panel} panel to about 0.6 m in front of the person so its controls can be pressed with a finger.`,
      });
  }
  const label = smallest(measure.labels, (item) => item.size / d);
  if (label) {
    const r = label.size / d;
    const goal = 0.023 * d;
    const part = partOf(label);
    if (r < 0.015)
      checks.push({
        level: "fail",
        title: "Text too small to read",
        detail: `${quoted(label.text)} has ${cm(label.size)} letters at ${m(d)}: ${pct(r)} of the distance. Make it at least ${cm(goal)}.`,
        part,
        ask: `Make the text on the ${panel} panel at least ${metres3(goal)} m tall; ${quoted(label.text)} is too small to read in a headset.`,
      });
    else if (r < 0.023)
      checks.push({
        level: "warn",
        title: "Small text",
        detail: `${quoted(label.text)} has ${cm(label.size)} letters at ${m(d)}: readable, but ${cm(goal)} is easier.`,
        part,
        ask: `Make the smallest text on the ${panel} panel ${metres3(goal)} m tall.`,
      });
    else
      checks.push({
        level: "ok",
        title: "Text easy to read",
        detail: `The smallest letters are ${cm(label.size)} at ${m(d)}.`,
        part,
      });
  }
  const target = smallest(measure.targets, (item) => Math.min(item.width, item.height));
  if (target) {
    const e = Math.min(target.width, target.height);
    const failLimit = withinReach ? 0.03 : 0.053 * d;
    const warnLimit = withinReach ? 0.04 : 0.053 * d;
    const name = controlName(target);
    const part = partOf(target);
    if (e < failLimit)
      checks.push({
        level: withinReach ? "fail" : "warn",
        title: withinReach ? "Control too small for a finger" : "Control small for pointing",
        detail: `${name} is ${cm(e)} across. ${withinReach ? "A fingertip needs at least 3 cm, better 4 cm." : `From ${m(d)} aim for ${cm(failLimit)}.`}`,
        part,
        ask: `Make the ${name} control on the ${panel} panel at least ${metres3(warnLimit)} m on each side.`,
      });
    else if (e < warnLimit)
      checks.push({
        level: "warn",
        title: "Small controls",
        detail: `${name} is ${cm(e)} across: a finger can hit it, ${cm(warnLimit)} is easier.`,
        part,
      });
    else
      checks.push({
        level: "ok",
        title: "Controls big enough",
        detail: `The smallest, ${name}, is ${cm(e)} across.`,
        part,
      });
  }
  const [w, h] = measure.size;
  if (w > 0.83 * d || h > 0.58 * d)
    checks.push({
      level: "warn",
      title: "Large for its distance",
      detail: `${m(w)} × ${m(h)} at ${m(d)}: people have to turn their head to see all of it. Split it in two, or move it further away and make it larger.`,
    });
  const elevation = measure.elevation;
  const angle =
    (Math.atan2(elevation, Math.sqrt(Math.max(0, d * d - elevation * elevation))) * 180) / Math.PI;
  if (angle > 10 || angle < -40) {
    const high = angle > 10;
    checks.push({
      level: "warn",
      title: high ? "High up" : "Low down",
      detail: `Its middle is ${Math.round(Math.abs(angle))}° ${high ? "above" : "below"} eye level. Keep it between 10° above and 40° below.`,
      ask: `Move the ${panel} panel to between 10° above and 40° below eye level.`,
    });
  }
  return checks;
}

const phoneWidthPoints = 390;
const phoneHalfField = (25 * Math.PI) / 180;

function phoneChecks(measure: UiMeasure, panel: string): ComfortCheck[] {
  const d = measure.distance;
  const p = phoneWidthPoints / (2 * d * Math.tan(phoneHalfField));
  const checks: ComfortCheck[] = [];
  const label = smallest(measure.labels, (item) => item.size);
  if (label) {
    const s = label.size * p;
    const part = partOf(label);
    if (s < 9)
      checks.push({
        level: "fail",
        title: "Text too small on a phone",
        detail: `${quoted(label.text)} shows ${Math.round(s)} points tall at ${m(d)}. Phones need 11 or more.`,
        part,
        ask: `Make the text on the ${panel} panel large enough to read on a phone in AR: at least ${metres3(11 / p)} m.`,
      });
    else if (s < 11)
      checks.push({
        level: "warn",
        title: "Small text on a phone",
        detail: `${quoted(label.text)} shows ${Math.round(s)} points tall. 11 or more is easier.`,
        part,
      });
    else
      checks.push({
        level: "ok",
        title: "Text readable on a phone",
        detail: `The smallest letters show ${Math.round(s)} points tall.`,
        part,
      });
  }
  const target = smallest(measure.targets, (item) => Math.min(item.width, item.height));
  if (target) {
    const e = Math.min(target.width, target.height) * p;
    const part = partOf(target);
    if (e < 44)
      checks.push({
        level: e < 30 ? "fail" : "warn",
        title: "Small to tap on a phone",
        detail: `${controlName(target)} shows ${Math.round(e)} points across. A finger on glass needs 44.`,
        part,
        ask: `Make the controls on the ${panel} panel large enough to tap on a phone in AR: at least ${metres3(44 / p)} m.`,
      });
    else
      checks.push({
        level: "ok",
        title: "Easy to tap",
        detail: `The smallest control shows ${Math.round(e)} points across.`,
        part,
      });
  }
  return checks;
}

export function comfortChecks(measure: UiMeasure, device: CheckDevice, panel: string): ComfortCheck[] {
  if (device === "glasses") return [glassesNotice];
  return device === "phone" ? phoneChecks(measure, panel) : headsetChecks(measure, panel);
}

/** The one ask that fixes every warn or fail with an ask; none for fewer than two. */
export function fixAllPrompt(
  checks: readonly ComfortCheck[],
  panel: string,
  deviceLabel: string,
): string | null {
  const asks = checks
    .filter((check) => (check.level === "warn" || check.level === "fail") && check.ask !== undefined)
    .map((check) => check.ask!);
  if (asks.length < 2) return null;
  return [
    `Fix these problems with the ${panel} panel for a ${deviceLabel.toLowerCase()}:`,
    ...asks.map((ask) => `- ${ask}`),
  ].join("\n");
}

/** No check warns or fails, and the device is not glasses. */
export function readyForDevice(checks: readonly ComfortCheck[], device: CheckDevice): boolean {
  return (
    device !== "glasses" &&
    checks.length > 0 &&
    checks.every((check) => check.level !== "warn" && check.level !== "fail")
  );
}
