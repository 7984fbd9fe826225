// Comparing a scene at the end of a replay with the one a fixture holds. Kept free of imports: the
// agent's stand-in runs the same comparison after its own changes.

/** One scene object as the preview reports it; read leniently, a member of the wrong type is absent. */
export interface SceneSnapshot {
  type: string;
  name?: string;
  visible?: boolean;
  position?: readonly number[];
  color?: string;
}

export interface SceneDiff {
  pass: boolean;
  missing: string[];
  extra: string[];
  moved: string[];
  recolored: string[];
}

type SceneRecord = Record<string, unknown>;

function isRecord(value: unknown): value is SceneRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A record's own member; an inherited one is absent. */
function own(record: SceneRecord, name: string): unknown {
  return Object.hasOwn(record, name) ? record[name] : undefined;
}

/** The first three members of a list when all are finite numbers; the list itself is kept, not copied. */
function positionOf(value: unknown): readonly number[] | undefined {
  if (!Array.isArray(value) || value.length < 3) return undefined;
  for (let i = 0; i < 3; i += 1) {
    const item: unknown = value[i];
    if (typeof item !== "number" || !Number.isFinite(item)) return undefined;
  }
  return value as readonly number[];
}

/** The shown objects of a list by key; a later object with the same key replaces an earlier one. */
function keyedObjects(list: readonly unknown[]): Map<string, SceneRecord> {
  const keyed = new Map<string, SceneRecord>();
  let index = 0;
  for (const item of list) {
    if (!isRecord(item) || own(item, "visible") === false) continue;
    const rawType = own(item, "type");
    const type = typeof rawType === "string" ? rawType : "";
    const rawName = own(item, "name");
    const key = typeof rawName === "string" && rawName !== "" ? `${type}#${rawName}` : `${type}@${index}`;
    index += 1;
    // A later object with the same key replaces the earlier one in its place. The object itself is
    // kept: its position and colour are read only where both scenes have it.
    keyed.set(key, item);
  }
  return keyed;
}

const colorOf = (item: SceneRecord): string | undefined => {
  const color = own(item, "color");
  return typeof color === "string" ? color : undefined;
};

// Positions are sums of float steps: 1.2 + 0.05 lands 4e-17 past the tolerance, which is no move.
const roundingSlack = 1e-9;

const numbers = (position: readonly number[]) => `${position[0]},${position[1]},${position[2]}`;

/** Straight-line distance; the squares cannot overflow to a wrong answer: only distances far past any tolerance do. */
function distance(a: readonly number[], b: readonly number[]): number {
  const x = b[0] - a[0];
  const y = b[1] - a[1];
  const z = b[2] - a[2];
  return Math.sqrt(x * x + y * y + z * z);
}

export function compareScenes(
  golden: readonly unknown[],
  now: readonly unknown[],
  tolerance = 0.05,
): SceneDiff {
  const before = keyedObjects(golden);
  const after = keyedObjects(now);
  const missing = [...before.keys()].filter((key) => !after.has(key));
  const extra = [...after.keys()].filter((key) => !before.has(key));
  const moved: string[] = [];
  const recolored: string[] = [];
  for (const [key, was] of before) {
    const is = after.get(key);
    if (is === undefined) continue;
    const wasAt = positionOf(own(was, "position"));
    const isAt = positionOf(own(is, "position"));
    if (wasAt && isAt && distance(wasAt, isAt) > tolerance + roundingSlack)
      moved.push(`${key} ${numbers(wasAt)} → ${numbers(isAt)}`);
    const wasColor = colorOf(was);
    const isColor = colorOf(is);
    if (wasColor !== isColor) recolored.push(`${key} ${wasColor ?? "—"} → ${isColor ?? "—"}`);
  }
  const pass = missing.length + extra.length + moved.length + recolored.length === 0;
  return { pass, missing, extra, moved, recolored };
}

export function describeSceneDiff(result: SceneDiff): string {
  if (result.pass) return "scene matches";
  const parts: string[] = [];
  if (result.missing.length > 0) parts.push(`missing ${result.missing.join(", ")}`);
  if (result.extra.length > 0) parts.push(`extra ${result.extra.join(", ")}`);
  if (result.moved.length > 0) parts.push(`moved ${result.moved.join("; ")}`);
  if (result.recolored.length > 0) parts.push(`recoloured ${result.recolored.join("; ")}`);
  return parts.join(" · ");
}
